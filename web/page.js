// The page around bmplist's core: it reads files and pictures, wires the
// controls and draws. Every byte, listing and warning about a bitmap comes from
// the core, compiled to WebAssembly (WASM above) and run in a worker
// (worker-source above), so that no conversion holds up the page.

// The display is 8 CSS pixels a row, and browsers lay out no element much
// taller than 17 million pixels: 2 million rows, in a bitmap of 8 MiB.
const MAX_FILE = 8 * 1024 * 1024;
const MAX_ROWS = 2 * 1024 * 1024;
// Firefox decodes no picture taller, and Chromium reads a canvas taller as
// transparent: pictures are read in strips, up to this height.
const MAX_PICTURE_ROWS = 65535;
const STRIP_ROWS = 4096; // rows a picture is read in: well within every browser's canvas
const PART_ROWS = 2048; // rows a canvas of the display
const LISTING_SHOWN = 4096; // entries shown; Copy and the downloads hold them all
const PIXEL = 8; // CSS pixels a display pixel
// The colours of pixel_reach, as 32-bit RGBA in memory order (little-endian).
const REACH_COLOURS = [0xffffffff, 0xff999999, 0xff111111, 0xff0088dd, 0xff0000cc];
const LIT = 0xff111111;
const UNLIT = 0xffffffff;

const $ = (id) => document.getElementById(id);
const count = (n, word, words = `${word}s`) => `${n.toLocaleString("en")} ${n === 1 ? word : words}`;

let source = null; // {kind: "bmp", name, file} | {kind: "picture", name, image, pieces} | {kind: "drawing" | "listing", name, bytes}
let shown = null; // the result on the page: {name, rows, out, txt, bmp}
let generation = 0; // the latest request; older answers are dropped
let urls = [];
let drawing = false;
const cursor = { row: 0, col: 0 };

// The core, in a worker: ask(op, fields) resolves to the result's named parts.
const pending = new Map();
let nextId = 0;
let worker = null;
function answered({ data }) {
  const p = pending.get(data.id);
  pending.delete(data.id);
  if (data.error !== undefined) p.reject(new Error(data.error));
  else p.resolve(data.result);
}
function ask(op, fields = {}, transfer = []) {
  return new Promise((resolve, reject) => {
    const id = ++nextId;
    pending.set(id, { resolve, reject });
    worker.postMessage({ id, op, ...fields }, transfer);
  });
}

// ---- messages: each next to what it is about; an error clears the result

const MESSAGES = ["open-message", "picture-message", "draw-message", "paste-message"];
function say(id, text) {
  $(id).textContent = text;
  $(id).hidden = !text;
}
function fail(id, text) {
  ++generation;
  clearResult();
  clearMessages();  // an earlier error, of another control, is no longer the current one
  say(id, text);
}
function clearMessages() {
  for (const id of MESSAGES) say(id, "");
}
function clearResult() {
  shown = null;
  urls.forEach((u) => URL.revokeObjectURL(u));
  urls = [];
  $("result").hidden = true;
  $("listing").textContent = "";
  $("ready").textContent = "";
  $("warnings").textContent = "";
  $("display-parts").replaceChildren();
  $("source-parts").replaceChildren();
  setDrawing(false);
}

// ---- names

const baseName = (name) => name.replace(/\.[^.]*$/, "") || "display";
const labelOf = (name) => name.replace(/[^A-Za-z0-9_]/g, "_").replace(/^(?=[0-9])/, "_");

// ---- a picture made one bit

// The height a PNG, GIF or BMP file gives in its header, before a browser that
// refuses very tall pictures decodes it; 0 where the header does not say.
function headerHeight(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  if (bytes.length >= 24 && view.getUint32(0) === 0x89504e47) return view.getUint32(20);
  if (bytes.length >= 10 && view.getUint32(0) === 0x47494638) return view.getUint16(8, true);
  if (bytes.length >= 26 && view.getUint16(0) === 0x424d) return Math.abs(view.getInt32(22, true));
  return 0;
}

