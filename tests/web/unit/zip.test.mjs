import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { test } from "node:test";
import { crc32, zip } from "../../../web/zip.js";

const unzip = spawnSync("sh", ["-c", "command -v unzip"]).status === 0 ? false : "no unzip here";

test("CRC-32 of the usual check string and of nothing", () => {
  assert.equal(crc32(new TextEncoder().encode("123456789")), 0xcbf43926);
  assert.equal(crc32(new Uint8Array(0)), 0);
});

test("unzip -t passes the archive, and it gives back every file, name and byte", { skip: unzip }, () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "bmplist-zip-"));
  try {
    const bytes = Uint8Array.from({ length: 1000 }, (_, i) => (i * 37) & 255);
    const files = [{ name: "smiley.bmp", bytes }, { name: "smiley.txt", bytes: new TextEncoder().encode("$3c,$42\r\n") },
      { name: "empty.out", bytes: new Uint8Array(0) }, { name: "dir/logo.out", bytes: Uint8Array.of(255) }];
    fs.writeFileSync(path.join(dir, "a.zip"), zip(files));
    const t = spawnSync("unzip", ["-t", "a.zip"], { cwd: dir, encoding: "utf8" });
    assert.equal(t.status, 0, t.stdout + t.stderr);
    assert.match(t.stdout, /No errors detected/);
    spawnSync("unzip", ["-q", "-d", "x", "a.zip"], { cwd: dir, env: { ...process.env, LC_ALL: "C.UTF-8" } });
    for (const f of files) assert.deepEqual(new Uint8Array(fs.readFileSync(path.join(dir, "x", f.name))), f.bytes, f.name);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test("the same files give the same bytes; an empty archive is only its end", () => {
  const files = [{ name: "a", bytes: Uint8Array.of(1, 2) }];
  assert.deepEqual(zip(files), zip(files));
  assert.deepEqual(zip([]), Uint8Array.of(0x50, 0x4b, 5, 6, ...new Array(18).fill(0)));
});
