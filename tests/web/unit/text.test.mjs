import assert from "node:assert/strict";
import { test } from "node:test";
import { baseName, count, labelOf, listingShown, maybeSeveral, readyLine, rowsFrom, shownName } from "../../../web/text.js";

test("counts in words", () => {
  assert.equal(count(1, "row"), "1 row");
  assert.equal(count(2097136, "row"), "2,097,136 rows");
  assert.equal(count(2, "entry", "entries"), "2 entries");
});

test("names of the downloads and labels", () => {
  assert.equal(baseName("smiley.png"), "smiley");
  assert.equal(baseName(".png"), "display");
  assert.equal(labelOf("my logo-2"), "my_logo_2");
  assert.equal(labelOf("8x8"), "_8x8");
});

test("a name as the command's messages show it", () => {
  assert.equal(shownName("a: warning: b.png"), "a: warning: b.png");
  assert.equal(shownName('odd\nna"me.bmp'), '"odd\\x0ana\\"me.bmp"');
  assert.equal(shownName("c1\u0085.bmp"), '"c1\\xc2\\x85.bmp"');
  assert.equal(shownName("é.bmp"), "é.bmp");
});

test("a rows field read, or why not", () => {
  assert.equal(rowsFrom("16", 100), 16);
  // A fraction is no number of rows: "2.5" was taken as 2 without a word, under a message that asks for a whole number.
  assert.throws(() => rowsFrom("7.9", 100), /whole number from 1 to 100/);
  assert.throws(() => rowsFrom("0", 100), /from 1 to 100/);
  assert.throws(() => rowsFrom("x", 100), /from 1 to 100/);
  assert.throws(() => rowsFrom("65536", 65535), /65,536 rows: this page takes at most 65,535/);
});

test("the listing shown and the ready line", () => {
  const txt = new TextEncoder().encode("$3c,$42\r\n");
  const out = new Uint8Array([0x3c, 0x42]);
  assert.equal(listingShown(txt), "$3c,$42");
  assert.equal(readyLine({ label: "smiley", directive: ".byte", out, txt }, true), "smiley: .byte $3c,$42");
  assert.equal(readyLine({ label: "icon", directive: "c", out, txt }, true), "const unsigned char icon[] = { 0x3c, 0x42 };");
  const long = new TextEncoder().encode(`${Array(5000).fill("$ff").join(",")}\r\n`);
  assert.match(listingShown(long), /^(\$ff,){4096}…$/);
});

test("a paste that may hold several icons: two places an icon could start, each where a word starts", () => {
  for (const [text, several] of [
    ["icon: .byte $3c\nlogo: .byte $ff", true],
    ["icon .byte 1\nlogo .byte 2", true],
    ["const uint8_t a[] = {1}; const uint8_t b[] = {2};", true],
    ["sprite.v2: 1\nz: 2", true],
    ["icon: .byte $3c,$42", false],
    // A maybe only: a colon in a comment counts, and the core reads the paste for its icons.
    ["$3c ; a: b: c", true],
    ["foo.byte 1", false],
    // A word of 400,000 letters with no colon behind it is no place at all (read once, not from each of its letters).
    [`; ${"x".repeat(400000)}`, false],
    [`${"x".repeat(400000)}: 1\ny: 2`, true],
  ]) assert.equal(maybeSeveral(text), several, text.slice(0, 40));
});
