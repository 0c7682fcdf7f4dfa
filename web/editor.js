// The editor: #editor, the display drawn at a size a finger or a mouse can
// hit, and drawn on with the tools (pixels.js) by pointer, touch or keyboard;
// the zoom; clear, invert, shift and mirror, rows added or removed at the
// bottom; a grid, and each row's number and byte beside it as it is drawn;
// and, beside it, the bitmap's 32 pixels a row coloured by what each reaches.
// Each stroke is one step of the history (state.js), shown when it ends;
// nothing around the surface moves meanwhile. A picture control that would
// make the display from the picture again asks before it replaces the pixels
// drawn (askReplace).
import { $, say } from "./dom.js";
import { MAX_ROWS } from "./limits.js";
import { ellipse, fill, line, mirrored, rectangle, shifted } from "./pixels.js";
import { clearSummaries, fail, shown } from "./result.js";
import { beginStep, cancelStep, change, commit, state } from "./state.js";
import { ask } from "./talk.js";
import { count, number, rowsFrom } from "./text.js";

const PART_ROWS = 2048; // rows a canvas of the display
const MAX_SURFACE = 8 * MAX_ROWS; // CSS pixels: browsers lay out no element much taller than 17 million
const ZOOMS = [8, 12, 16, 24, 32, 48];
// The colours of pixel_reach, as 32-bit RGBA in memory order (little-endian).
const REACH_COLOURS = [0xffffffff, 0xff999999, 0xff111111, 0xff0088dd, 0xff0000cc];
const TOOL_KEYS = { p: "pencil", e: "eraser", l: "line", r: "rect", b: "box", o: "ellipse", d: "disc", f: "fill" };
const SHAPES = { line: null, rect: false, box: true, ellipse: false, disc: true };
// Rows with their number and byte beside them: more would be a page of labels no one reads.
const LABELLED_ROWS = 256;
const LABEL_ZOOM = 12; // below it the labels' text would be too small to read

let drawing = false;
let tool = "pencil";
let zoomChosen = 0; // CSS pixels a display pixel, or 0 for the default for the rows
let stroke = null; // while a tool is down: {tool, start, last, base, value}
const cursor = { row: 0, col: 0 };

// The bytes the editor shows: the drawing's while drawing, else the result's.
const editorBytes = () => (state?.kind === "drawing" ? state.bytes : shown?.out ?? new Uint8Array(0));

// The size of a display pixel for rows: at least 24 CSS pixels up to 16 rows, 12 up to 64.
const defaultSize = (rows) => (rows <= 16 ? 24 : rows <= 64 ? 12 : 8);
const pixelSize = (rows) => (zoomChosen && rows * zoomChosen <= MAX_SURFACE ? zoomChosen : defaultSize(rows));

function colours() {
  const style = getComputedStyle(document.documentElement);
  const rgba = (name) => {
    const hex = style.getPropertyValue(name).trim().replace("#", "");
    const full = hex.length === 3 ? hex.replace(/./g, "$&$&") : hex;
    const v = parseInt(full, 16);
    return (0xff000000 | ((v & 255) << 16) | (v & 0xff00) | (v >> 16)) >>> 0;
  };
  return { lit: rgba("--lit"), unlit: rgba("--unlit") };
}

// ---- the parts of the display and of the bitmap, painted where in view

const observer = new IntersectionObserver(
  (entries) => {
    for (const e of entries) if (e.isIntersecting) paintPart(e.target);
  },
  { root: $("views"), rootMargin: "400px 0px" },
);

function partsFor(container, rows, width, size) {
  container.replaceChildren();
  for (let start = 0; start < rows; start += PART_ROWS) {
    const n = Math.min(PART_ROWS, rows - start);
    const canvas = document.createElement("canvas");
    canvas.className = "part";
    canvas.width = width;
    canvas.height = n;
    canvas.style.height = `${size * n}px`;
    canvas.dataset.start = start;
    if (start === 0) canvas.id = width === 8 ? "display" : "source";
    container.append(canvas);
  }
}

