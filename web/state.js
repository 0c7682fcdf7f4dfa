// What the display is made from, and its history: the state (a BMP taken as
// it is, a picture with its controls, a pasted listing or a drawing), every
// change a step that Ctrl+Z takes back and Ctrl+Shift+Z or Ctrl+Y brings
// again (a text field keeps these keys), and render, which asks the core for
// the state's result and shows it if it is still the newest action's.

const HISTORY_BYTES = 64 * 1024 * 1024; // the most the steps kept may hold

// {kind: "bmp" | "picture" | "listing" | "drawing", name (of the downloads),
//  title (NAME in the warnings), label, bytes?, file?, controls?, picture?: {key, bytes
//  (the file's), browser (null, or "WebP" or "AVIF" where the browser decoded it), width, height, rgba (its pixels, if so)}}
let state = null;
const past = [];
const future = [];
let gesture = null; // the control whose changes replace the last step until it is let go (a slider dragged)

const stepBytes = (s) => (s.bytes?.length ?? 0);

function keep(s) {
  past.push(s);
  let total = past.reduce((n, p) => n + stepBytes(p), 0);
  while (past.length > 1 && total > HISTORY_BYTES) total -= stepBytes(past.shift());
  future.length = 0;
}

// A new step, not yet rendered: a stroke begins.
function beginStep(next) {
  if (state) keep(state);
  state = next;
  gesture = null;
}

function cancelStep() {
  if (past.length) state = past.pop();
}

// A new step, rendered (or its answer ready); with merge, a change of the same gesture replaces the last step.
function change(next, { from = null, near = null, reveal = false, merge = null, ready = null } = {}) {
  if (merge === null || merge !== gesture || state === null) beginStep(next);
  else state = next;
  gesture = merge;
  return render({ from, near, reveal, ready });
}

function endGesture() {
  gesture = null;
}

// One step back (from past to future) or forward (the other way), never in a stroke.
function step(from, to) {
  if (!from.length || stroke) return;
  to.push(state);
  state = from.pop();
  gesture = null;
  restore();
}

function undo() {
  step(past, future);
}

function redo() {
  step(future, past);
}

// The controls and sections for the state stepped to, then its result.
function restore() {
  showSource(state);
  if (state.file) $("opened").textContent = `Opened ${shownName(state.file.name)}.`;
  if (state.controls) writeControls(state.controls);
  render({ from: null });
}

// The sections that belong to the state's source.
function showSource(s) {
  $("picture-controls").hidden = !s?.picture;
  $("as-picture").hidden = s?.kind !== "bmp";
}

const ERROR_AT = { bmp: "open-message", picture: "picture-message", drawing: "draw-message", listing: "paste-message" };

async function convert(s, ready) {
  if (s.kind === "bmp") {
    const bytes = s.bytes.slice();
    return { result: await ask("bmp", { bytes }, [bytes.buffer]) };
  }
  if (s.kind === "picture") return convertPicture(s, ready);
  const bytes = s.bytes.slice();
  return { result: await ask("display", { bytes }, [bytes.buffer]) };
}

// Asks the core for the state's result; shows it, or its error, only if no newer action was taken meanwhile.
async function render({ from = null, near = null, reveal = false, ready = null } = {}) {
  const t = ticket();
  const s = state;
  clearMessages();
  underWay("Converting…");
  const slow = setTimeout(() => {
    if (isNewest(t)) $("status").textContent = "Converting… this takes a moment for a picture this large.";
  }, 1000);
  try {
    const answer = await convert(s, ready);
    if (isNewest(t)) present({ state: s, ...answer, from, near, reveal });
  } catch (e) {
    if (isNewest(t)) fail(ERROR_AT[s.kind], e.message);
  } finally {
    clearTimeout(slow);
  }
}

// Says that an action is under way, and that the result shown, if any, is no
// longer current; before the core has loaded, that the action waits for it.
function underWay(text) {
  if (!coreLoaded) {
    $("result").hidden = false;
    markStale("The converter is loading: this is answered once it has loaded.");
  } else if (shown) markStale(text);
  else $("status").textContent = text;
}

// Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y, except in a field that edits text, which has its own.
function historyKeys(e) {
  if (!(e.ctrlKey || e.metaKey) || e.altKey) return;
  const t = e.target;
  if (t instanceof HTMLTextAreaElement || t.isContentEditable ||
      (t instanceof HTMLInputElement && !["checkbox", "radio", "range", "color", "button", "file"].includes(t.type))) return;
  const key = e.key.toLowerCase();
  if (key === "z" && !e.shiftKey) undo();
  else if ((key === "z" && e.shiftKey) || key === "y") redo();
  else return;
  e.preventDefault();
}