// What a rows field asks for, or an error that says why it cannot be.
function rowsAsked(id, most) {
  const n = Math.floor(Number($(id).value));
  if (!(n >= 1)) throw new RangeError(`Rows must be a whole number from 1 to ${most.toLocaleString("en")}.`);
  if (n > most) throw new RangeError(`${n.toLocaleString("en")} rows: this page takes at most ${most.toLocaleString("en")}.`);
  return n;
}

// The picture's rows by the controls: turned and flipped, scaled to fit or
// not, composited on the background, set where darker than the threshold
// (lighter, inverted). Returns the row bytes for the layout placement or the
// 32-pixel rows for the drawn one, and the warnings about what is not shown.
function pictureRows({ image, pieces }) {
  const layout = $("placement-layout").checked;
  const cols = layout ? 8 : 32;
  const turn = Number($("rotate").value);
  const across = turn % 180 ? image.height : image.width;
  const down = turn % 180 ? image.width : image.height;
  const fit = $("fit").checked;
  let rows = down, w = across, h = down, x0 = 0, y0 = 0;
  if (fit) {
    rows = rowsAsked("fit-rows", MAX_PICTURE_ROWS);
    const s = Math.min(cols / across, rows / down);
    w = Math.max(1, Math.round(across * s));
    h = Math.max(1, Math.round(down * s));
    x0 = Math.floor((cols - w) / 2);
    y0 = Math.floor((rows - h) / 2);
  }
  if (rows > MAX_PICTURE_ROWS)
    throw new RangeError(`Turned, the picture is ${count(rows, "row")} high: this page reads pictures of at most ${MAX_PICTURE_ROWS.toLocaleString("en")} rows. Turn it back, or tick "Scale to fit".`);
  const warnings = [];
  if (!fit && across > cols)
    warnings.push({
      text: `columns ${cols} to ${across - 1} of the picture are not on the display: the placement takes ${cols} of its ${across} columns`,
      hint: layout ? 'tick "Scale to fit", or choose the placement "The picture as drawn, in 32 columns"' : 'tick "Scale to fit"',
    });
  const threshold = Number($("threshold").value);
  const invert = $("invert").checked;
  const canvas = document.createElement("canvas");
  canvas.width = cols;
  canvas.height = Math.min(STRIP_ROWS, rows);
  const g = canvas.getContext("2d", { willReadFrequently: true });
  const out = new Uint8Array(layout ? rows : 4 * rows);
  let set = 0;
  for (let top = 0; top < rows; top += STRIP_ROWS) {
    const n = Math.min(STRIP_ROWS, rows - top);
    g.setTransform(1, 0, 0, 1, 0, 0);
    g.fillStyle = $("background").value;
    g.fillRect(0, 0, cols, canvas.height);
    g.imageSmoothingEnabled = fit;
    g.imageSmoothingQuality = "high";
    g.translate(x0, y0 - top);
    g.scale(w / across, h / down);
    if ($("flip-h").checked) g.setTransform(g.getTransform().translate(across, 0).scale(-1, 1));
    if ($("flip-v").checked) g.setTransform(g.getTransform().translate(0, down).scale(1, -1));
    if (turn === 90) g.setTransform(g.getTransform().translate(image.height, 0).rotate(90));
    if (turn === 180) g.setTransform(g.getTransform().translate(image.width, image.height).rotate(180));
    if (turn === 270) g.setTransform(g.getTransform().translate(0, image.width).rotate(270));
    for (const piece of pieces) g.drawImage(piece.bitmap, 0, piece.y);
    const px = new Uint32Array(g.getImageData(0, 0, cols, n).data.buffer);
    for (let y = 0; y < n; ++y)
      for (let x = 0; x < cols; ++x) {
        const v = px[y * cols + x];
        if ((0.299 * (v & 255) + 0.587 * ((v >>> 8) & 255) + 0.114 * ((v >>> 16) & 255) < threshold) === invert) continue;
        ++set;
        if (layout) out[top + y] |= 0x80 >> x;
        else out[4 * (top + y) + (x >> 3)] |= 0x80 >> (x & 7);
      }
  }
  $("invert-proposal").hidden = 2 * set <= cols * rows;
  return { layout, out, warnings };
}

