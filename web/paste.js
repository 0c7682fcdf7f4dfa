// Pasting: a listing pasted in any common form, read by the core in the
// worker (so that a million lines keep the page answering), becomes a step of
// the history; its label, an assembler line's or a C array's name, becomes
// the ready line's label and the downloads' name; a paste of several labels is an icon each
// (project.js), never one picture of them all. Also a picture pasted with
// Ctrl+V, which is opened as a file.
import { $, clearMessages } from "./dom.js";
import { setDrawing } from "./editor.js";
import { MAX_ROWS } from "./limits.js";
import { openFile } from "./open.js";
import { showSource } from "./picture.js";
import { addPasted } from "./project.js";
import { underWay } from "./render.js";
import { fail } from "./result.js";
import { addStep } from "./state.js";
import { ask } from "./talk.js";
import { baseName, count, maybeSeveral, number } from "./text.js";
import { isNewest, ticket } from "./tickets.js";

async function showListing() {
  const t = ticket();
  setDrawing(false);
  clearMessages();
  underWay("Reading the pasted listing…");
  let parsed, icons;
  try {
    icons = maybeSeveral($("paste").value) ? (await ask("icons", { text: $("paste").value })).icons : [];
    parsed = icons.length > 1 ? null : await ask("parse", { text: $("paste").value });
  } catch (e) {
    if (isNewest(t)) fail("paste-message", `The listing cannot be read: ${e.message}`);
    return;
  }
  if (!isNewest(t)) return;
  // Several labels are several icons, never one picture of them all.
  if (!parsed) return addPasted(icons);
  if (parsed.error) return fail("paste-message", `The listing cannot be read: ${parsed.error}`);
  if (parsed.bytes.length > MAX_ROWS)
    return fail("paste-message", `The listing has ${count(parsed.bytes.length, "entry", "entries")}: this page shows at most ${number(MAX_ROWS)}.`);
  const label = parsed.label || "display";
  const s = { kind: "listing", name: label, title: label, label, bytes: parsed.bytes };
  showSource(s);
  addStep(s, { from: "paste", reveal: true });
}

function pasted(e) {
  const file = [...(e.clipboardData?.files ?? [])].find((f) => f.type.startsWith("image/"));
  if (!file) return;
  e.preventDefault();
  openFile(file, /^image\.\w+$/.test(file.name) ? "display" : baseName(file.name));
}

export function startPaste() {
  $("paste-show").addEventListener("click", showListing);
  document.addEventListener("paste", pasted);
}
