// A state shown: the core asked for its result (a picture through
// picture.js), and, if no newer action was taken meanwhile, the result, its
// warnings as the page shows them and the editor's views of it; or its error
// beside the control of its source. Also a step gone back or forward to, its
// controls written back first.
import { $, clearMessages } from "./dom.js";
import { dropReplace, growPad, showViews, trimPad } from "./editor.js";
import { pageWarnings } from "./hints.js";
import { convertPicture, showSource, writeControls } from "./picture.js";
import { announce, fail, markStale, present, shown } from "./result.js";
import { project, settle, state } from "./state.js";
import { ask, askHere, coreLoaded, coreReady } from "./talk.js";
import { shownName } from "./text.js";
import { isNewest, ticket } from "./tickets.js";

// The most rows of a drawing or paste listed on the page's own thread, at
// once: a stroke's listing then shows in the frame the stroke ends in.
// Laid out and converted, 4,096 rows take well under a millisecond.
const AT_ONCE = 4096;
const ERROR_AT = { bmp: "open-message", picture: "picture-message", drawing: "draw-message", listing: "paste-message" };

async function convert(s, ready) {
  if (s.kind === "bmp") {
    const bytes = s.bytes.slice();
    return { result: await ask("bmp", { bytes }, [bytes.buffer]) };
  }
  if (s.kind === "picture") return convertPicture(s, ready);
  const bytes = s.bytes.slice();
  const now = bytes.length <= AT_ONCE ? askHere("display", { bytes }) : null;
  return { result: now ?? await ask("display", { bytes }, [bytes.buffer]) };
}

function show(s, { result, plan = null }, names, { from, near, reveal }) {
  const warnings = pageWarnings(s, JSON.parse(new TextDecoder().decode(result.warnings)), plan, names);
  // On a phone the display is above the picture's controls: the control used stays where it was under the finger.
  const control = !reveal && near ? $(near) : null;
  const top = control?.getBoundingClientRect().top;
  const before = growPad();
  present({ state: s, result, plan, warnings });
  showViews();
  trimPad(before);
  announce({ plan, from, near, reveal });
  const moved = control ? control.getBoundingClientRect().top - top : 0;
  if (moved) scrollBy(0, moved);
}

let shownProject = null; // the project whose icon the display shows

// Asks the core for the state's result; shows it, or its error, only if no
// newer action was taken meanwhile. A step that cannot be shown (step, a
// change; not one gone back to) is given up, so that Undo takes back the one before it.
export async function render({ from = null, near = null, reveal = false, ready = null, step = false } = {}) {
  dropReplace();
  const t = ticket();
  const s = state;
  const p = project;
  clearMessages();
  underWay("Converting…");
  const slow = setTimeout(() => {
    if (isNewest(t)) $("status").textContent = "Converting… this takes a moment for a picture this large.";
  }, 1000);
  try {
    const answer = await convert(s, ready);
    const names = await coreReady;
    if (isNewest(t)) {
      show(s, answer, names, { from, near, reveal });
      shownProject = p;
    }
  } catch (e) {
    if (!isNewest(t)) return;
    fail(ERROR_AT[s.kind], e.message);
    if (step && project === p) {
      settle(shownProject);
      showSource(state);
    }
  } finally {
    clearTimeout(slow);
  }
}

// The controls and sections for the state stepped to, then its result; from
// "project", its summary beside the project's control used (on a phone, the
// display is screens above it).
export function restore(from = null) {
  dropReplace();
  showSource(state);
  if (state.file) $("opened").textContent = `Opened ${shownName(state.file.name)}.`;
  if (state.controls) writeControls(state.controls);
  const used = document.activeElement;
  render({ from, near: from === "project" && used?.id && $("project").contains(used) ? used.id : null });
}

// Says that an action is under way, and that the result shown, if any, is no
// longer current; before the core has loaded, that the action waits for it.
export function underWay(text) {
  if (!coreLoaded) {
    $("result").hidden = false;
    markStale("The converter is loading: this is answered once it has loaded.");
  } else if (shown) markStale(text);
  else $("status").textContent = text;
}
