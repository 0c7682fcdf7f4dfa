// The page started: a file opened (chosen, dropped or pasted), the result's
// buttons, the keys of the history, and every control wired at once, before
// the core has loaded (an action taken meanwhile waits for it). Last of the
// page's scripts, as it calls the others.

function openFile(file, name = baseName(file.name)) {
  // Choosing the same file again must read it again.
  $("file").value = "";
  setDrawing(false);
  $("opened").hidden = false;
  $("opened").textContent = `Opened ${shownName(file.name)}.`;
  const isBmp = /\.bmp$/i.test(file.name);
  if (!isBmp) return openPicture(file, name);
  const t = ticket();
  if (file.size > MAX_FILE)
    return fail("open-message", `${shownName(file.name)} is ${count(file.size, "byte")}: this page converts bitmaps of at most 8 MiB ` +
      `(${count(MAX_FILE, "byte")}, ${number(MAX_ROWS)} rows). The command bmplist converts any size.`);
  clearMessages();
  if (shown) markStale(`Reading ${shownName(file.name)}…`);
  return file.arrayBuffer().then((buffer) => {
    if (!isNewest(t)) return;
    const s = { kind: "bmp", name, title: file.name, label: labelOf(name), file, bytes: new Uint8Array(buffer) };
    showSource(s);
    change(s, { from: "open", reveal: true });
  }, (e) => isNewest(t) && fail("open-message", `${shownName(file.name)} cannot be read: ${e.message}`));
}

function dragging(on) {
  $("drop-overlay").hidden = !on;
  $("open").classList.toggle("dragging", on);
}

function start() {
  $("file").addEventListener("change", () => $("file").files[0] && openFile($("file").files[0]));
  $("as-picture").addEventListener("click", () => state?.file && openPicture(state.file, state.name));
  startPicture();
  startEditor();
  startPaste();
  $("undo").addEventListener("click", undo);
  $("redo").addEventListener("click", redo);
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
    if (e.dataTransfer.files[0]) openFile(e.dataTransfer.files[0]);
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
