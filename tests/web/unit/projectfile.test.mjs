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
  wrong({ ...good, icons: [{ name: "a", rows: [] }, { name: "a", rows: [] }] }, "icon 2's name a is another icon's too, case aside");
  wrong({ ...good, icons: [{ name: "x", rows: [] }, { name: "X", rows: [] }] }, "icon 2's name X is another icon's too, case aside");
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
  // Case aside: x.bmp and X.bmp in one zip are one file where names are folded.
  assert.equal(freeName("X", new Set(["x"])), "X_2");
  assert.equal(freeName("Icon", new Set(["icon", "ICON_2"])), "Icon_3");
  assert.equal(freeName("icon_2", new Set(["icon", "icon_2"])), "icon_3");
});

const controls = {
  threshold: 90, invert: true, background: "#ff8000", placement: "drawn", fit: true, fitRows: 4,
  flipH: false, flipV: true, rotate: 90, columnsFrom: 3, windowChosen: true,
};
const pictured = [{ name: "logo", rows: Uint8Array.of(0x18, 0x3c), picture: { file: "logo.png", bytes: Uint8Array.of(137, 80, 0, 255, 7), controls } },
  { name: "plain", rows: Uint8Array.of(1) }];

test("a picture icon keeps its file's bytes and its controls beside its rows", () => {
  const text = writeProject(pictured);
  const data = JSON.parse(text);
  assert.deepEqual(data.icons[0], { name: "logo", rows: [0x18, 0x3c], picture: { file: "logo.png", data: "iVAA/wc=", controls } });
  assert.equal("picture" in data.icons[1], false);
  assert.deepEqual(readProject(text, 100), pictured);
  assert.equal(text.split("\n").length, 5, "one icon a line");
  // A file of a megabyte goes through base64 whole, every byte value in it.
  const big = Uint8Array.from({ length: 1 << 20 }, (_, i) => (i * 7) & 255);
  const back = readProject(writeProject([{ ...pictured[0], picture: { ...pictured[0].picture, bytes: big } }]), 100);
  assert.deepEqual(back[0].picture.bytes, big);
  // A field of the controls this page does not know is left behind, as any unknown field is.
  const more = JSON.parse(text);
  more.icons[0].picture.controls.dither = true;
  more.icons[0].picture.note = "kept";
  assert.deepEqual(readProject(JSON.stringify(more), 100), pictured);
  // Drawn on by hand: the picture kept, said edited, the rows the drawing's.
  const drawn = [{ ...pictured[0], rows: Uint8Array.of(0x98, 0x3c), picture: { ...pictured[0].picture, edited: true } }];
  const drawnText = writeProject(drawn);
  assert.equal(JSON.parse(drawnText).icons[0].picture.edited, true);
  assert.deepEqual(readProject(drawnText, 100), drawn);
});

test("a picture's wrong field is refused naming the icon and the field", () => {
  const wrong = (picture, message) => assert.throws(() => readProject(JSON.stringify({ format: "bmplist-project", version: 1,
    icons: [{ name: "logo", rows: [1], picture }] }), 4), { message });
  const good = { file: "logo.png", data: "iVAA/wc=", controls };
  wrong(null, 'icon 1 (logo): its "picture" is not an object');
  wrong({ ...good, edited: "yes" }, `icon 1 (logo): its picture's "edited" is "yes", not true`);
  wrong([], 'icon 1 (logo): its "picture" is not an object');
  wrong({ ...good, file: "" }, `icon 1 (logo): its picture's "file" is "", not the name of a file`);
  wrong({ ...good, file: 7 }, `icon 1 (logo): its picture's "file" is 7, not the name of a file`);
  wrong({ ...good, file: undefined }, /"file" is undefined, not the name of a file/);
  for (const data of ["iVAA/wc", "iVAA/wc!", "i=AA", 12, undefined])
    wrong({ ...good, data }, `icon 1 (logo): its picture's "data" is not the file's bytes in base64`);
  wrong({ ...good, controls: "128" }, `icon 1 (logo): its picture's "controls" is not an object`);
  const control = (k, v, what) => wrong({ ...good, controls: { ...controls, [k]: v } },
    `icon 1 (logo): its picture's control "${k}" is ${v === undefined ? "missing" : JSON.stringify(v)}, not ${what}`);
  control("threshold", 0, "a whole number from 1 to 255");
  control("threshold", 256, "a whole number from 1 to 255");
  control("threshold", 12.5, "a whole number from 1 to 255");
  control("threshold", undefined, "a whole number from 1 to 255");
  control("invert", "true", "true or false");
  control("background", "#fff", 'a colour "#rrggbb"');
  control("background", "red", 'a colour "#rrggbb"');
  control("placement", "left", '"layout" or "drawn"');
  control("fit", 1, "true or false");
  control("fitRows", "8", "a whole number from 1");
  control("fitRows", 0, "a whole number from 1");
  control("flipH", null, "true or false");
  control("flipV", undefined, "true or false");
  control("rotate", 45, "0, 90, 180 or 270");
  control("columnsFrom", -1, "a whole number from 0");
  control("windowChosen", "no", "true or false");
  assert.deepEqual(readProject(JSON.stringify({ format: "bmplist-project", version: 1, icons: [{ name: "logo", rows: [1], picture: good }] }), 4)[0].picture,
    { file: "logo.png", bytes: Uint8Array.of(137, 80, 0, 255, 7), controls });
});
