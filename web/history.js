// The history of the page's states, with nothing of the page: every change a
// step that undo takes back and redo brings again, a gesture (a slider
// dragged) one step until it is let go, and the steps kept under a number of
// bytes, the oldest dropped first.

// A history whose steps keep at most limit bytes, each step's counted by size(step).
export function makeHistory(limit, size = (s) => s.bytes?.length ?? 0) {
  const past = [], future = [];
  let current = null;
  let gesture = null;
  const keep = (s) => {
    past.push(s);
    let total = past.reduce((n, p) => n + size(p), 0);
    while (past.length > 1 && total > limit) total -= size(past.shift());
    future.length = 0;
  };
  const move = (from, to) => {
    if (!from.length) return false;
    to.push(current);
    current = from.pop();
    gesture = null;
    return true;
  };
  return {
    get current() {
      return current;
    },
    // A new step: what was current is kept.
    begin(next) {
      if (current) keep(current);
      current = next;
      gesture = null;
    },
    // The step begun is dropped, what was before it current again.
    cancel() {
      if (past.length) current = past.pop();
    },
    // A new step, or, for a change of the same gesture (merge), the last one replaced.
    change(next, merge = null) {
      if (merge === null || merge !== gesture || current === null) this.begin(next);
      else current = next;
      gesture = merge;
    },
    endGesture() {
      gesture = null;
    },
    // One step back or forward; false where there is none.
    undo: () => move(past, future),
    redo: () => move(future, past),
  };
}
