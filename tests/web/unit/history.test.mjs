import assert from "node:assert/strict";
import { test } from "node:test";
import { makeHistory } from "../../../web/history.js";

test("undo and redo, a new step dropping what was undone", () => {
  const h = makeHistory(100);
  h.begin("a");
  h.begin("b");
  h.begin("c");
  assert.equal(h.undo(), true);
  assert.equal(h.current, "b");
  assert.equal(h.redo(), true);
  assert.equal(h.current, "c");
  h.undo();
  h.begin("d");
  assert.equal(h.redo(), false);
  h.undo();
  h.undo();
  assert.equal(h.current, "a");
  assert.equal(h.undo(), false);
});

test("a gesture is one step until it is let go; a cancelled step is gone", () => {
  const h = makeHistory(100);
  h.change("a");
  h.change("b1", "slider");
  h.change("b2", "slider");
  h.endGesture();
  h.change("c", "slider");
  h.undo();
  assert.equal(h.current, "b2");
  h.undo();
  assert.equal(h.current, "a");
  h.begin("stroke");
  h.cancel();
  assert.equal(h.current, "a");
});

test("the steps kept are held under the bytes given, the oldest dropped first", () => {
  const h = makeHistory(10, (s) => s.n);
  for (const n of [4, 4, 4, 4]) h.begin({ n });
  let back = 0;
  while (h.undo()) ++back;
  assert.equal(back, 2);
});