// ---- hints that name this page's controls, for what the page made

function pageHint(kind, text) {
  if (kind === "picture") {
    if (/pixels set; a drawing dark on light/.test(text))
      return 'tick Invert; where the background was transparent, set "Background for transparent pixels" to white';
    if (/columns 0 to 5|does not show the pixels as drawn/.test(text)) return 'choose the placement "An 8-column picture"';
    if (/no pixel set/.test(text)) return "move the Threshold, untick Invert, or change the Background";
  }
  if (kind === "drawing" && /no pixel set/.test(text)) return "click or drag on the display to set pixels";
  return null;
}

// The warning lines: the page's own, then the core's, word for word as the
// command gives them for bmp, the bitmap downloaded, with hints that name the
// page's controls where the page made the bitmap.
function warningLines(name, bmp, kind, own, messages) {
  const lines = [];
  for (const w of own) lines.push(`bmplist.html: ${name}: warning: ${w.text}`, `bmplist.html: ${name}: hint: ${w.hint}`);
  const hinted = new Set();
  const core = messages.split("\n").filter((l) => l).map((l) => `bmplist: ${bmp}: ${l}`);
  for (let i = 0; i < core.length; ++i) {
    lines.push(core[i]);
    const warning = core[i].replace(`bmplist: ${bmp}: warning: `, "");
    const hint = warning === core[i] ? null : pageHint(kind, warning);
    const next = core[i + 1]?.startsWith(`bmplist: ${bmp}: hint: `);
    if (hint === null) continue;
    if (next) ++i;
    if (!hinted.has(hint)) lines.push(`bmplist.html: ${bmp}: hint: ${hint}`);
    hinted.add(hint);
  }
  return lines.length ? `${lines.join("\n")}\n` : "";
}

// ---- the display, drawn where it is in view

const observer = new IntersectionObserver(
  (entries) => {
    for (const e of entries) if (e.isIntersecting) paintPart(e.target);
  },
  { root: $("views"), rootMargin: "400px 0px" },
);

function partsFor(container, rows) {
  container.replaceChildren();
  for (let start = 0; start < rows; start += PART_ROWS) {
    const n = Math.min(PART_ROWS, rows - start);
    const canvas = document.createElement("canvas");
    canvas.className = "part";
    canvas.width = container.id === "display-parts" ? 8 : 32;
    canvas.height = n;
    canvas.style.height = `${PIXEL * n}px`;
    canvas.dataset.start = start;
    if (start === 0) canvas.id = container.id === "display-parts" ? "display" : "source";
    container.append(canvas);
  }
}

async function paintPart(canvas) {
  observer.unobserve(canvas);
  const result = shown;
  const start = Number(canvas.dataset.start);
  const n = canvas.height;
  const g = canvas.getContext("2d");
  const image = g.createImageData(canvas.width, n);
  const px = new Uint32Array(image.data.buffer);
  if (canvas.width === 8) {
    for (let y = 0; y < n; ++y) for (let x = 0; x < 8; ++x) px[8 * y + x] = result.out[start + y] & (0x80 >> x) ? LIT : UNLIT;
  } else {
    const { reach } = await ask("reach", { first: start, count: n });
    if (result !== shown) return;
    for (let i = 0; i < reach.length; ++i) px[i] = REACH_COLOURS[reach[i]];
  }
  g.putImageData(image, 0, 0);
}

function showViews(rows, same) {
  if (!same) {
    partsFor($("display-parts"), rows);
    partsFor($("source-parts"), rows);
  }
  for (const c of $("views").querySelectorAll("canvas")) {
    observer.unobserve(c);
    observer.observe(c);
  }
  if (rows > 0) paintPart($("display"));
  const described = `The display: ${count(rows, "row")} of 8 pixels, the listing's bytes, bit 7 on the left${
    rows <= 64 ? `: ${Array.from(shown.out, (b) => b.toString(2).padStart(8, "0").replace(/0/g, ".").replace(/1/g, "#")).join(" ")}` : ""}`;
  $("display-parts").setAttribute("aria-label", described);
  $("source-parts").setAttribute("aria-label", `The bitmap's ${count(rows, "row")} of 32 pixels, coloured by what each set pixel reaches`);
}

