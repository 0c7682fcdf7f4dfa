import assert from "node:assert/strict";
import { test } from "node:test";
import { freeName, isIconName, readProject, writeProject } from "../../../web/projectfile.js";

const icons = [{ name: "smiley", rows: Uint8Array.of(0x3c, 0x42, 0xa5) }, { name: "_2_arrow", rows: new Uint8Array(0) }];

test("a project written is read back the same", () => {
  const text = writeProject(icons);
  assert.deepEqual(JSON.parse(text), { format: "bmplist-project", version: 1, icons: [{ name: "smiley", rows: [60, 66, 165] }, { name: "_2_arrow", rows: [] }] });
  assert.deepEqual(readProject(text, 100), icons);
  assert.equal(text.split("\n").length, 5, "one icon a line");
});

test("a file that is not a project of this version, or a wrong field, is refused naming it", () => {
  const wrong = (data, message) => assert.throws(() => readProject(typeof data === "string" ? data : JSON.stringify(data), 4), { message });
  const good = { format: "bmplist-project", version: 1, icons: [] };
  wrong("{", /is not JSON/);
  wrong({ ...good, format: "other" }, /has no "format": "bmplist-project"/);
  wrong(null, /has no "format"/);
  wrong({ ...good, version: 2 }, "it is a project file of version 2: this page reads version 1");
  wrong({ ...good, version: "1" }, 'it is a project file of version "1": this page reads version 1');
  wrong({ ...good, icons: {} }, /"icons" is not a list/);
  wrong({ ...good, icons: [7] }, "icon 1 is not an object");
  wrong({ ...good, icons: [{ name: "a b", rows: [] }] }, /icon 1's name "a b" is not a label/);
  wrong({ ...good, icons: [{ name: "9a", rows: [] }] }, /is not a label/);
  wrong({ ...good, icons: [{ name: "a", rows: [] }, { name: "a", rows: [] }] }, "icon 2's name a is another icon's too");
  wrong({ ...good, icons: [{ name: "a" }] }, "icon 1 (a) has no list of rows");
  wrong({ ...good, icons: [{ name: "a", rows: [1, 2, 3, 4, 5] }] }, "icon 1 (a) has 5 rows: this page takes at most 4");
  wrong({ ...good, icons: [{ name: "a", rows: [1, 256] }] }, "icon 1 (a): row 2 is 256, not a byte (0 to 255)");
  wrong({ ...good, icons: [{ name: "a", rows: [1.5] }] }, /row 1 is 1.5/);
  assert.deepEqual(readProject(JSON.stringify(good), 4), []);
});

test("names: labels only, and a free one found for a name taken", () => {
  assert.equal(isIconName("icon_2"), true);
  assert.equal(isIconName("_"), true);
  for (const bad of ["", "2x", "a-b", "é", 3, null]) assert.equal(isIconName(bad), false, String(bad));
  assert.equal(freeName("icon", new Set()), "icon");
  assert.equal(freeName("icon", new Set(["icon", "icon_2"])), "icon_3");
  assert.equal(freeName("icon_2", new Set(["icon", "icon_2"])), "icon_3");
});
