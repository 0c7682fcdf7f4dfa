// A file opened, chosen, dropped or pasted: a BMP taken as it is, within the
// page's size, or any other file as a picture (picture.js).
import { $, clearMessages } from "./dom.js";
import { setDrawing } from "./editor.js";
import { MAX_FILE, MAX_ROWS } from "./limits.js";
import { openPicture, showSource } from "./picture.js";
import { fail, markStale, shown } from "./result.js";
import { addStep } from "./state.js";
import { baseName, count, labelOf, number, shownName } from "./text.js";
import { isNewest, ticket } from "./tickets.js";

export function openFile(file, name = baseName(file.name)) {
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
    addStep(s, { from: "open", reveal: true });
  }, (e) => isNewest(t) && fail("open-message", `${shownName(file.name)} cannot be read: ${e.message}`));
}
