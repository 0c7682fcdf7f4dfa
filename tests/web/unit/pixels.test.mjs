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
