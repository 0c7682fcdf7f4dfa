"use strict";
// The page around bmplist's core: it reads files and pictures, wires the
// controls and draws. Every byte, listing, warning and preview comes from the
// core, compiled to WebAssembly and inlined above as WASM.

const MAX_FILE = 64 * 1024 * 1024;
const MAX_ROWS = 65536;
const PART_ROWS = 8192; // rows a canvas: browsers cap a canvas's height
const REACH_COLOURS = [[255, 255, 255], [153, 153, 153], [17, 17, 17], [221, 136, 0], [204, 0, 0]];

const $ = (id) => document.getElementById(id);
let core = null;
let source = null; // {kind: "bmp", bytes} | {kind: "picture", image, bmp} | {kind: "drawing"} | {kind: "listing", bytes}
let urls = [];

function showMessage(text) {
  $("message").textContent = text;
  $("message").hidden = !text;
}

function loadCore() {
  const bytes = Uint8Array.from(atob(WASM), (c) => c.charCodeAt(0));
  const instance = new WebAssembly.Instance(new WebAssembly.Module(bytes), {});
  instance.exports._initialize();
  return instance.exports;
}

// Calls the core's function name on the bytes given; returns its result's parts as Uint8Arrays.
function call(name, input, ...more) {
  const p = core.bmplist_alloc(input.length);
  new Uint8Array(core.memory.buffer, p, input.length).set(input);
  const r = core[name](p, input.length, ...more);
  core.bmplist_free(p);
  const words = new Uint32Array(core.memory.buffer, r, 1 + 2 * new Uint32Array(core.memory.buffer, r, 1)[0]);
  const parts = [];
  for (let i = 0; i < words[0]; ++i)
    parts.push(new Uint8Array(core.memory.buffer, words[1 + 2 * i], words[2 + 2 * i]).slice());
  core.bmplist_release(r);
  return parts;
}

const text = (bytes) => new TextDecoder().decode(bytes);

// The rows, top first, that show the n bytes given as drawn.
function laidOut(bytes) {
  const p = core.bmplist_alloc(bytes.length);
  const rows = core.bmplist_alloc(4 * bytes.length);
  new Uint8Array(core.memory.buffer, p, bytes.length).set(bytes);
  core.bmplist_lay_out(p, bytes.length, rows);
  const out = new Uint8Array(core.memory.buffer, rows, 4 * bytes.length).slice();
  core.bmplist_free(p);
  core.bmplist_free(rows);
  return out;
}

const bitmapOf = (rows) => call("bmplist_bitmap", rows)[0];

// A picture as rows of 32 pixels, top first, by the controls: composited on the
// background, set where darker than the threshold (or lighter, inverted).
function pictureRows(image) {
  const layout = $("placement-layout").checked;
  const width = layout ? 8 : 32;
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = image.height;
  const g = canvas.getContext("2d", { willReadFrequently: true });
  g.fillStyle = $("background").value;
  g.fillRect(0, 0, width, image.height);
  g.drawImage(image, 0, 0);
  const pixels = g.getImageData(0, 0, width, image.height).data;
  const threshold = Number($("threshold").value);
  const invert = $("invert").checked;
  const set = (i) => (0.299 * pixels[i] + 0.587 * pixels[i + 1] + 0.114 * pixels[i + 2] < threshold) !== invert;
  let count = 0;
  for (let i = 0; i < pixels.length; i += 4) count += set(i);
  $("invert-proposal").hidden = 2 * count <= width * image.height;
  if (layout) {
    const bytes = new Uint8Array(image.height);
    for (let y = 0; y < image.height; ++y)
      for (let x = 0; x < 8; ++x) if (set(4 * (y * width + x))) bytes[y] |= 0x80 >> x;
    return laidOut(bytes);
  }
  const rows = new Uint8Array(4 * image.height);
  for (let y = 0; y < image.height; ++y)
    for (let x = 0; x < 32; ++x) if (set(4 * (y * width + x))) rows[4 * y + (x >> 3)] |= 0x80 >> (x & 7);
  return rows;
}

function drawingBytes() {
  const cells = $("grid").querySelectorAll("button");
  const bytes = new Uint8Array(cells.length / 8);
  cells.forEach((b, i) => {
    if (b.getAttribute("aria-pressed") === "true") bytes[i >> 3] |= 0x80 >> (i & 7);
  });
  return bytes;
}

