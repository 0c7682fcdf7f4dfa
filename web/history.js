// The history of the page's states, with nothing of the page: every change a
// step that undo takes back and redo brings again, a gesture (a slider
// dragged) one step until it is let go, and the steps kept under a number of
// bytes, the oldest dropped first.

// A history whose steps keep at most limit bytes, each step's counted by size(step).
export function makeHistory(limit, size = (s) => s.bytes?.length ?? 0) {
  const past = [], future = [];
  let current = null;
  let gesture = null;
  let made = null; // how the current step came: "kept" (the step before it kept), "merged" (it replaced one)
  const sized = (s) => (s === null ? 0 : size(s));
  const keep = (s) => {
    past.push(s);
    let total = past.reduce((n, p) => n + sized(p), 0);
    while (past.length > 1 && total > limit) total -= sized(past.shift());
    future.length = 0;
  };
  const move = (from, to) => {
    if (!from.length) return false;
    to.push(current);
    current = from.pop();
    gesture = null;
    made = null;
    return true;
  };
  return {
    get current() {
      return current;
    },
    // A new step: what was current is kept.
    // None before it is a step too: the first thing put into an empty project is undone to none.
    begin(next) {
      made = "kept";
      keep(current);
      current = next;
      gesture = null;
    },
    // The first step, with none before it to go back to (a project kept from an earlier visit, reopened).
    start(next) {
      past.length = future.length = 0;
      current = next;
      made = gesture = null;
    },
    // The step begun is dropped, what was before it current again.
    cancel() {
      if (past.length) current = past.pop();
      made = null;
    },
    // A new step, or, for a change of the same gesture (merge), the last one replaced.
    change(next, merge = null) {
      if (merge === null || merge !== gesture || current === null) this.begin(next);
      else {
        current = next;
        made = "merged";
      }
      gesture = merge;
    },
    // The step made last, which could not be shown, given up, so that no undo
    // lands on it: the step before it current again, or, where it replaced a
    // step of its gesture, shown (the step last shown, if any).
    settle(shown) {
      if (made === "kept") current = past.pop();
      else if (made === "merged" && shown) current = shown;
      made = null;
      gesture = null;
    },
    endGesture() {
      gesture = null;
    },
    // Whether redo has a step to bring again.
    get canRedo() {
      return future.length > 0;
    },
    // One step back or forward; false where there is none.
    undo: () => move(past, future),
    redo: () => move(future, past),
  };
}
