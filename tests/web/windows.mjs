// The table of pictures and controls (table.mjs) through the Windows build
// under its emulator, held row by row against the command built for this
// machine, which bytes.mjs holds against the page in each browser: so every
// door gives the same bytes, or the same refusal, for every row.
// usage: node tests/web/windows.mjs NATIVE BMPLIST.EXE EMULATOR...
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { runCommand, table } from "./table.mjs";

const [native, windows] = process.argv.slice(2, 4).map((p) => path.resolve(p)), emulator = process.argv.slice(4);
if (!fs.existsSync(native)) {
  console.log(`skipped: no native build at ${native} to hold the Windows build against`);
  process.exit(77);
}
const work = fs.mkdtempSync(path.join(os.tmpdir(), "bmplist-windows-"));
// The hints name each platform's guide; the rest of every line is the same.
const lines = (r) => r.stderr.replace(/\r/g, "").split("\n").filter((l) => l && !l.includes(": hint: "));
let passed = 0, failed = 0;
for (const row of table()) {
  const a = runCommand(native, work, row, row.line), b = runCommand(windows, work, row, row.line, emulator);
  const problems = [];
  if (a.status !== b.status) problems.push(`status ${b.status}, natively ${a.status}`);
  if (lines(a).join("\n") !== lines(b).join("\n")) problems.push(`says [${lines(b).join(" | ")}], natively [${lines(a).join(" | ")}]`);
  if (!(a.out === null ? b.out === null : b.out !== null && a.out.equals(b.out)))
    problems.push(`NAME.out [${b.out?.toString("hex")}], natively [${a.out?.toString("hex")}]`);
  console.log(`${problems.length ? "FAIL" : "ok  "} ${row.line}${problems.map((p) => `\n       ${p}`).join("")}`);
  problems.length ? ++failed : ++passed;
}
fs.rmSync(work, { recursive: true, force: true });
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