// The display.bmp of the current source.
function currentBitmap() {
  switch (source.kind) {
    case "bmp": return source.bytes;
    case "picture": return bitmapOf(pictureRows(source.image));
    case "drawing": return bitmapOf(laidOut(drawingBytes()));
    case "listing": return bitmapOf(laidOut(source.bytes));
  }
  return new Uint8Array(0);
}

// Canvases of at most PART_ROWS rows each, width pixels wide, filled by paint(data, row, rowInPart).
function drawParts(container, prefix, width, rows, paint) {
  container.replaceChildren();
  for (let start = 0, part = 0; start < rows || part === 0; start += PART_ROWS, ++part) {
    const n = Math.min(PART_ROWS, rows - start);
    const canvas = document.createElement("canvas");
    canvas.id = part === 0 ? prefix : `${prefix}-${part}`;
    canvas.width = width;
    canvas.height = Math.max(n, 1);
    canvas.style.height = `${8 * Math.max(n, 1)}px`;
    if (n > 0) {
      const g = canvas.getContext("2d");
      const image = g.createImageData(width, n);
      for (let y = 0; y < n; ++y) paint(image.data, start + y, y);
      g.putImageData(image, 0, 0);
    }
    container.append(canvas);
    if (rows === 0) break;
  }
}

function setDownload(id, bytes, type) {
  const url = URL.createObjectURL(new Blob([bytes], { type }));
  urls.push(url);
  $(id).href = url;
}

function refresh() {
  if (!source) return;
  const started = performance.now();
  const bitmap = currentBitmap();
  const [out, txt, messages, , reach] = call("bmplist_convert", bitmap);
  const coreTime = performance.now() - started;
  const rows = out.length;
  $("result").hidden = false;
  $("warnings").textContent = text(messages);
  $("listing").textContent = text(txt).replace(/\r\n$/, "");
  const put = (data, at, [r, g, b]) => {
    data[at] = r;
    data[at + 1] = g;
    data[at + 2] = b;
    data[at + 3] = 255;
  };
  drawParts($("display-parts"), "display", 8, rows, (data, row, y) => {
    for (let x = 0; x < 8; ++x) put(data, 4 * (y * 8 + x), out[row] & (0x80 >> x) ? [17, 17, 17] : [255, 255, 255]);
  });
  drawParts($("source-parts"), "source", 32, rows, (data, row, y) => {
    for (let x = 0; x < 32; ++x) put(data, 4 * (y * 32 + x), REACH_COLOURS[reach[32 * row + x]]);
  });
  urls.forEach((u) => URL.revokeObjectURL(u));
  urls = [];
  setDownload("download-bmp", bitmap, "image/bmp");
  setDownload("download-out", out, "application/octet-stream");
  setDownload("download-txt", txt, "text/plain");
  document.body.dataset.coreMs = coreTime.toFixed(1);
  document.body.dataset.totalMs = (performance.now() - started).toFixed(1);
  // For those who wait for the page: it counts its updates.
  document.body.dataset.updates = String(Number(document.body.dataset.updates || 0) + 1);
}

function update() {
  try {
    showMessage("");
    refresh();
  } catch (e) {
    showMessage(`Cannot convert this: ${e.message}`);
  }
}

async function decodePicture(file) {
  try {
    return await createImageBitmap(file);
  } catch {
    return null;
  }
}

async function openFile(file) {
  showMessage("");
  if (file.size > MAX_FILE) return showMessage(`${file.name} is over 64 MiB: too large for this page.`);
  const bytes = new Uint8Array(await file.arrayBuffer());
  if (/\.bmp$/i.test(file.name)) {
    source = { kind: "bmp", bytes, file };
    $("picture-controls").hidden = true;
    $("as-picture").hidden = false;
    return update();
  }
  await openPicture(file);
}

// The height a PNG, GIF or BMP file gives in its header, before a browser that
// refuses very tall pictures decodes it; 0 where the header does not say.
function headerHeight(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  if (bytes.length >= 24 && view.getUint32(0) === 0x89504e47) return view.getUint32(20);
  if (bytes.length >= 10 && view.getUint32(0) === 0x47494638) return view.getUint16(8, true);
  if (bytes.length >= 26 && view.getUint16(0) === 0x424d) return Math.abs(view.getInt32(22, true));
  return 0;
}