// ---- showing a result

function setDownload(id, name, bytes, type) {
  const url = URL.createObjectURL(new Blob([bytes], { type }));
  urls.push(url);
  $(id).href = url;
  $(id).download = name;
  $(id).textContent = name;
}

// The first LISTING_SHOWN entries of the listing txt, without its line end.
function listingShown(txt) {
  const cut = txt.length > 4 * LISTING_SHOWN + 2;
  let text = new TextDecoder().decode(txt.subarray(0, cut ? 4 * LISTING_SHOWN + 2 : txt.length)).replace(/\r\n$/, "");
  if (cut) text = `${text.slice(0, text.lastIndexOf(","))},…`;
  return text;
}

function readyLine(listing) {
  return `${$("label").value}: ${$("directive").value} ${listing}`;
}

function present({ name, kind, result, own = [], reveal = false }) {
  const same = shown !== null && shown.rows === result.out.length && !$("result").hidden;
  if (shown?.name !== name || shown?.kind !== kind) $("label").value = labelOf(name);
  shown = { name, kind, rows: result.out.length, out: result.out, txt: result.txt, bmp: result.bmp };
  const rows = shown.rows;
  $("result").hidden = false;
  $("result").classList.remove("stale");
  const title = kind === "bmp" || kind === "picture" ? source.file.name : "display.bmp";
  const warnings = warningLines(title, `${name}.bmp`, kind, own, new TextDecoder().decode(result.messages));
  $("warnings").textContent = warnings;
  $("warnings-box").hidden = !warnings;
  $("no-warnings").hidden = !!warnings;
  const listing = listingShown(result.txt);
  $("listing").textContent = listing;
  const entries = rows;
  $("listing-note").hidden = entries <= LISTING_SHOWN;
  $("listing-note").textContent = `The first ${LISTING_SHOWN.toLocaleString("en")} of ${count(entries, "entry", "entries")}; Copy and ${name}.txt hold them all.`;
  $("ready").textContent = readyLine(listing);
  urls.forEach((u) => URL.revokeObjectURL(u));
  urls = [];
  setDownload("download-bmp", `${name}.bmp`, result.bmp, "image/bmp");
  setDownload("download-out", `${name}.out`, result.out, "application/octet-stream");
  setDownload("download-txt", `${name}.txt`, result.txt, "text/plain");
  showViews(rows, same);
  const what = { bmp: title, picture: `${title}, made one bit`, listing: "The pasted listing", drawing: "The drawing" }[kind];
  $("status").textContent = `${what}: ${count(rows, "row")}, listed.`;
  if (reveal) {
    $("result-heading").focus({ preventScroll: true });
    $("result").scrollIntoView({ block: "nearest" });
  }
}

// Runs work, which resolves to what present takes, for the latest request
// only; marks the result on the page as not current meanwhile, and puts an
// error into the message element errorId.
async function run(errorId, work) {
  const mine = ++generation;
  clearMessages();
  $("result").classList.add("stale");
  $("status").textContent = "Converting…";
  const slow = setTimeout(() => {
    if (mine === generation) $("status").textContent = "Converting… this takes a moment for a picture this large.";
  }, 1000);
  try {
    const shownNext = await work();
    if (mine === generation) present(shownNext);
  } catch (e) {
    if (mine === generation) fail(errorId, e.message);
  } finally {
    clearTimeout(slow);
  }
}

// ---- the sources

function convertPicture(reveal = false) {
  if (source?.kind !== "picture") return;
  const picture = source;
  run("picture-message", async () => {
    const { layout, out, warnings } = pictureRows(picture);
    const result = layout ? await ask("display", { bytes: out }, [out.buffer]) : await ask("rows", { rows: out }, [out.buffer]);
    return { name: picture.name, kind: "picture", result, own: warnings, reveal };
  });
}

function convertBytes(kind, bytes, reveal = false) {
  const copy = bytes.slice();
  run(kind === "listing" ? "paste-message" : "draw-message", async () => ({
    name: "display",
    kind,
    result: await ask("display", { bytes: copy }, [copy.buffer]),
    reveal,
  }));
}

