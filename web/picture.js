// The picture controls: a picture opened (its file decoded by the core, as
// the command decodes it; a WebP or AVIF by the browser, decode.js), the
// controls read into a step of the history and written back on undo, the
// core's picture op asked with them, and a picture wider than the display
// said at once, with its ways: scale to fit (with the size it will be),
// rotate, or the window of the 8 columns kept (#columns-from), marked on the
// picture's thumbnail beside the display.
import { browserDecodes, decodeInBrowser } from "./decode.js";
import { $, clearMessages } from "./dom.js";
import { askReplace, handEdited, setDrawing } from "./editor.js";
import { fail, markStale, shown } from "./result.js";
import { addStep, change, endGesture, state } from "./state.js";
import { ask, coreReady, names } from "./talk.js";
import { count, labelOf, rowsFrom, shownName } from "./text.js";
import { isNewest, ticket } from "./tickets.js";

const PICTURE_CONTROLS = ["threshold", "invert", "background", "placement-layout", "placement-drawn", "fit", "fit-rows",
  "flip-h", "flip-v", "rotate", "columns-from"];
let decoding = 0; // the ticket of a picture being decoded, 0 when none
let lastPlan = null; // the plan of the picture shown
let windowChosen = false; // the user moved the window of the columns kept, since the picture was opened
let pictureKeys = 0; // the last key given a picture file's bytes, by which the core keeps its pixels

function readControls() {
  return {
    threshold: Number($("threshold").value),
    invert: $("invert").checked,
    background: $("background").value,
    placement: $("placement-layout").checked ? "layout" : "drawn",
    fit: $("fit").checked,
    fitRows: $("fit-rows").value,
    flipH: $("flip-h").checked,
    flipV: $("flip-v").checked,
    rotate: Number($("rotate").value),
    columnsFrom: Number($("columns-from").value),
    windowChosen,
  };
}

export function writeControls(c) {
  $("threshold").value = c.threshold;
  $("threshold-value").textContent = c.threshold;
  $("invert").checked = c.invert;
  $("background").value = c.background;
  $("placement-layout").checked = c.placement === "layout";
  $("placement-drawn").checked = c.placement === "drawn";
  $("fit").checked = c.fit;
  $("fit-rows").value = c.fitRows;
  $("flip-h").checked = c.flipH;
  $("flip-v").checked = c.flipV;
  $("rotate").value = String(c.rotate);
  $("columns-from").value = c.columnsFrom;
  windowChosen = c.windowChosen;
}

// The core's answer for the picture p ({key, bytes} of a file the core
// decodes, or {rgba, width, height} the browser decoded) by the controls c,
// fitRows as the op takes it; an Error of the command's message where the
// core refuses the picture.
async function askPicture(p, c, fitRows, title) {
  const hex = c.background.replace("#", "");
  const fields = p.rgba ? { rgba: p.rgba.slice(), width: p.width, height: p.height } : { bytes: p.bytes.slice(), key: p.key };
  const result = await ask("picture", {
    ...fields,
    background: [0, 2, 4].map((i) => parseInt(hex.slice(i, i + 2), 16)),
    threshold: c.threshold, invert: c.invert, fit: c.fit, fitRows, rotate: c.rotate, flipH: c.flipH, flipV: c.flipV,
    placement: c.placement, columnsFrom: c.columnsFrom, windowChosen: c.windowChosen,
  }, [(fields.rgba ?? fields.bytes).buffer]);
  if (result.refused !== undefined) throw new Error(`bmplist: ${shownName(title)}: cannot read the picture: ${result.refused}`);
  return result;
}

// The core's one-bit picture for the state (or the answer ready for it).
export async function convertPicture(s, ready = null) {
  const c = s.controls;
  const { maxPictureRows } = await coreReady;
  const result = ready ?? await askPicture(s.picture, c, rowsFrom(c.fitRows, maxPictureRows), s.title);
  const plan = result.picture;
  showPlan(s, plan, result.view);
  return { result, plan };
}

// What the plan says of the picture's width: at once, beside the controls that are its ways.
function showPlan(s, plan, view) {
  lastPlan = plan;
  const { fitted } = plan;
  $("fit-size").textContent = `: ${fitted.width} x ${fitted.height} pixels, in ${count(fitted.rows, "row")}`;
  const wide = plan.wider;
  $("wide").hidden = !wide;
  $("columns").hidden = !wide || $("fit").checked;
  if (view) drawView(s, plan, view);
  $("columns-window").hidden = !wide || $("fit").checked;
  if (!wide) return;
  $("wide").textContent = `${shownName(s.title)} is ${count(plan.across, "column")} wide${s.controls.rotate % 180 ? ", turned" : ""}; ` +
    `the display shows ${plan.columns}. Scale it to fit, rotate it, or choose the ${plan.columns} columns to keep.`;
  const most = plan.across - plan.columns;
  const range = $("columns-from");
  range.max = most;
  range.value = plan.columnsFrom;
  const from = plan.columnsFrom;
  $("columns-shown").textContent = `columns ${from} to ${from + plan.columns - 1} of ${plan.across}`;
  const box = $("columns-window");
  box.style.left = `${(100 * plan.columnsFrom) / plan.across}%`;
  box.style.width = `${(100 * plan.columns) / plan.across}%`;
}