async function openPicture(file) {
  const tooTall = (rows) => showMessage(`${file.name} is ${rows} rows high: the display takes at most ${MAX_ROWS}.`);
  const height = headerHeight(new Uint8Array(await file.slice(0, 32).arrayBuffer()));
  if (height > MAX_ROWS) return tooTall(height);
  const image = await decodePicture(file);
  if (!image) return showMessage(`${file.name} is no picture this browser can read (PNG, GIF, JPEG, WebP or BMP).`);
  if (image.height > MAX_ROWS) return tooTall(image.height);
  source = { kind: "picture", image };
  $("picture-controls").hidden = false;
  $("as-picture").hidden = true;
  update();
}

function buildGrid() {
  const rows = Math.min(256, Math.max(1, Math.floor(Number($("rows").value)) || 16));
  $("rows").value = rows;
  const grid = $("grid");
  const old = [...grid.querySelectorAll("button")].map((b) => b.getAttribute("aria-pressed") === "true");
  grid.replaceChildren();
  for (let i = 0; i < 8 * rows; ++i) {
    const b = document.createElement("button");
    b.type = "button";
    b.setAttribute("aria-pressed", old[i] ? "true" : "false");
    b.setAttribute("aria-label", `row ${(i >> 3) + 1}, column ${(i & 7) + 1}`);
    b.dataset.index = i;
    b.tabIndex = i === 0 ? 0 : -1;
    grid.append(b);
  }
  grid.hidden = false;
  $("draw-clear").hidden = false;
  source = { kind: "drawing" };
  update();
}

function gridKeys(e) {
  const cells = [...$("grid").querySelectorAll("button")];
  const i = Number(e.target.dataset.index);
  const moves = { ArrowLeft: -1, ArrowRight: 1, ArrowUp: -8, ArrowDown: 8 };
  if (!(e.key in moves) || Number.isNaN(i)) return;
  const j = i + moves[e.key];
  if (j < 0 || j >= cells.length) return;
  e.preventDefault();
  cells[i].tabIndex = -1;
  cells[j].tabIndex = 0;
  cells[j].focus();
}

function showListing() {
  const input = new TextEncoder().encode($("paste").value);
  const [bytes, error] = call("bmplist_parse", input);
  if (error.length > 0) return showMessage(`The listing cannot be read: ${text(error)}`);
  source = { kind: "listing", bytes };
  $("picture-controls").hidden = true;
  update();
}

async function copyListing() {
  const listing = $("listing").textContent;
  try {
    await navigator.clipboard.writeText(listing);
  } catch {
    const range = document.createRange();
    range.selectNodeContents($("listing"));
    getSelection().removeAllRanges();
    getSelection().addRange(range);
    document.execCommand("copy");
  }
}

function start() {
  try {
    core = loadCore();
  } catch (e) {
    return showMessage(`This browser cannot run the converter: ${e.message}`);
  }
  $("file").addEventListener("change", () => $("file").files[0] && openFile($("file").files[0]));
  $("as-picture").addEventListener("click", () => source && source.file && openPicture(source.file));
  for (const id of ["threshold", "invert", "background", "placement-layout", "placement-drawn"])
    $(id).addEventListener("input", () => {
      $("threshold-value").textContent = $("threshold").value;
      update();
    });
  $("draw-start").addEventListener("click", buildGrid);
  $("rows").addEventListener("change", () => !$("grid").hidden && buildGrid());
  $("draw-clear").addEventListener("click", () => {
    $("grid").querySelectorAll("button").forEach((b) => b.setAttribute("aria-pressed", "false"));
    source = { kind: "drawing" };
    update();
  });
  $("grid").addEventListener("click", (e) => {
    if (e.target.dataset.index === undefined) return;
    e.target.setAttribute("aria-pressed", e.target.getAttribute("aria-pressed") === "true" ? "false" : "true");
    source = { kind: "drawing" };
    update();
  });
  $("grid").addEventListener("keydown", gridKeys);
  $("paste-show").addEventListener("click", showListing);
  $("copy").addEventListener("click", copyListing);
  document.addEventListener("dragover", (e) => e.preventDefault());
  document.addEventListener("drop", (e) => {
    e.preventDefault();
    if (e.dataTransfer.files[0]) openFile(e.dataTransfer.files[0]);
  });
  window.addEventListener("error", (e) => showMessage(`Something went wrong: ${e.message}`));
  window.addEventListener("unhandledrejection", (e) => showMessage(`Something went wrong: ${e.reason}`));
}

start();