// Paints rows from to to (exclusive) of the display where they are on canvas.
function paintDisplayRows(canvas, from, to) {
  const start = Number(canvas.dataset.start);
  const a = Math.max(from, start), b = Math.min(to, start + canvas.height);
  if (a >= b) return;
  const bytes = editorBytes();
  const { lit, unlit } = colours();
  const image = new ImageData(8, b - a);
  const px = new Uint32Array(image.data.buffer);
  for (let y = a; y < b; ++y) for (let x = 0; x < 8; ++x) px[8 * (y - a) + x] = bytes[y] & (0x80 >> x) ? lit : unlit;
  canvas.getContext("2d").putImageData(image, 0, a - start);
  labelRows(a, b);
}

const byteText = (v) => `$${v.toString(16).padStart(2, "0")}`;

// Each row's byte beside it, as the row is painted, so that it follows the pointer.
function labelRows(from, to) {
  const labels = $("row-bytes").children;
  if (labels.length === 0) return;
  const bytes = editorBytes();
  for (let r = from; r < Math.min(to, labels.length); ++r) labels[r].lastChild.textContent = byteText(bytes[r]);
}

function layLabels(rows, z) {
  const box = $("row-bytes");
  const on = rows <= LABELLED_ROWS && z >= LABEL_ZOOM;
  box.hidden = !on;
  if (!on) return box.replaceChildren();
  if (box.childElementCount !== rows) {
    const width = String(rows - 1).length;
    box.replaceChildren(...Array.from({ length: rows }, (_, r) => {
      const line = document.createElement("div");
      const n = document.createElement("span");
      n.className = "row-number";
      n.textContent = String(r).padStart(width, "\u2007");
      line.append(n, " ", document.createElement("span"));
      return line;
    }));
  }
  box.style.setProperty("--row", `${z}px`);
}

function paintRows(from, to) {
  const parts = $("editor").children;
  for (let i = Math.floor(from / PART_ROWS); i < parts.length && i * PART_ROWS < to; ++i) paintDisplayRows(parts[i], from, to);
}

async function paintPart(canvas) {
  observer.unobserve(canvas);
  const start = Number(canvas.dataset.start);
  if (canvas.width === 8) return paintDisplayRows(canvas, start, start + canvas.height);
  const result = shown;
  const { reach } = await ask("reach", { first: start, count: canvas.height });
  if (result !== shown || !canvas.isConnected) return;
  const image = new ImageData(32, canvas.height);
  const px = new Uint32Array(image.data.buffer);
  for (let i = 0; i < reach.length; ++i) px[i] = REACH_COLOURS[reach[i]];
  canvas.getContext("2d").putImageData(image, 0, 0);
}

export function clearViews() {
  $("editor").replaceChildren();
  $("source-parts").replaceChildren();
  setDrawing(false);
}

// Lays out and paints the display and the bitmap for the result shown.
export function showViews() {
  const rows = shown.out.length;
  const z = pixelSize(rows);
  const editor = $("editor");
  const same = editor.childElementCount === Math.ceil(rows / PART_ROWS) && editor.dataset.rows === String(rows) &&
    editor.dataset.zoom === String(z);
  editor.style.width = `${8 * z}px`;
  editor.style.height = `${rows * z}px`;
  editor.dataset.zoom = z;
  editor.dataset.rows = rows;
  // The rows field tells the display's rows, whatever made them: a picture, an undo, a row added.
  $("rows").value = rows;
  $("cursor").style.width = $("cursor").style.height = `${z}px`;
  $("grid").style.backgroundSize = `${z}px ${z}px`;
  layLabels(rows, z);
  // The bitmap beside it at up to 8 CSS pixels a pixel, narrower where the window is.
  // (From the window's width, as a layout now would cost as much as all the rest on a long display.)
  const labels = $("row-bytes").hidden ? 0 : 5 * 16;
  const room = (innerWidth >= 62 * 16 ? Math.min(innerWidth, 80 * 16) - 28 * 16 : innerWidth - 32) - 8 * z - 40 - labels;
  const s = Math.max(2, Math.min(8, z, Math.floor(room / 32)));
  $("source-parts").style.width = `${32 * s + 2}px`;
  if (!same) partsFor(editor, rows, 8, z);
  partsFor($("source-parts"), rows, 32, s);
  // The display's and the bitmap's parts alone: the picture's thumbnail beside them is drawn whole, by picture.js.
  for (const c of $("views").querySelectorAll("canvas.part")) {
    observer.unobserve(c);
    observer.observe(c);
  }
  if (rows > 0) paintRows(0, Math.min(rows, PART_ROWS));
  for (const o of $("zoom").options) o.disabled = o.value !== "0" && rows * Number(o.value) > MAX_SURFACE;
  $("zoom").options[0].textContent = `Default (${defaultSize(rows)} px)`;
  const described = `The display: ${count(rows, "row")} of 8 pixels, the listing's bytes, bit 7 on the left${
    rows <= 64 ? `: ${Array.from(shown.out, (b) => b.toString(2).padStart(8, "0").replace(/0/g, ".").replace(/1/g, "#")).join(" ")}` : ""}`;
  editor.setAttribute("aria-label", described);
  $("source-parts").setAttribute("aria-label", `The bitmap's ${count(rows, "row")} of 32 pixels, coloured by what each set pixel reaches`);
  placeCursor();
}