// The picture as placed, small (the core's view of it), beside the display.
function drawView(s, plan, view) {
  const canvas = $("columns-picture");
  const { width, height } = plan.view;
  if (canvas.width !== width || canvas.height !== height) {
    canvas.width = width;
    canvas.height = height;
  }
  canvas.getContext("2d").putImageData(new ImageData(new Uint8ClampedArray(view.buffer, view.byteOffset, view.length), width, height), 0, 0);
  $("columns-view").hidden = false;
  canvas.setAttribute("aria-label", `${shownName(s.title)} as opened, ${plan.across} x ${plan.down} pixels${
    plan.wider && !s.controls.fit ? `, columns ${plan.columnsFrom} to ${plan.columnsFrom + plan.columns - 1} kept` : ""}`);
}

// The rows to fit into that the picture's own proportions give at 8 columns, turned by rotate: as the core gives them for fitRows 0.
function fitRowsFor({ width, height }, rotate, most) {
  const [across, down] = rotate % 180 ? [height, width] : [width, height];
  return Math.max(1, Math.min(most, Math.floor((16 * down + across) / (2 * across))));
}

function pictureControlChanged(id, replacing = false) {
  $("threshold-value").textContent = $("threshold").value;
  // While a picture decodes, the controls are read once it has: the picture before it is no longer current.
  if (decoding && isNewest(decoding)) return;
  if (!state?.picture) return;
  if (handEdited() && !replacing) {
    const drawn = state.controls;
    return askReplace(() => pictureControlChanged(id, true), () => writeControls(drawn));
  }
  if (id === "columns-from") windowChosen = true;
  // Turned a quarter, the picture's proportions turn too: rows the user did not choose follow them.
  if (id === "rotate" && names && state.picture.width) {
    const most = names.maxPictureRows;
    if (Number($("fit-rows").value) === fitRowsFor(state.picture, state.controls.rotate, most))
      $("fit-rows").value = fitRowsFor(state.picture, Number($("rotate").value), most);
  }
  const next = { ...state, kind: "picture", controls: readControls() };
  delete next.bytes;
  change(next, { from: "picture", near: id, merge: id });
}

// Moves the window of the columns kept to where the picture is pressed or dragged.
function windowPointer(e) {
  if (e.type === "pointerdown") e.currentTarget.setPointerCapture(e.pointerId);
  else if (!e.currentTarget.hasPointerCapture(e.pointerId)) return;
  if (!lastPlan) return;
  const r = $("columns-picture").getBoundingClientRect();
  const range = $("columns-from");
  const at = Math.round(((e.clientX - r.left) / r.width) * lastPlan.across - lastPlan.columns / 2);
  const v = String(Math.max(0, Math.min(Number(range.max), at)));
  if (v === range.value) return;
  range.value = v;
  pictureControlChanged("columns-from");
}

// Opens a picture file: its bytes to the core (or, a WebP or AVIF, the
// browser's pixels), which answers with its size, and the rows to fit first
// from its proportions; its first result is that answer where no control
// moved meanwhile. It is a new icon, or, asked to replace (a BMP shown taken
// as a picture instead), the icon shown.
export async function openPicture(file, name, replace = false) {
  const t = ticket();
  decoding = t;
  setDrawing(false);
  clearMessages();
  if (shown) markStale(`Reading ${shownName(file.name)}: the result below is of the file before it.`);
  $("opened").hidden = false;
  $("opened").textContent = `Opened ${shownName(file.name)}; reading it…`;
  const asked = { ...readControls(), columnsFrom: 0, windowChosen: false };
  let picture, answer;
  try {
    let bytes;
    try {
      bytes = new Uint8Array(await file.arrayBuffer());
    } catch (e) {
      throw new Error(`bmplist: ${shownName(file.name)}: cannot open for reading: ${e.message}`);
    }
    const browser = browserDecodes(bytes);
    picture = { key: ++pictureKeys, bytes, browser };
    if (browser) {
      const refused = async (width, height) => (await ask("size", { width, height, turned: asked.rotate % 180 !== 0 })).refused;
      try {
        Object.assign(picture, await decodeInBrowser(file, browser, refused));
      } catch (e) {
        throw new Error(`bmplist: ${shownName(file.name)}: cannot read the picture: ${e.message}`);
      }
    }
    answer = await askPicture(picture, asked, 0, file.name);
  } catch (e) {
    if (isNewest(t)) fail("open-message", e.message);
    return;
  } finally {
    if (decoding === t) decoding = 0;
  }
  if (!isNewest(t)) return;
  picture.width = answer.picture.source.width;
  picture.height = answer.picture.source.height;
  $("opened").textContent = `Opened ${shownName(file.name)}.`;
  $("fit-rows").value = answer.picture.fitted.rows;
  $("columns-from").value = 0;
  windowChosen = false;
  const controls = readControls();
  const same = Object.keys(controls).every((k) => k === "fitRows" || controls[k] === asked[k]);
  const s = { kind: "picture", name, title: file.name, label: labelOf(name), file, picture, controls };
  showSource(s);
  (replace ? change : addStep)(s, { from: "open", reveal: true, ready: same ? answer : null });
}

export function startPicture() {
  for (const id of PICTURE_CONTROLS) {
    $(id).addEventListener("input", () => pictureControlChanged(id));
    $(id).addEventListener("change", endGesture);
  }
  const view = $("columns-view");
  for (const type of ["pointerdown", "pointermove"]) view.addEventListener(type, windowPointer);
  view.addEventListener("pointerup", endGesture);
}

// The sections that belong to the state's source: the picture's controls, and the way to take a BMP as a picture.
export function showSource(s) {
  $("picture-controls").hidden = !s?.picture;
  $("as-picture").hidden = s?.kind !== "bmp";
}
