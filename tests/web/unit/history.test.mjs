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
  // Before the first step, none: what was first put in is undone too.
  assert.equal(h.undo(), true);
  assert.equal(h.current, null);
  assert.equal(h.undo(), false);
  // A first step started with none before it: nothing to undo.
  h.start("kept");
  assert.equal(h.undo(), false);
  assert.equal(h.redo(), false);
  h.begin("next");
  h.undo();
  assert.equal(h.current, "kept");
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

test("a step that could not be shown is given up: undo lands on the one before it", () => {
  // Begun after a step: that step is current again, and one undo goes past it.
  const h = makeHistory(100);
  h.begin("a");
  h.begin("b");
  h.change("bad");
  h.settle("b");
  assert.equal(h.current, "b");
  h.undo();
  assert.equal(h.current, "a");
  // Begun where there was none: none again.
  const first = makeHistory(100);
  first.change("bad");
  first.settle(null);
  assert.equal(first.current, null);
  assert.equal(first.undo(), false);
  // Replacing a step of its gesture (a value typed on): the step shown takes its place, and the gesture's next change is a step of its own.
  const typed = makeHistory(100);
  typed.begin("a");
  typed.change("1", "rows");
  typed.change("12", "rows");
  typed.change("", "rows");
  typed.settle("12");
  assert.equal(typed.current, "12");
  typed.change("123", "rows");
  typed.undo();
  assert.equal(typed.current, "12");
  typed.undo();
  assert.equal(typed.current, "a");
  // After an undo there is nothing to give up.
  const back = makeHistory(100);
  back.begin("a");
  back.begin("b");
  back.undo();
  back.settle("x");
  assert.equal(back.current, "a");
});