// ---- drawing

export function setDrawing(on) {
  drawing = on;
  $("draw-start").setAttribute("aria-pressed", String(on));
  $("draw-start").textContent = on ? "Stop drawing" : "Draw";
  $("tools").disabled = !on;
  $("views").classList.toggle("drawing", on);
  $("cursor").hidden = !on;
  $("views").setAttribute("aria-label", on
    ? "The display, to draw on: arrows move, Space uses the tool; P, E, L, R, B, O, D and F choose it; Shift and an arrow shifts the icon, H and V mirror it"
    : "The display and the bitmap");
}

function startDrawing() {
  if (drawing) return setDrawing(false);
  if (state === null || $("result").hidden) {
    let rows;
    try {
      rows = rowsFrom($("rows").value, MAX_ROWS);
    } catch (e) {
      return fail("draw-message", e.message);
    }
    const shownNow = change({ kind: "drawing", name: "display", title: "display", label: "display", bytes: new Uint8Array(rows) }, { from: "draw", reveal: true });
    setDrawing(true);
    // The result, once shown, takes the focus to its heading: the keys are the surface's from the start.
    return Promise.resolve(shownNow).then(() => drawing && $("views").focus({ preventScroll: true }));
  } else {
    // Another section's summary above the surface would go at the first stroke and move it under the pointer.
    clearSummaries("draw");
    // The tools and the surface at the top of the window, not at its bottom edge.
    $("toolbar").scrollIntoView({ block: "start" });
  }
  setDrawing(true);
  $("views").focus({ preventScroll: true });
}

// A step that makes the display a drawing of bytes (derived from what is shown).
function drawingState(bytes) {
  const s = state ?? { name: "display", title: "display", label: "display" };
  return { ...s, kind: "drawing", bytes };
}

function setRows(rows) {
  const old = editorBytes();
  if (rows === old.length) return;
  const bytes = new Uint8Array(rows);
  bytes.set(old.subarray(0, rows));
  let note = "";
  if (rows < old.length) {
    const lit = old.subarray(rows).reduce((n, b) => n + (b !== 0), 0);
    note = `Rows ${number(rows + 1)} to ${number(old.length)} dropped${lit ? `, ${count(lit, "row")} of them with pixels set` : ", all of them clear"}.`;
  }
  $("rows").value = rows;
  cursor.row = Math.min(cursor.row, rows - 1);
  change(drawingState(bytes), { from: "draw" });
  say("editor-note", note);
}

function rowsChanged() {
  try {
    setRows(rowsFrom($("rows").value, MAX_ROWS));
  } catch (e) {
    fail("draw-message", e.message);
  }
}

// The tool put down at p: the step it is begins (the history keeps what was before).
function toolDown(p, erasing = false) {
  const base = editorBytes();
  const bytes = base.slice();
  beginStep(drawingState(bytes));
  stroke = { tool, start: p, last: p, base, value: tool !== "eraser" && !erasing };
  if (tool === "fill") {
    const [a, b] = fill(bytes, p);
    paintRows(a, b);
    return toolUp();
  }
  toolMove(p);
}

