import assert from "node:assert/strict";
import { test } from "node:test";
import { fill, line, pixel, put, rectangle } from "../../../web/pixels.js";

const hex = (bytes) => Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join(" ");

test("a pixel set and cleared, bit 7 on the left; none outside the display", () => {
  const b = new Uint8Array(2);
  put(b, 0, 0, true);
  put(b, 1, 7, true);
  put(b, 2, 0, true);
  put(b, 0, 8, true);
  assert.equal(hex(b), "80 01");
  assert.equal(pixel(b, 1, 7), true);
  put(b, 1, 7, false);
  assert.equal(hex(b), "80 00");
});

test("a line, a rectangle, a filled one and a fill", () => {
  const b = new Uint8Array(4);
  line(b, { row: 0, col: 0 }, { row: 3, col: 3 }, true);
  assert.equal(hex(b), "80 40 20 10");
  const r = new Uint8Array(3);
  rectangle(r, { row: 0, col: 0 }, { row: 2, col: 3 }, true, false);
  assert.equal(hex(r), "f0 90 f0");
  rectangle(r, { row: 0, col: 4 }, { row: 1, col: 7 }, true, true);
  assert.equal(hex(r), "ff 9f f0");
  assert.deepEqual(fill(r, { row: 1, col: 1 }), [1, 2]);
  assert.equal(hex(r), "ff ff f0");
});

test("an ellipse in its box: a plus of 3, a round 5, its outline hollow, its box either way round", async () => {
  const { ellipse } = await import("../../../web/pixels.js");
  const b = new Uint8Array(3);
  ellipse(b, { row: 0, col: 0 }, { row: 2, col: 2 }, true, true);
  assert.equal(hex(b), "40 e0 40");
  const c = new Uint8Array(5);
  ellipse(c, { row: 4, col: 4 }, { row: 0, col: 0 }, true, true);
  assert.equal(hex(c), "70 f8 f8 f8 70");
  const d = new Uint8Array(5);
  ellipse(d, { row: 0, col: 0 }, { row: 4, col: 4 }, true, false);
  assert.equal(hex(d), "70 88 88 88 70");
});

test("a shift wraps round and its opposite undoes it; a mirror twice is the icon", async () => {
  const { mirrored, shifted } = await import("../../../web/pixels.js");
  const b = Uint8Array.from([0x81, 0x3c, 0x01]);
  assert.equal(hex(shifted(b, 0, 1)), "c0 1e 80");
  assert.equal(hex(shifted(b, 0, -1)), "03 78 02");
  assert.equal(hex(shifted(b, 1, 0)), "01 81 3c");
  assert.equal(hex(shifted(b, -1, 0)), "3c 01 81");
  assert.equal(hex(shifted(shifted(b, 1, -1), -1, 1)), hex(b));
  assert.equal(hex(mirrored(b, true)), "81 3c 80");
  assert.equal(hex(mirrored(b, false)), "01 3c 81");
  assert.equal(hex(mirrored(mirrored(b, true), true)), hex(b));
});