async function openFile(file, name = baseName(file.name)) {
  // Choosing the same file again must read it again.
  $("file").value = "";
  setDrawing(false);
  $("opened").hidden = false;
  $("opened").textContent = `Opened ${file.name}.`;
  if (/\.bmp$/i.test(file.name) && file.size > MAX_FILE)
    return fail("open-message", `${file.name} is ${count(file.size, "byte")}: this page converts bitmaps of at most 8 MiB (${count(MAX_FILE, "byte")}, ${MAX_ROWS.toLocaleString("en")} rows). The command bmplist converts any size.`);
  if (/\.bmp$/i.test(file.name)) {
    source = { kind: "bmp", name, file };
    $("picture-controls").hidden = true;
    $("as-picture").hidden = false;
    return run("open-message", async () => {
      let bytes;
      try {
        bytes = new Uint8Array(await file.arrayBuffer());
      } catch (e) {
        throw new Error(`${file.name} cannot be read: ${e.message}`);
      }
      return { name, kind: "bmp", result: await ask("bmp", { bytes }, [bytes.buffer]), reveal: true };
    });
  }
  return openPicture(file, name);
}

async function openPicture(file, name) {
  const mine = ++generation;
  $("as-picture").hidden = true;
  const tooTall = (rows) =>
    fail("open-message", `${file.name} is ${count(rows, "row")} high: this page reads pictures of at most ${MAX_PICTURE_ROWS.toLocaleString("en")} rows.`);
  let image;
  try {
    const height = headerHeight(new Uint8Array(await file.slice(0, 32).arrayBuffer()));
    if (height > MAX_PICTURE_ROWS) return tooTall(height);
    image = await createImageBitmap(file);
  } catch {
    return fail("open-message", `${file.name} is no picture this browser can read (PNG, GIF, JPEG, WebP or BMP).`);
  }
  if (image.height > MAX_PICTURE_ROWS) return tooTall(image.height);
  // Pieces of the picture small enough for any browser to draw.
  const pieces = [];
  for (let y = 0; y < image.height; y += STRIP_ROWS)
    pieces.push({ y, bitmap: image.height <= STRIP_ROWS ? image : await createImageBitmap(image, 0, y, image.width, Math.min(STRIP_ROWS, image.height - y)) });
  if (mine !== generation) return;
  source = { kind: "picture", name, file, image, pieces };
  $("fit-rows").value = Math.max(1, Math.min(MAX_PICTURE_ROWS, Math.round((image.height * 8) / image.width)));
  $("picture-controls").hidden = false;
  convertPicture(true);
}

// ---- drawing on the display

function setDrawing(on) {
  drawing = on;
  $("draw-start").setAttribute("aria-pressed", String(on));
  $("draw-start").textContent = on ? "Stop drawing" : "Draw";
  $("draw-clear").hidden = !on;
  $("views").classList.toggle("drawing", on);
  $("cursor").hidden = !on;
  $("views").setAttribute("aria-label", on ? "The display, to draw on: arrows move, Space sets or clears a pixel" : "The display and the bitmap");
}

function startDrawing() {
  if (drawing) return setDrawing(false);
  let bytes;
  try {
    bytes = shown ? shown.out.slice() : new Uint8Array(rowsAsked("rows", MAX_ROWS));
  } catch (e) {
    return fail("draw-message", e.message);
  }
  $("rows").value = bytes.length;
  source = { kind: "drawing", name: "display", bytes };
  $("picture-controls").hidden = true;
  $("as-picture").hidden = true;
  setDrawing(true);
  cursor.row = Math.min(cursor.row, bytes.length - 1);
  placeCursor();
  convertBytes("drawing", bytes, true);
}

