// What the display is made from, and its history: the state (a BMP taken as
// it is, a picture with its controls, a pasted listing or a drawing), every
// change a step that undo takes back and redo brings again. It knows nothing
// of how a state is shown: whoever shows it (main.js wires render.js) is told
// of each step taken (onStep) and of each step gone back or forward to (onRestore).
import { makeHistory } from "./history.js";

const HISTORY_BYTES = 64 * 1024 * 1024; // the most the steps kept may hold

// {kind: "bmp" | "picture" | "listing" | "drawing", name (of the downloads),
//  title (NAME in the warnings), label, bytes?, file?, controls?, picture?: {key, bytes
//  (the file's), browser (null, or "WebP" or "AVIF" where the browser decoded it), width, height, rgba (its pixels, if so)}}
export let state = null;

const history = makeHistory(HISTORY_BYTES);
let stepped = () => {};
let restored = () => {};

// fn(options) is called for each step to show, with the options of change; its answer is change's.
export const onStep = (fn) => (stepped = fn);
// fn() is called once undo or redo made another step the state.
export const onRestore = (fn) => (restored = fn);

// A new step, not yet shown: a stroke begins.
export function beginStep(next) {
  history.begin(next);
  state = history.current;
}

export function cancelStep() {
  history.cancel();
  state = history.current;
}

// A new step, shown; with merge, a change of the same gesture (a slider dragged) replaces the last step.
export function change(next, { merge = null, ...options } = {}) {
  history.change(next, merge);
  state = history.current;
  return stepped(options);
}

// The step begun (a stroke that ended) shown.
export const commit = (options) => stepped(options);

export const endGesture = () => history.endGesture();

export function undo() {
  if (history.undo()) {
    state = history.current;
    restored();
  }
}

export function redo() {
  if (history.redo()) {
    state = history.current;
    restored();
  }
}
