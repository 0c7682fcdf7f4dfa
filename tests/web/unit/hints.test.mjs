// The warnings as the page shows them, from the core's own data: its names and
// the warnings of bitmaps it converted here, under node.
import assert from "node:assert/strict";
import { test } from "node:test";
import { fixesOf, pageHint, pageWarnings, warningLines, warningsSummary } from "../../../web/hints.js";
import { core, skip } from "./core.mjs";

const controls = { threshold: 128, invert: false, background: "#ffffff", placement: "layout" };

// The core's warnings of the row bytes given, laid out, their bitmap with the drawing mark or not.
function warningsOf(bytes, drawing) {
  const rows = core.call("bmplist_lay_out", new Uint8Array(bytes), "the rows").rows;
  const bmp = core.call("bmplist_bitmap", rows, "the bitmap", drawing ? 1 : 0).bmp;
  return JSON.parse(new TextDecoder().decode(core.call("bmplist_convert", bmp, "the listing").warnings));
}

test("the core's names", { skip }, () => {
  assert.deepEqual(core.names.fixes, ["format", "colour-space", "depth", "offset", "width", "compression", "top-down", "again"]);
  assert.ok(core.names.kinds.includes("none-set") && core.names.hints.includes("check_colours"));
  assert.equal(core.names.maxPictureRows, 65535);
});

test("a header warning's fixes by their names", { skip }, () => {
  const w = { hint: "fix_header", numbers: [(1 << core.names.fixes.indexOf("width")) | (1 << core.names.fixes.indexOf("again"))] };
  assert.deepEqual([...fixesOf(w, core.names)], ["width", "again"]);
  assert.match(pageHint(w, { kind: "bmp" }, core.names), /scales it to fit the display/);
  const again = { hint: "fix_header", numbers: [1 << core.names.fixes.indexOf("again")] };
  assert.match(pageHint(again, { kind: "bmp" }, core.names), /^save it again from the program that drew it/);
});

test("a drawing or a paste gets no warning of its share; a bitmap does", { skip }, () => {
  assert.deepEqual(warningsOf([0, 0], true), []);
  assert.deepEqual(warningsOf([0xff, 0x3c], true), []);
  const clear = warningsOf([0, 0], false);
  assert.deepEqual(clear.map((w) => [w.kind, w.hint, w.repeated]), [["none-set", "check_colours", false]]);
  assert.match(clear[0].text, /^no pixel set in its 2 rows/);
  const set = warningsOf([0xff, 0x3c], false);
  assert.deepEqual(set.map((w) => [w.kind, w.numbers]), [["mostly-set", [12, 16]]]);
});

test("a picture's hints follow its controls", { skip }, () => {
  const set = warningsOf([0xff, 0x3c], false);
  const picture = (c) => ({ kind: "picture", controls: { ...controls, ...c } });
  assert.equal(pageHint(set[0], picture({}), core.names), 'tick "Invert"');
  assert.equal(pageHint(set[0], picture({ invert: true }), core.names),
    'untick "Invert"; where the background was transparent, set "Background for transparent pixels" to black');
  const clear = warningsOf([0, 0], false);
  assert.match(pageHint(clear[0], picture({ invert: true, threshold: 90 }), core.names), /^move "Threshold" down \(it is 90\), untick "Invert"/);
  assert.equal(pageHint(set[0], { kind: "drawing" }, core.names), null);
});

test("the lines and the summary are built from the data, whatever the name holds", { skip }, () => {
  const warnings = pageWarnings({ kind: "bmp" }, warningsOf([0, 0], false), null, core.names);
  const lines = warningLines("a: warning: b.bmp", warnings);
  assert.equal(lines.length, 2);
  assert.match(lines[0], /^bmplist: a: warning: b\.bmp: warning: no pixel set .* \[none-set\]$/);
  assert.match(lines[1], /^bmplist: a: warning: b\.bmp: hint: click "Take this BMP as a picture instead"/);
  assert.match(warningsSummary(warnings), /^1 warning: no pixel set/);
  assert.equal(warningsSummary([]), "No warnings.");
});

test("a picture's own warnings come first, with its plan's hint", () => {
  const plan = { fitted: { width: 8, height: 4 }, warnings: [{ kind: "columns-cut", numbers: [0, 7, 128], text: "columns cut" }] };
  const [w] = pageWarnings({ kind: "picture", controls }, [], plan, null);
  assert.equal(w.kind, "columns-cut");
  assert.match(w.hint, /^tick "Scale to fit" \(it is then 8 x 4 pixels\)/);
});