function toolMove(p) {
  const bytes = state.bytes;
  const s = stroke;
  if (s.tool === "pencil" || s.tool === "eraser") {
    line(bytes, s.last, p, s.value);
    paintRows(Math.min(s.last.row, p.row), Math.max(s.last.row, p.row) + 1);
  } else {
    const span = [Math.min(s.start.row, s.last.row, p.row), Math.max(s.start.row, s.last.row, p.row) + 1];
    bytes.set(s.base.subarray(span[0], span[1]), span[0]);
    if (s.tool === "line") line(bytes, s.start, p, s.value);
    else if (s.tool === "rect" || s.tool === "box") rectangle(bytes, s.start, p, s.value, SHAPES[s.tool]);
    else ellipse(bytes, s.start, p, s.value, SHAPES[s.tool]);
    paintRows(span[0], span[1]);
  }
  s.last = p;
}

function toolUp() {
  if (!stroke) return;
  stroke = null;
  commit({ from: "draw" });
}

// Whether a tool is down: the history waits until it is up.
export const stroking = () => stroke !== null;

function pixelAt(e) {
  const r = $("editor").getBoundingClientRect();
  const z = Number($("editor").dataset.zoom);
  const rows = editorBytes().length;
  return {
    row: Math.max(0, Math.min(rows - 1, Math.floor((e.clientY - r.top) / z))),
    col: Math.max(0, Math.min(7, Math.floor((e.clientX - r.left) / z))),
  };
}

// The right button erases with whatever tool; a press on a result shown before Draw starts drawing on it.
function pointerDown(e) {
  if (stroke || (e.button !== 0 && e.button !== 2) || !shown || $("result").hidden) return;
  e.preventDefault();
  if (!drawing) {
    // The summaries above go as drawing starts: the page scrolls by what they took, so that the pixel stays under the pointer.
    const top = $("editor").getBoundingClientRect().top;
    clearSummaries("draw");
    setDrawing(true);
    scrollBy(0, $("editor").getBoundingClientRect().top - top);
  }
  $("views").focus({ preventScroll: true });
  $("editor").setPointerCapture(e.pointerId);
  const p = pixelAt(e);
  Object.assign(cursor, p);
  placeCursor();
  toolDown(p, e.button === 2);
}

function pointerMove(e) {
  if (stroke) toolMove(pixelAt(e));
}

function placeCursor() {
  const z = Number($("editor").dataset.zoom) || 8;
  $("cursor").style.transform = `translate(${z * cursor.col}px, ${z * cursor.row}px)`;
}

function chooseTool(name) {
  tool = name;
  $(`tool-${name}`).checked = true;
}

function editorKeys(e) {
  if (!drawing || e.ctrlKey || e.metaKey || e.altKey) return;
  const rows = editorBytes().length;
  const moves = { ArrowLeft: [0, -1], ArrowRight: [0, 1], ArrowUp: [-1, 0], ArrowDown: [1, 0] };
  if (e.key in moves && e.shiftKey) {
    e.preventDefault();
    if (!stroke) whole((b) => shifted(b, ...moves[e.key]));
  } else if (e.key in moves) {
    e.preventDefault();
    cursor.row = Math.max(0, Math.min(rows - 1, cursor.row + moves[e.key][0]));
    cursor.col = Math.max(0, Math.min(7, cursor.col + moves[e.key][1]));
    placeCursor();
    if (stroke && stroke.tool !== "pencil" && stroke.tool !== "eraser") toolMove({ ...cursor });
    $("cursor").scrollIntoView({ block: "nearest" });
  } else if (e.key === " " || e.key === "Enter") {
    e.preventDefault();
    const p = { ...cursor };
    if (stroke) {
      toolMove(p);
      toolUp();
    } else {
      toolDown(p);
      // A pencil, an eraser or a fill is one pixel from the keyboard; a line or rectangle ends at the next Space.
      if (stroke && (stroke.tool === "pencil" || stroke.tool === "eraser")) toolUp();
    }
  } else if (e.key === "Escape" && stroke) {
    e.preventDefault();
    stroke = null;
    cancelStep();
    paintRows(0, rows);
  } else if (/^[hv]$/i.test(e.key) && !stroke) {
    // With Shift or Caps Lock the key is "H" or "V": mirroring takes either.
    e.preventDefault();
    whole((b) => mirrored(b, e.key.toLowerCase() === "h"));
  } else if (e.key.toLowerCase() in TOOL_KEYS && !e.shiftKey) {
    e.preventDefault();
    chooseTool(TOOL_KEYS[e.key.toLowerCase()]);
  }
}

