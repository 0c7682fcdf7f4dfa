// The page started: the history told how to show a step, the result's views
// told when it is cleared, a file opened (chosen, dropped or pasted), the
// result's buttons, the keys of the history, and every control wired at once,
// before the core has loaded (an action taken meanwhile waits for it). The
// build bundles the page from here; every byte, listing and warning about a
// bitmap comes from bmplist's core, run in a worker (talk.js).
import { $, say } from "./dom.js";
import { clearViews, setDrawing, startEditor, stroking } from "./editor.js";
import { openFile } from "./open.js";
import { startPaste } from "./paste.js";
import { openPicture, showSource, startPicture } from "./picture.js";
import { addFiles, startProject } from "./project.js";
import { render, restore } from "./render.js";
import { clearResult, copy, fail, fullListing, onClear, readyLine, showReady, shown, stripCopy } from "./result.js";
import { onRestore, onStep, redo, state, undo } from "./state.js";
import { coreReady } from "./talk.js";

// Never in a stroke: the stroke is the step being made.
const back = () => stroking() || undo();
const forward = () => stroking() || redo();

// Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y, except in a field that edits text, which has its own.
function historyKeys(e) {
  if (!(e.ctrlKey || e.metaKey) || e.altKey) return;
  const t = e.target;
  if (t instanceof HTMLTextAreaElement || t.isContentEditable ||
      (t instanceof HTMLInputElement && !["checkbox", "radio", "range", "color", "button", "file"].includes(t.type))) return;
  const key = e.key.toLowerCase();
  if (key === "z" && !e.shiftKey) back();
  else if ((key === "z" && e.shiftKey) || key === "y") forward();
  else return;
  e.preventDefault();
}

function dragging(on) {
  $("drop-overlay").hidden = !on;
  $("open").classList.toggle("dragging", on);
}

// Files opened together become an icon each; one file is the icon shown.
function opened(files) {
  if (files.length > 1) addFiles([...files]);
  else if (files[0]) openFile(files[0]);
}

// No icon left (the last deleted, a new project): no result to show.
// No icon left (a new project, or an undo back to none): nothing to show, where a failure keeps what was shown.
function emptied() {
  setDrawing(false);
  showSource(null);
  clearResult();
  fail("open-message", "");
}

function start() {
  onStep((options) => render({ ...options, step: true }));
  onRestore((from) => (state ? restore(from) : emptied()));
  onClear(clearViews);
  $("file").addEventListener("change", () => {
    opened($("file").files);
    $("file").value = "";
  });
  $("as-picture").addEventListener("click", () => state?.file && openPicture(state.file, state.name, true));
  startPicture();
  startEditor();
  startPaste();
  startProject();
  $("undo").addEventListener("click", back);
  $("redo").addEventListener("click", forward);
  document.addEventListener("keydown", historyKeys);
  $("copy").addEventListener("click", () => shown && copy(fullListing()));
  $("copy-ready").addEventListener("click", () => shown && copy(readyLine(true)));
  for (const id of ["label", "directive"]) $(id).addEventListener("input", showReady);
  document.addEventListener("copy", stripCopy);
  document.addEventListener("dragenter", (e) => (e.preventDefault(), dragging(true)));
  document.addEventListener("dragover", (e) => (e.preventDefault(), dragging(true)));
  document.addEventListener("dragleave", (e) => e.relatedTarget === null && dragging(false));
  document.addEventListener("drop", (e) => {
    e.preventDefault();
    dragging(false);
    opened(e.dataTransfer.files);
  });
  window.addEventListener("error", (e) => say("open-message", `Something went wrong: ${e.message}`));
  window.addEventListener("unhandledrejection", (e) => say("open-message", `Something went wrong: ${e.reason}`));
  document.body.dataset.ready = "wired";
}

start();
try {
  await coreReady;
  document.body.dataset.ready = "loaded";
  performance.mark("bmplist-ready");
} catch (e) {
  say("open-message", `This browser cannot run the converter: ${e.message}`);
}