function setRows() {
  if (source?.kind !== "drawing") return;
  let rows;
  try {
    rows = rowsAsked("rows", MAX_ROWS);
  } catch (e) {
    return fail("draw-message", e.message);
  }
  const old = source.bytes;
  const bytes = new Uint8Array(rows);
  bytes.set(old.subarray(0, rows));
  let note = "";
  if (rows < old.length) {
    const dropped = old.subarray(rows);
    const lit = dropped.reduce((n, b) => n + (b !== 0), 0);
    note = `Rows ${rows + 1} to ${old.length} dropped${lit ? `, ${count(lit, "row")} of them with pixels set` : ", all of them clear"}.`;
  }
  source.bytes = bytes;
  cursor.row = Math.min(cursor.row, rows - 1);
  placeCursor();
  convertBytes("drawing", bytes);
  say("draw-message", note);
}

let painting = null; // while the pointer is down: the value it paints

function setPixel(row, col, value) {
  const bytes = source.bytes;
  if (row < 0 || row >= bytes.length || col < 0 || col > 7) return;
  const bit = 0x80 >> col;
  if (Boolean(bytes[row] & bit) === value) return;
  bytes[row] = value ? bytes[row] | bit : bytes[row] & ~bit;
  // The display follows the pointer at once; the core catches up behind it.
  const part = $("display-parts").children[Math.floor(row / PART_ROWS)];
  const g = part?.getContext("2d");
  if (g) {
    g.fillStyle = value ? "#111" : "#fff";
    g.fillRect(col, row % PART_ROWS, 1, 1);
  }
  // A stroke is converted when it ends, so that the layout stays put under the pointer.
  if (painting === null) convertBytes("drawing", bytes);
}

function pixelAt(e) {
  const r = $("display-parts").getBoundingClientRect();
  return { row: Math.floor((e.clientY - r.top - 1) / PIXEL), col: Math.floor((e.clientX - r.left - 1) / PIXEL) };
}

function pointerDown(e) {
  if (!drawing || source?.kind !== "drawing") return;
  const { row, col } = pixelAt(e);
  if (row < 0 || row >= source.bytes.length || col < 0 || col > 7) return;
  e.preventDefault();
  $("display-parts").setPointerCapture(e.pointerId);
  painting = !(source.bytes[row] & (0x80 >> col));
  setPixel(row, col, painting);
  Object.assign(cursor, { row, col });
  placeCursor();
}

function pointerMove(e) {
  if (painting === null) return;
  const { row, col } = pixelAt(e);
  setPixel(row, col, painting);
}

function pointerUp() {
  if (painting === null) return;
  painting = null;
  convertBytes("drawing", source.bytes);
}

function placeCursor() {
  const c = $("cursor");
  c.style.left = `${$("display-parts").offsetLeft + 1 + PIXEL * cursor.col}px`;
  c.style.top = `${$("display-parts").offsetTop + 1 + PIXEL * cursor.row}px`;
}

function drawKeys(e) {
  if (!drawing || source?.kind !== "drawing") return;
  const moves = { ArrowLeft: [0, -1], ArrowRight: [0, 1], ArrowUp: [-1, 0], ArrowDown: [1, 0] };
  if (e.key in moves) {
    e.preventDefault();
    cursor.row = Math.max(0, Math.min(source.bytes.length - 1, cursor.row + moves[e.key][0]));
    cursor.col = Math.max(0, Math.min(7, cursor.col + moves[e.key][1]));
    placeCursor();
    $("cursor").scrollIntoView({ block: "nearest" });
  } else if (e.key === " " || e.key === "Enter") {
    e.preventDefault();
    setPixel(cursor.row, cursor.col, !(source.bytes[cursor.row] & (0x80 >> cursor.col)));
  }
}

// ---- the listing pasted, and copying

async function showListing() {
  setDrawing(false);
  const mine = ++generation;
  let parsed;
  try {
    parsed = await ask("parse", { text: $("paste").value });
  } catch (e) {
    return fail("paste-message", `The listing cannot be read: ${e.message}`);
  }
  if (mine !== generation) return;
  if (parsed.error) return fail("paste-message", `The listing cannot be read: ${parsed.error}`);
  if (parsed.bytes.length > MAX_ROWS)
    return fail("paste-message", `The listing has ${count(parsed.bytes.length, "entry", "entries")}: this page shows at most ${MAX_ROWS.toLocaleString("en")}.`);
  source = { kind: "listing", name: "display", bytes: parsed.bytes };
  $("picture-controls").hidden = true;
  $("as-picture").hidden = true;
  convertBytes("listing", parsed.bytes, true);
}