function whole(make) {
  const bytes = make(editorBytes().slice());
  change(drawingState(bytes), { from: "draw" });
}

export function startEditor() {
  const editor = $("editor");
  editor.addEventListener("pointerdown", pointerDown);
  editor.addEventListener("pointermove", pointerMove);
  editor.addEventListener("pointerup", toolUp);
  editor.addEventListener("pointercancel", toolUp);
  $("views").addEventListener("keydown", editorKeys);
  for (const r of document.querySelectorAll('input[name="tool"]')) r.addEventListener("change", () => (tool = r.value));
  $("draw-start").addEventListener("click", startDrawing);
  $("rows").addEventListener("change", rowsChanged);
  $("draw-clear").addEventListener("click", () => whole((b) => b.fill(0)));
  $("draw-invert").addEventListener("click", () => whole((b) => b.map((v) => v ^ 0xff)));
  for (const [id, dr, dc] of [["shift-up", -1, 0], ["shift-down", 1, 0], ["shift-left", 0, -1], ["shift-right", 0, 1]])
    $(id).addEventListener("click", () => whole((b) => shifted(b, dr, dc)));
  $("mirror-across").addEventListener("click", () => whole((b) => mirrored(b, true)));
  $("mirror-down").addEventListener("click", () => whole((b) => mirrored(b, false)));
  editor.addEventListener("contextmenu", (e) => e.preventDefault());
  $("replace-yes").addEventListener("click", () => answerReplace(true));
  $("replace-no").addEventListener("click", () => answerReplace(false));
  $("row-add").addEventListener("click", () => editorBytes().length < MAX_ROWS && setRows(editorBytes().length + 1));
  $("row-remove").addEventListener("click", () => editorBytes().length > 1 && setRows(editorBytes().length - 1));
  $("zoom").addEventListener("change", () => {
    zoomChosen = Number($("zoom").value);
    if (shown) showViews();
  });
  matchMedia("(prefers-color-scheme: dark)").addEventListener("change", () => shown && paintRows(0, editorBytes().length));
}

// While drawing, the page grows but never shrinks, so that no scroll position
// is cut back and the surface stays put under the pointer: the pad at the
// result's end grows before the result changes (a layout in between would
// cut the scroll back) and is trimmed to what keeps the heights after.
export function growPad() {
  const pad = $("result-pad");
  const before = { result: $("result").scrollHeight };
  pad.style.height = drawing ? `${(parseFloat(pad.style.height) || 0) + document.documentElement.scrollHeight}px` : "0px";
  return before;
}

export function trimPad(before) {
  if (!drawing) return;
  const pad = $("result-pad");
  // The page's height follows the result's, which the pad changes one for one.
  const spare = $("result").scrollHeight - before.result;
  pad.style.height = `${Math.max(0, (parseFloat(pad.style.height) || 0) - spare)}px`;
}

// ---- a picture control after hand edits

let pending = null; // {apply, keep} while the user is asked

// Whether the display holds pixels drawn by hand over what a source made.
export const handEdited = () => state?.kind === "drawing" && Boolean(state.picture);

// Asks, beside the picture's controls, before apply() replaces the pixels
// drawn; keep() puts the controls back where the user keeps them. A control
// moved again while asked (a slider dragged on) is asked for once, its newest value applied.
export function askReplace(apply, keep) {
  pending = { apply, keep };
  $("replace-edits").hidden = false;
}

function answerReplace(yes) {
  if (!pending) return;
  const { apply, keep } = pending;
  pending = null;
  $("replace-edits").hidden = true;
  (yes ? apply : keep)();
}

// Any other action answers "keep": the question is about the drawing as it was.
export function dropReplace() {
  if (pending) answerReplace(false);
}
