// The picture controls: a picture opened (decoded by decode.js), the
// controls read into a step of the history and written back on undo, the
// core's picture op asked with them, and a picture wider than the display
// said at once, with its ways: scale to fit (with the size it will be),
// rotate, or the window of the 8 columns kept (#columns-from).

const PICTURE_CONTROLS = ["threshold", "invert", "background", "placement-layout", "placement-drawn", "fit", "fit-rows",
  "flip-h", "flip-v", "rotate", "columns-from"];
let decoding = 0; // the ticket of a picture being decoded, 0 when none
let lastPlan = null; // the plan of the picture shown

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
  };
}

function writeControls(c) {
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
}

// The core's one-bit picture for the state; the controls as the op takes them.
async function convertPicture(s) {
  const c = s.controls;
  const hex = c.background.replace("#", "");
  const fitRows = rowsAsked("fit-rows", MAX_PICTURE_ROWS, c.fitRows);
  const rgba = s.picture.rgba.slice();
  const result = await ask("picture", {
    rgba, width: s.picture.width, height: s.picture.height,
    background: [0, 2, 4].map((i) => parseInt(hex.slice(i, i + 2), 16)),
    threshold: c.threshold, invert: c.invert, fit: c.fit, fitRows, rotate: c.rotate, flipH: c.flipH, flipV: c.flipV,
    placement: c.placement, columnsFrom: c.columnsFrom,
  }, [rgba.buffer]);
  const plan = result.picture;
  showPlan(s, plan);
  return { result, plan };
}

// What the plan says of the picture's width: at once, beside the controls that are its ways.
function showPlan(s, plan) {
  lastPlan = plan;
  const { fitted } = plan;
  $("fit-size").textContent = `: ${fitted.width} x ${fitted.height} pixels, in ${count(fitted.rows, "row")}`;
  const wide = plan.wider;
  $("wide").hidden = !wide;
  $("columns").hidden = !wide || $("fit").checked;
  if (!wide) return;
  $("wide").textContent = `${shownName(s.title)} is ${count(plan.across, "column")} wide${plan.across !== s.picture.width ? ", turned" : ""}; ` +
    `the display shows ${plan.columns}. Scale it to fit, rotate it, or choose the ${plan.columns} columns to keep.`;
  const most = plan.across - plan.columns;
  const range = $("columns-from");
  range.max = most;
  range.value = plan.columnsFrom;
  const from = plan.columnsFrom;
  $("columns-shown").textContent = `columns ${from} to ${from + plan.columns - 1} of ${plan.across}`;
  drawWindow(s, plan);
}

// The picture, turned, small, with the window of the columns kept over it.
function drawWindow(s, plan) {
  const canvas = $("columns-picture");
  const scale = Math.min(320 / plan.across, 96 / plan.down);
  const w = s.picture.width, h = s.picture.height;
  const key = `${w}x${h}:${plan.across}`;
  if (canvas.dataset.key !== key || canvas.dataset.title !== s.title) {
    // A canvas sized anew is cleared: only for another picture or turn.
    canvas.width = Math.max(1, Math.round(plan.across * scale));
    canvas.height = Math.max(1, Math.round(plan.down * scale));
    canvas.dataset.key = key;
    canvas.dataset.title = s.title;
    const image = new ImageData(new Uint8ClampedArray(s.picture.rgba), w, h);
    createImageBitmap(image).then((bitmap) => {
      const g = canvas.getContext("2d");
      g.setTransform(scale, 0, 0, scale, 0, 0);
      const turn = Number($("rotate").value);
      if (turn === 90) g.transform(0, 1, -1, 0, h, 0);
      if (turn === 180) g.transform(-1, 0, 0, -1, w, h);
      if (turn === 270) g.transform(0, -1, 1, 0, 0, w);
      g.drawImage(bitmap, 0, 0);
    });
  }
  const box = $("columns-window");
  box.style.left = `${(100 * plan.columnsFrom) / plan.across}%`;
  box.style.width = `${(100 * plan.columns) / plan.across}%`;
}

function pictureControlChanged(id) {
  $("threshold-value").textContent = $("threshold").value;
  if (id === "rotate") delete $("columns-picture").dataset.key;
  // While a picture decodes, the controls are read once it has: the picture before it is no longer current.
  if (decoding && isNewest(decoding)) return;
  if (!state?.picture) return;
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

async function openPicture(file, name) {
  const t = ticket();
  decoding = t;
  setDrawing(false);
  clearMessages();
  if (shown) markStale(`Reading ${shownName(file.name)}: the result below is of the file before it.`);
  $("opened").hidden = false;
  $("opened").textContent = `Opened ${shownName(file.name)}; reading it…`;
  let picture;
  try {
    picture = await decodePicture(file);
  } catch (e) {
    if (isNewest(t)) fail("open-message", e.message);
    return;
  } finally {
    if (decoding === t) decoding = 0;
  }
  if (!isNewest(t)) return;
  $("opened").textContent = `Opened ${shownName(file.name)}.`;
  $("fit-rows").value = Math.max(1, Math.min(MAX_PICTURE_ROWS, Math.round((picture.height * 8) / picture.width)));
  $("columns-from").value = 0;
  const s = { kind: "picture", name, title: file.name, label: labelOf(name), file, picture, controls: readControls() };
  showSource(s);
  change(s, { from: "open", reveal: true });
}

function startPicture() {
  for (const id of PICTURE_CONTROLS) {
    $(id).addEventListener("input", () => pictureControlChanged(id));
    $(id).addEventListener("change", endGesture);
  }
  const view = $("columns-view");
  for (const type of ["pointerdown", "pointermove"]) view.addEventListener(type, windowPointer);
  view.addEventListener("pointerup", endGesture);
}