// The clipboard API where the browser allows it to a file:// page, else the copy command on a selection.
function copyBySelection(text) {
  const area = document.createElement("textarea");
  area.value = text;
  area.setAttribute("readonly", "");
  area.style.position = "fixed";
  area.style.opacity = "0";
  document.body.append(area);
  area.select();
  const done = document.execCommand("copy");
  area.remove();
  return done;
}

async function copy(text) {
  let done = false;
  try {
    await navigator.clipboard.writeText(text);
    done = true;
  } catch {
    done = copyBySelection(text);
  }
  say("copied", done ? "Copied." : "This browser did not let the page copy: select the text and copy it.");
  setTimeout(() => say("copied", ""), 4000);
}

const fullListing = () => new TextDecoder().decode(shown.txt).replace(/\r\n$/, "");

// ---- files dropped and pasted

function dragging(on) {
  $("drop-overlay").hidden = !on;
  $("open").classList.toggle("dragging", on);
}

function pasted(e) {
  const file = [...(e.clipboardData?.files ?? [])].find((f) => f.type.startsWith("image/"));
  if (!file) return;
  e.preventDefault();
  openFile(file, /^image\.\w+$/.test(file.name) ? "display" : baseName(file.name));
}

// ---- start

function start() {
  $("file").addEventListener("change", () => $("file").files[0] && openFile($("file").files[0]));
  $("as-picture").addEventListener("click", () => source?.file && openPicture(source.file, source.name));
  for (const id of ["threshold", "invert", "background", "placement-layout", "placement-drawn", "fit", "fit-rows", "flip-h", "flip-v", "rotate"])
    $(id).addEventListener("input", () => {
      $("threshold-value").textContent = $("threshold").value;
      convertPicture();
    });
  $("draw-start").addEventListener("click", startDrawing);
  $("rows").addEventListener("change", setRows);
  $("draw-clear").addEventListener("click", () => {
    if (source?.kind !== "drawing") return;
    source.bytes.fill(0);
    convertBytes("drawing", source.bytes);
  });
  $("display-parts").addEventListener("pointerdown", pointerDown);
  $("display-parts").addEventListener("pointermove", pointerMove);
  $("display-parts").addEventListener("pointerup", pointerUp);
  $("display-parts").addEventListener("pointercancel", pointerUp);
  $("views").addEventListener("keydown", drawKeys);
  $("paste-show").addEventListener("click", showListing);
  $("copy").addEventListener("click", () => shown && copy(fullListing()));
  $("copy-ready").addEventListener("click", () => shown && copy(readyLine(fullListing())));
  for (const id of ["label", "directive"])
    $(id).addEventListener("input", () => shown && ($("ready").textContent = readyLine($("listing").textContent)));
  document.addEventListener("dragenter", (e) => (e.preventDefault(), dragging(true)));
  document.addEventListener("dragover", (e) => (e.preventDefault(), dragging(true)));
  document.addEventListener("dragleave", (e) => e.relatedTarget === null && dragging(false));
  document.addEventListener("drop", (e) => {
    e.preventDefault();
    dragging(false);
    if (e.dataTransfer.files[0]) openFile(e.dataTransfer.files[0]);
  });
  document.addEventListener("paste", pasted);
  window.addEventListener("error", (e) => say("open-message", `Something went wrong: ${e.message}`));
  window.addEventListener("unhandledrejection", (e) => say("open-message", `Something went wrong: ${e.reason}`));
}

try {
  worker = new Worker(URL.createObjectURL(new Blob([$("worker-source").textContent], { type: "text/javascript" })));
  worker.addEventListener("message", answered);
  worker.addEventListener("error", (e) => {
    for (const p of pending.values()) p.reject(new Error(e.message || "the converter stopped"));
    pending.clear();
  });
  await ask("start", { wasm: Uint8Array.from(atob(WASM), (c) => c.charCodeAt(0)) });
  start();
} catch (e) {
  say("open-message", `This browser cannot run the converter: ${e.message}`);
}
