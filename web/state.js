// What the display is made from, and its history: the state (a BMP taken as
// it is, a picture with its controls, a pasted listing or a drawing), every
// change a step that undo takes back and redo brings again. It knows nothing
// of how a state is shown: whoever shows it (main.js wires render.js) is told
// of each step taken (onStep) and of each step gone back or forward to (onRestore).
// Each step is a project of icons, each icon a state, one of them shown
// (state): a change of the icon shown and a change to the project (an icon
// added, renamed, moved) are steps of the one history, so Ctrl+Z takes back either.
import { makeHistory } from "./history.js";
import { freeName } from "./projectfile.js";
import { labelOf } from "./text.js";

const HISTORY_BYTES = 64 * 1024 * 1024; // the most the steps kept may hold

// {kind: "bmp" | "picture" | "listing" | "drawing", name (of the downloads),
//  title (NAME in the warnings), label, bytes?, file?, controls?, picture?: {key, bytes
//  (the file's), browser (null, or "WebP" or "AVIF" where the browser decoded it), width, height, rgba (its pixels, if so)}}
export let state = null;
// {icons: [state], at}: the icons, and the index of the one shown; null before any.
export let project = null;

// A step counted by the icon it shows: the others are the same objects as in the steps before it.
const history = makeHistory(HISTORY_BYTES, (p) => {
  const s = p?.icons[p.at];
  return (s?.bytes?.length ?? 0) + (s?.picture?.bytes?.length ?? 0);
});
let told = () => {};

// fn() is called whenever the project changed, whatever changed it.
export const onProject = (fn) => (told = fn);

function sync() {
  project = history.current;
  state = project?.icons[project.at] ?? null;
  told();
}

// The project with next in place of the icon shown (a project of next alone where there is none).
const withIcon = (next) => (project ? { icons: project.icons.map((s, i) => (i === project.at ? next : s)), at: project.at } : { icons: [next], at: 0 });
let stepped = () => {};
let restored = () => {};

// fn(options) is called for each step to show, with the options of change; its answer is change's.
export const onStep = (fn) => (stepped = fn);
// fn(from) is called once another step is the state: from "project" where a
// change to the project made it (an icon added, chosen, deleted), null where undo or redo did.
export const onRestore = (fn) => (restored = fn);

// A new step, not yet shown: a stroke begins.
export function beginStep(next) {
  history.begin(withIcon(next));
  sync();
}

export function cancelStep() {
  history.cancel();
  sync();
}

// A new step, shown; with merge, a change of the same gesture (a slider dragged) replaces the last step.
export function change(next, { merge = null, ...options } = {}) {
  history.change(withIcon(next), merge);
  sync();
  return stepped(options);
}

// A new icon, shown: a file opened or a listing pasted is an icon of its
// own, after the one shown, so that no icon's work is replaced unasked. It
// takes the place of the icon shown only where that holds no work of its
// own: an empty drawing (Draw's blank surface), or the same file or label
// again, not drawn on. Its name is made a label, unique, as the project's icons need.
export function addStep(next, options = {}) {
  const icons = project?.icons ?? [];
  const shown = icons[project?.at];
  // The same source again: the same file, or the same label pasted (as its icon was named, a _2 after it or not).
  const same = (a) => a.kind === next.kind && (a.kind === "listing" ? a.name.replace(/_\d+$/, "") === labelOf(next.name) : a.title === next.title);
  const blank = shown?.kind === "drawing" ? shown.bytes.every((b) => b === 0) : Boolean(shown && same(shown));
  const others = new Set(icons.filter((s) => s !== (blank ? shown : null)).map((s) => s.name));
  // An icon's name is a label, as the project file holds it: "my logo.png" is my_logo, "_top.1:" _top_1.
  const name = freeName(labelOf(next.name), others);
  const file = next.kind === "bmp" || next.kind === "picture";
  const s = name === next.name ? next : { ...next, name, label: name, title: file ? next.title : name, ...(file ? { download: next.name } : {}) };
  const at = project ? project.at + (blank ? 0 : 1) : 0;
  history.begin({ icons: [...icons.slice(0, at), s, ...icons.slice(blank ? at + 1 : at)], at });
  sync();
  return stepped(options);
}

// The step begun (a stroke that ended) shown.
export function commit(options) {
  told();
  return stepped(options);
}

// A new step that is a change to the project (icons added, removed, renamed
// or moved, or another project, or none: null); the icon it shows is shown as
// a step gone back to is, its controls written back.
export function changeProject(next) {
  history.begin(next);
  sync();
  restored("project");
}

// The project kept from an earlier visit, shown as the first step: Undo goes back no further than it.
export function reopenProject(next) {
  history.start(next);
  sync();
  restored(null);
}

// The icon at index shown, as no step of its own: choosing an icon changes nothing that undo would take back.
export function showIcon(index) {
  if (!project || index === project.at || index < 0 || index >= project.icons.length) return;
  project.at = index;
  sync();
  restored("project");
}

export const endGesture = () => history.endGesture();
export const canRedo = () => history.canRedo;

// The step made last, which could not be shown, given up: the project as it
// was before it (shown: the project whose icon is shown, where the step
// replaced one of its gesture). Nothing is shown again: the display still
// shows what it did, and the controls keep what the user set.
export function settle(shown) {
  history.settle(shown);
  sync();
}

export function undo() {
  if (history.undo()) {
    sync();
    restored(null);
  }
}

export function redo() {
  if (history.redo()) {
    sync();
    restored(null);
  }
}
