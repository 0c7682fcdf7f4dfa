// The page's bytes of a picture, in real browsers (Chromium and Firefox ESR,
// as page.mjs drives them): PNG, GIF and BMP pictures, a PNG with a gAMA
// chunk among them, decoded by the page's decodePicture to exactly their
// pixels; a 128 x 64 logo scaled to fit, turned and flipped by the page's
// worker and core to the same bytes in both browsers, the bytes the rule
// worked out here gives; a semi-transparent PNG measured; pictures too large
// said so with their size; pastes read with their labels and C's octal, a
// million lines of them in the worker while the page keeps answering.
// usage: node bytes.mjs BMPLIST PAGE FIXTURES [BROWSER...]   (chromium firefox when none)
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import zlib from "node:zlib";
import { bmp32, download, gif, launch, png, pngChunk, settle, verdicts } from "./lib.mjs";

const [, pagePath, , ...asked] = process.argv.slice(2);
const browsers = asked.length ? asked : ["chromium", "firefox"];
const decodeSource = fs.readFileSync(new URL("../../web/decode.js", import.meta.url), "utf8");
const { record, finish } = verdicts();

const listingOf = (bytes) => Array.from(bytes, (v) => `$${v.toString(16)}`).join(",");

// ---- the pictures, and the bytes the rule gives them

// A 128 x 64 logo, white with black: thin lines, solid shapes, a checkerboard
// whose 16 x 16 squares are exactly half black (grey 127.5, set at threshold
// 128), and a transparent corner whose hidden colour is black.
function logo() {
  const w = 128, h = 64, rgba = new Uint8Array(4 * w * h);
  for (let y = 0; y < h; ++y)
    for (let x = 0; x < w; ++x) {
      const ring = Math.abs(Math.hypot(x - 32, y - 32) - 20) < 5;
      const bar = x >= 70 && x < 78 && y >= 8 && y < 56;
      const line = x === 90 || y === 40 || (x - y === 50 && x < 120);
      const checker = x >= 96 && y < 32 && (x + y) % 2 === 0;
      const dark = ring || bar || line || checker;
      const hidden = x >= 112 && y >= 48; // transparent, black under it
      rgba.set(hidden ? [0, 0, 0, 0] : dark ? [0, 0, 0, 255] : [255, 255, 255, 255], 4 * (w * y + x));
    }
  return { width: w, height: h, rgba };
}

// The rule, worked out here for a scale that takes whole blocks: flattened
// onto white, grey by Rec. 601 (in thousandths), each display pixel the mean of
// its bw x bh block, set where below the threshold; then turned clockwise and
// flipped as shown. Returns the row bytes.
function ruleBytes({ width, height, rgba }, { bw, bh, threshold = 128, rotate = 0, flipH = false, flipV = false }) {
  const flat = (c, a) => Math.floor((c * a + 255 * (255 - a) + 127) / 255);
  const cols = width / bw, rows = height / bh;
  let bits = [];
  for (let by = 0; by < rows; ++by) {
    bits.push([]);
    for (let bx = 0; bx < cols; ++bx) {
      let sum = 0;
      for (let y = by * bh; y < (by + 1) * bh; ++y)
        for (let x = bx * bw; x < (bx + 1) * bw; ++x) {
          const i = 4 * (width * y + x), a = rgba[i + 3];
          sum += 299 * flat(rgba[i], a) + 587 * flat(rgba[i + 1], a) + 114 * flat(rgba[i + 2], a);
        }
      bits[by].push(sum < 1000 * threshold * bw * bh);
    }
  }
  for (let k = 0; k < rotate / 90; ++k) bits = bits[0].map((_, x) => bits.map((row) => row[x]).reverse());
  if (flipH) bits = bits.map((row) => [...row].reverse());
  if (flipV) bits.reverse();
  // 8 columns are the row byte, bit 7 column 0; 32, as drawn, fold: bit k lit by pixels 31 - k, 25 - k, 19 - k and 13 - k.
  const lit = (p) => [0, 1, 2, 3, 4, 5, 6, 7].reduce((b, k) => b | ([31, 25, 19, 13].includes(p + k) ? 1 << k : 0), 0);
  return bits.map((row) => row.reduce((b, on, x) => b | (on ? (row.length === 8 ? 0x80 >> x : lit(x)) : 0), 0));
}

// Pictures of opaque and fully transparent pixels, 16 x 16, each with its
// writer; the colour under a transparent pixel is not compared.
function opaquePixels() {
  const w = 16, h = 16, rgba = new Uint8Array(4 * w * h);
  const colours = [[0, 0, 0], [255, 255, 255], [200, 30, 90], [12, 240, 128], [127, 128, 129], [1, 2, 3]];
  for (let i = 0; i < w * h; ++i) rgba.set(i % 7 === 3 ? [0, 0, 0, 0] : [...colours[(i * 5 + (i >> 4)) % colours.length], 255], 4 * i);
  return { width: w, height: h, rgba };
}

// A PNG of one bit a pixel, grey, all white: valid, and small for its size.
function bigPng(width, height) {
  const chunk = pngChunk;
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr.set([1, 0, 0, 0, 0], 8);
  const stride = 1 + Math.ceil(width / 8);
  const row = Buffer.alloc(stride, 0xff);
  row[0] = 0;
  const raw = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) row.copy(raw, y * stride);
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk("IHDR", ihdr),
    chunk("IDAT", zlib.deflateSync(raw, { level: 9 })), chunk("IEND", Buffer.alloc(0))]);
}

// A PNG of width x height RGBA pixels in colour type type (0 grey, 2 RGB, 4
// grey and alpha, 6 RGBA, 3 a palette with alphas: at most 2 ** depth colours;
// a gAMA chunk where gama is given), depth bits a
// sample (16: each 8-bit value v as v x 257 + 85, whose top byte is v), rows
// filtered by each of the five filters in turn, interlaced by Adam7 or not.
function pngOf(width, height, rgba, { type, depth = 8, interlace = false, gama }) {
  const colours = [];
  const key = (i) => rgba.subarray(4 * i, 4 * i + 4).join();
  const index = new Map();
  if (type === 3)
    for (let i = 0; i < width * height; ++i) if (!index.has(key(i))) index.set(key(i), colours.push(rgba.subarray(4 * i, 4 * i + 4)) - 1);
  const channels = { 0: 1, 2: 3, 3: 1, 4: 2, 6: 4 }[type];
  const samples = (i) => [[rgba[4 * i]], null, [...rgba.subarray(4 * i, 4 * i + 3)], [index.get(key(i))], [rgba[4 * i], rgba[4 * i + 3]],
    null, [...rgba.subarray(4 * i, 4 * i + 4)]][type];
  const bpp = Math.max(1, (channels * depth) >> 3);
  const passes = interlace ? [[0, 0, 8, 8], [4, 0, 8, 8], [0, 4, 4, 8], [2, 0, 4, 4], [0, 2, 2, 4], [1, 0, 2, 2], [0, 1, 1, 2]] : [[0, 0, 1, 1]];
  const out = [];
  let row = 0;
  for (const [x0, y0, dx, dy] of passes) {
    const w = Math.ceil((width - x0) / dx), h = Math.ceil((height - y0) / dy);
    if (w <= 0 || h <= 0) continue;
    const stride = Math.ceil((w * channels * depth) / 8);
    let prior = new Uint8Array(stride);
    for (let r = 0; r < h; ++r, ++row) {
      const line = new Uint8Array(stride);
      for (let x = 0; x < w; ++x) {
        samples(width * (y0 + r * dy) + x0 + x * dx).forEach((v, c) => {
          const n = x * channels + c;
          if (depth === 16) line.set([v, 85], 2 * n);
          else if (depth === 8) line[n] = v;
          else line[(n * depth) >> 3] |= v << (8 - depth - ((n * depth) & 7));
        });
      }
      const kind = row % 5, filtered = new Uint8Array(stride);
      for (let i = 0; i < stride; ++i) {
        const a = i >= bpp ? line[i - bpp] : 0, b = prior[i], c = i >= bpp ? prior[i - bpp] : 0;
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        const predicted = [0, a, b, (a + b) >> 1, pa <= pb && pa <= pc ? a : pb <= pc ? b : c][kind];
        filtered[i] = (line[i] - predicted) & 255;
      }
      out.push(Buffer.from([kind]), Buffer.from(filtered));
      prior = line;
    }
  }
  const raw = Buffer.concat(out);
  const chunks = gama ? { gAMA: gama } : {};
  if (type === 3) {
    chunks.PLTE = colours.flatMap((c) => [c[0], c[1], c[2]]);
    chunks.tRNS = colours.map((c) => c[3]);
  }
  // png() writes 8-bit RGBA; its IHDR and IDAT are replaced here.
  const base = png(1, 1, new Uint8Array(4), chunks);
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr.set([depth, type, 0, 0, interlace ? 1 : 0], 8);
  return replaceChunks(base, { IHDR: ihdr, IDAT: zlib.deflateSync(raw) });
}

// The PNG png with the chunks given in place of its own, their CRCs made anew.
function replaceChunks(png, chunks) {
  const parts = [png.subarray(0, 8)];
  for (let at = 8; at < png.length;) {
    const length = png.readUInt32BE(at), type = png.toString("latin1", at + 4, at + 8);
    parts.push(pngChunk(type, chunks[type] ?? png.subarray(at + 8, at + 8 + length)));
    at += 12 + length;
  }
  return Buffer.concat(parts);
}

// ---- in the page

// Starts the page's own worker, with the page's own core, and decode.js as
// the page inlines it; returns whether the page ships decode.js as it stands.
async function prepare(page) {
  return page.evaluate(async (decodeSource) => {
    const module = [...document.scripts].find((s) => s.textContent.includes('const WASM = "')).textContent;
    const wasm = module.match(/const WASM = "([^"]*)"/)[1];
    const worker = new Worker(URL.createObjectURL(new Blob([document.getElementById("worker-source").textContent], { type: "text/javascript" })));
    let id = 0;
    const waiting = new Map();
    worker.onmessage = ({ data }) => {
      const w = waiting.get(data.id);
      waiting.delete(data.id);
      if (data.error !== undefined) w.reject(new Error(data.error));
      else w.resolve(data.result);
    };
    window.testAsk = (op, fields = {}) => new Promise((resolve, reject) => {
      waiting.set(++id, { resolve, reject });
      worker.postMessage({ id, op, ...fields });
    });
    await window.testAsk("start", { wasm: Uint8Array.from(atob(wasm), (c) => c.charCodeAt(0)) });
    return module.includes(decodeSource.trim());
  }, decodeSource);
}

// decodePicture of bytes named name, in the page: {width, height, rgba} as an array, or {error, kind}.
const decoded = (page, name, bytes) => page.evaluate(async (name, bytes) => {
  try {
    const p = await decodePicture(new File([new Uint8Array(bytes)], name));
    return { width: p.width, height: p.height, rgba: Array.from(p.rgba) };
  } catch (e) {
    return { error: e.message, kind: e.kind };
  }
}, name, [...bytes]);

const defaults = { background: [255, 255, 255], threshold: 128, invert: false, fit: false, fitRows: 8, rotate: 0, flipH: false,
  flipV: false, placement: "layout", columnsFrom: 0 };

// The worker's picture op on a picture, in the page: the listing's bytes and the plan.
const pictureOp = (page, picture, options) => page.evaluate(async (picture, options) => {
  const r = await window.testAsk("picture", { ...options, width: picture.width, height: picture.height, rgba: new Uint8Array(picture.rgba) });
  return { out: Array.from(r.out), picture: r.picture, messages: new TextDecoder().decode(r.messages) };
}, { ...picture, rgba: Array.from(picture.rgba) }, { ...defaults, ...options });

const results = {}; // per browser: what each case gave, held against the other browser's
let jpeg = null; // a JPEG the first browser wrote

async function run(name) {
  const browser = await launch(name);
  const page = await browser.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  await page.goto(`file://${path.resolve(pagePath)}`);
  await page.waitForFunction(() => document.getElementById("file"));
  const shipped = await prepare(page);
  record(`${name}: the page ships web/decode.js as it stands`, shipped ? [] : ["the page's script does not hold web/decode.js"]);
  await page.addScriptTag({ content: decodeSource });
  const mine = (results[name] = {});

  // PNG (with and without gAMA), GIF and BMP of opaque and transparent pixels: their pixels exactly.
  // The PNGs with an alpha channel are the page's own decoding (see below); those without, a GIF and a BMP, the browser's.
  const op = opaquePixels();
  const solid = { ...op, rgba: op.rgba.map((v, i) => (i % 4 === 3 ? 255 : v)) };
  const gama = [0, 1, 0x86, 0xa0]; // gamma 1.0, which a conversion would apply
  const pictures = {
    "opaque.png": [op, png(op.width, op.height, op.rgba)],
    "gama.png": [op, png(op.width, op.height, op.rgba, { gAMA: gama })],
    "opaque.gif": [op, gif(op.width, op.height, op.rgba)],
    "opaque.bmp": [op, bmp32(op.width, op.height, op.rgba)],
    "rgb.png": [solid, pngOf(op.width, op.height, solid.rgba, { type: 2 })],
    "rgb-gama.png": [solid, pngOf(op.width, op.height, solid.rgba, { type: 2, gama })],
    "grey-gama.png": [{ ...solid, rgba: solid.rgba.map((v, i) => (i % 4 === 3 ? 255 : solid.rgba[i - (i % 4)])) }, null],
  };
  const greyPicture = pictures["grey-gama.png"][0];
  pictures["grey-gama.png"][1] = pngOf(op.width, op.height, greyPicture.rgba, { type: 0, gama });
  let problems = [];
  for (const [f, [picture, bytes]] of Object.entries(pictures)) {
    const got = await decoded(page, f, bytes);
    if (got.error) {
      problems.push(`${f}: ${got.error}`);
      continue;
    }
    let wrong = 0;
    for (let i = 0; i < picture.rgba.length; ++i)
      wrong += picture.rgba[i | 3] === 0 ? i % 4 === 3 && got.rgba[i] !== 0 : got.rgba[i] !== picture.rgba[i];
    if (got.width !== op.width || got.height !== op.height || wrong) problems.push(`${f}: ${got.width} x ${got.height}, ${wrong} values differ`);
    const out = await pictureOp(page, got, { threshold: 100 });
    mine[f] = listingOf(out.out);
    if (picture === op && mine[f] !== mine["opaque.png"]) problems.push(`${f} lists ${mine[f]}, the PNG ${mine["opaque.png"]}`);
  }
  record(`${name}: PNG (RGBA, RGB and grey, with gAMA and without), GIF and BMP of opaque and transparent pixels decode to their pixels and list alike`, problems);

  // The logo: scaled to fit 8 x 4 (each display pixel a 16 x 16 block);
  // turned 90 into 16 rows (8 x 8 blocks); flipped. Through the page's
  // decodePicture and the worker's op, the bytes the rule gives.
  const l = logo();
  const logoPicture = await decoded(page, "logo.png", png(l.width, l.height, l.rgba));
  problems = [];
  const cases = [
    ["fit 4 rows", { fit: true, fitRows: 4 }, { bw: 16, bh: 16 }],
    ["fit 4 rows, threshold 100", { fit: true, fitRows: 4, threshold: 100 }, { bw: 16, bh: 16, threshold: 100 }],
    ["turned 90 into 16 rows", { fit: true, fitRows: 16, rotate: 90 }, { bw: 8, bh: 8, rotate: 90 }],
    ["turned 270 into 16 rows, flipped both ways", { fit: true, fitRows: 16, rotate: 270, flipH: true, flipV: true },
      { bw: 8, bh: 8, rotate: 270, flipH: true, flipV: true }],
    ["fit 4 rows, flipped left to right", { fit: true, fitRows: 4, flipH: true }, { bw: 16, bh: 16, flipH: true }],
    ["fit 8 rows, flipped top to bottom", { fit: true, fitRows: 8, flipV: true }, { bw: 16, bh: 16, flipV: true }, 2],
    ["as drawn, in 32 columns, fit 16 rows", { fit: true, fitRows: 16, placement: "drawn" }, { bw: 4, bh: 4 }],
  ];
  for (const [what, options, rule, pad = 0] of cases) {
    const got = await pictureOp(page, logoPicture, options);
    // Fitted into 8 rows, the 8 x 4 logo sits in rows 2 to 5: the background's rows, clear, around it.
    const want = [...Array(pad).fill(0), ...ruleBytes(l, rule), ...Array(pad).fill(0)];
    mine[`logo ${what}`] = listingOf(got.out);
    if (listingOf(got.out) !== listingOf(want)) problems.push(`${what}: ${listingOf(got.out)}, the rule gives ${listingOf(want)}`);
  }
  const wide = await pictureOp(page, logoPicture, { columnsFrom: 60 });
  const w = wide.picture;
  if (!w.wider || w.columnsFrom !== 60 || w.warnings.length !== 1 || w.warnings[0].kind !== "columns_cut" ||
      w.warnings[0].numbers.join() !== "60,67,128" || w.fitted.width !== 8 || w.fitted.height !== 4)
    problems.push(`the window from column 60: ${JSON.stringify(w)}`);
  mine["logo window 60"] = listingOf(wide.out);
  record(`${name}: a 128 x 64 logo scaled, turned, flipped and windowed gives the rule's bytes`, problems);

  // Through the page's own controls, where the page has them: the logo scaled to fit 4 rows.
  problems = [];
  const logoDir = fs.mkdtempSync(path.join(os.tmpdir(), "bmplist-bytes-")), file = path.join(logoDir, "logo.png");
  fs.writeFileSync(file, png(l.width, l.height, l.rgba));
  await settle(page, async () => (await page.$("#file")).uploadFile(file));
  fs.rmSync(logoDir, { recursive: true, force: true });
  const shown = await settle(page, () => page.evaluate(() => {
    const set = (id, v) => {
      const e = document.getElementById(id);
      if (typeof v === "boolean") e.checked = v;
      else e.value = String(v);
      e.dispatchEvent(new Event("input", { bubbles: true }));
    };
    set("placement-layout", true);
    set("threshold", 128);
    set("fit-rows", 4);
    set("fit", true);
  }));
  if (shown.listing !== listingOf(ruleBytes(l, { bw: 16, bh: 16 })))
    problems.push(`the page lists [${shown.listing}], the rule gives [${listingOf(ruleBytes(l, { bw: 16, bh: 16 }))}]; messages [${shown.messages}]`);
  mine["logo through the page"] = shown.listing;
  record(`${name}: the logo through the page's controls, scaled to fit 4 rows`, problems);

  // A semi-transparent PNG: every alpha, measured against the pixels written.
  const semi = { width: 256, height: 16, rgba: new Uint8Array(4 * 256 * 16) };
  for (let i = 0; i < 256 * 16; ++i) semi.rgba.set([(i * 37) & 255, (i * 91 + 7) & 255, (i * 13 + 3) & 255, i & 255], 4 * i);
  const semiGot = await decoded(page, "semi.png", png(semi.width, semi.height, semi.rgba));
  const flat = (c, a, b) => Math.floor((c * a + b * (255 - a) + 127) / 255);
  let worst = 0, off = 0;
  for (const bg of [0, 255])
    for (let i = 0; i < semi.rgba.length; i += 4)
      for (let k = 0; k < 3; ++k) {
        const d = Math.abs(flat(semiGot.rgba[i + k], semiGot.rgba[i + 3], bg) - flat(semi.rgba[i + k], semi.rgba[i + 3], bg));
        worst = Math.max(worst, d);
        off += d !== 0;
      }
  mine.semi = semiGot.rgba;
  // The same, and more, in each kind of PNG that holds alpha: every filter, Adam7, 16 bits, a palette of 1 to 8 bits.
  problems = [];
  const odd = { width: 37, height: 11, rgba: new Uint8Array(4 * 37 * 11) };
  // Random values, so that every filter meets every case (Paeth's ties among them).
  let x = 2463534242;
  for (let i = 0; i < odd.rgba.length; ++i) odd.rgba[i] = ((x ^= x << 13, x ^= x >>> 17, x ^= x << 5) >>> 0) % (i % 2 ? 256 : 8) * (i % 2 ? 1 : 37);
  const grey = { ...odd, rgba: odd.rgba.map((v, i) => (i % 4 === 3 ? v : odd.rgba[i - (i % 4)])) };
  const few = (n) => ({ ...odd, rgba: odd.rgba.map((v, i) => [[10, 20, 30, 40], [200, 100, 0, 128], [255, 255, 255, 1], [0, 0, 0, 254],
    [9, 99, 199, 0], [50, 60, 70, 255], [1, 2, 3, 77], [4, 5, 6, 177]][Math.floor(i / 4) % n][i % 4]) });
  let firefoxWorst = 0;
  const kinds = [
    ["RGBA, 8 bits, filtered", odd, { type: 6 }], ["RGBA, 16 bits", odd, { type: 6, depth: 16 }],
    ["RGBA, Adam7", odd, { type: 6, interlace: true }], ["grey and alpha, 8 bits", grey, { type: 4 }],
    ["grey and alpha, 16 bits, Adam7", grey, { type: 4, depth: 16, interlace: true }],
    ["a palette of 8 bits", few(8), { type: 3 }], ["a palette of 4 bits, Adam7", few(8), { type: 3, depth: 4, interlace: true }],
    ["a palette of 2 bits", few(4), { type: 3, depth: 2 }], ["a palette of 1 bit", few(2), { type: 3, depth: 1 }],
  ];
  for (const [what, picture, options] of kinds) {
    const bytes = pngOf(picture.width, picture.height, picture.rgba, options);
    const got = await decoded(page, "kind.png", bytes);
    const wrong = got.error ? got.error : got.rgba.reduce((n, v, i) => n + (v !== picture.rgba[i]), 0);
    if (wrong || got.width !== picture.width) problems.push(`${what}: ${wrong} values differ`);
    // The browser's own decoding of the same file, held against the pixels written, flattened onto white:
    // so that the file written here is the PNG it is meant to be.
    const theirs = await page.evaluate(async (bytes) => {
      const image = await createImageBitmap(new Blob([new Uint8Array(bytes)]), { premultiplyAlpha: "none", colorSpaceConversion: "none" });
      const c = new OffscreenCanvas(image.width, image.height), g = c.getContext("2d");
      g.drawImage(image, 0, 0);
      return Array.from(g.getImageData(0, 0, image.width, image.height).data);
    }, [...bytes]);
    let most = 0;
    for (let i = 0; i < theirs.length; i += 4)
      for (let k = 0; k < 3; ++k) most = Math.max(most, Math.abs(flat(theirs[i + k], theirs[i + 3], 255) - flat(picture.rgba[i + k], picture.rgba[i + 3], 255)));
    // Firefox's canvas is not exact on semi-transparent pixels (measured above), nor on 16 bits: held in Chromium only.
    if (name === "chromium" && most > 0) problems.push(`${what}: Chromium's own decoding is ${most} levels off, flattened`);
    firefoxWorst = name === "firefox" ? Math.max(firefoxWorst, most) : firefoxWorst;
    mine[`kind ${what}`] = got.rgba?.join();
  }
  if (name === "firefox") console.log(`     firefox: its own decoding of these PNGs, flattened onto white, is up to ${firefoxWorst} level(s) off`);
  record(`${name}: PNGs of every kind that holds alpha decode to exactly their pixels${name === "chromium" ? ", as Chromium's own decoding has them" : ""}`, problems);
  console.log(`     ${name}: a semi-transparent PNG, flattened onto black and white: ${off} of ${2 * 3 * 256 * 16} channels differ from the pixels written, by at most ${worst} level(s)`);
  record(`${name}: a semi-transparent PNG decodes to exactly its pixels`, worst === 0 ? [] : [`flattened, by up to ${worst} levels`]);

  // Figures: a picture decoded and made one bit, 128 x 64 and 2,000 x 2,000.
  for (const [w, h] of [[128, 64], [2000, 2000]]) {
    const big = { width: w, height: h, rgba: new Uint8Array(4 * w * h) };
    for (let i = 0; i < w * h; ++i) big.rgba.set((i % w >> 4) + (Math.floor(i / w) >> 4) & 1 ? [0, 0, 0, 255] : [255, 255, 255, 255], 4 * i);
    const t = await page.evaluate(async (bytes) => {
      const t0 = performance.now();
      const p = await decodePicture(new File([new Uint8Array(bytes)], "figure.png"));
      const t1 = performance.now();
      const opts = { background: [255, 255, 255], threshold: 128, invert: false, fit: true, fitRows: 16, rotate: 0, flipH: false, flipV: false,
        placement: "layout", columnsFrom: 0 };
      await window.testAsk("picture", { ...opts, rgba: p.rgba.slice(), width: p.width, height: p.height });
      const t2 = performance.now();
      await window.testAsk("picture", { ...opts, threshold: 100, rgba: p.rgba.slice(), width: p.width, height: p.height });
      return [t1 - t0, t2 - t1, performance.now() - t2];
    }, [...png(w, h, big.rgba)]);
    console.log(`     ${name}: ${w} x ${h}: decoded in ${t[0].toFixed(0)} ms; made one bit, scaled to fit, in ${t[1].toFixed(0)} ms, and again at another threshold in ${t[2].toFixed(0)} ms`);
  }

  // A JPEG, written by the first browser's encoder and decoded in each: measured, as JPEG decoders may differ.
  if (!jpeg)
    jpeg = Buffer.from(await page.evaluate(async () => {
      const c = new OffscreenCanvas(64, 64), g = c.getContext("2d");
      for (let y = 0; y < 64; ++y)
        for (let x = 0; x < 64; ++x) {
          g.fillStyle = `rgb(${(x * 4) & 255}, ${(y * 4) & 255}, ${((x ^ y) * 4) & 255})`;
          g.fillRect(x, y, 1, 1);
        }
      return Array.from(new Uint8Array(await (await c.convertToBlob({ type: "image/jpeg", quality: 0.8 })).arrayBuffer()));
    }));
  mine.jpeg = (await decoded(page, "photo.jpg", jpeg)).rgba;
  const jpegBits = await pictureOp(page, { width: 64, height: 64, rgba: mine.jpeg }, { fit: true, fitRows: 8 });
  mine["jpeg listing"] = listingOf(jpegBits.out);
  // The same JPEG marked by Exif as to be turned 90 clockwise to show (Orientation 6): each browser turns it, alike.
  const tiff = Buffer.from([0x4d, 0x4d, 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 6, 0, 0, 0, 0, 0, 0]);
  const exif = Buffer.concat([Buffer.from("Exif\0\0", "latin1"), tiff]);
  const oriented = Buffer.concat([jpeg.subarray(0, 2), Buffer.from([0xff, 0xe1, 0, exif.length + 2]), exif, jpeg.subarray(2)]);
  const turned = await decoded(page, "turned.jpg", oriented);
  const unturned = await decoded(page, "photo.jpg", jpeg);
  // Turned clockwise, the picture's pixel (x, y) is at (63 - y, x): its top left at the top right.
  const same = turned.rgba && unturned.rgba.slice(0, 4).join() === turned.rgba.slice(4 * 63, 4 * 64).join();
  record(`${name}: a JPEG whose Exif says to turn it is turned`, same ? [] : [`${turned.width} x ${turned.height}: ${turned.error ?? "not turned clockwise"}`]);
  mine["jpeg turned"] = turned.rgba?.join();

  // Too large, said with the size, before any decoding; a picture that is no picture, said so.
  problems = [];
  for (const [f, bytes, kind, says] of [
    ["huge.png", bigPng(30000, 30000), "too-large", "huge.png is 30,000 x 30,000 pixels: this page reads pictures of at most 134,217,728 pixels."],
    ["tall.png", bigPng(8, 70000), "too-tall", "tall.png is 70,000 rows high: this page reads pictures of at most 65,535 rows."],
    ["junk.png", Buffer.from("not a picture"), "unreadable", "junk.png is no picture this browser can read (PNG, GIF, JPEG, WebP or BMP)."],
  ]) {
    const got = await decoded(page, f, bytes);
    if (got.kind !== kind || got.error !== says) problems.push(`${f}: ${got.kind}: ${got.error}`);
  }
  record(`${name}: a picture too large or too tall says so with its size; junk is no picture`, problems);

  // Pastes: labels, C's octal; a million lines read in the worker while the page answers.
  problems = [];
  for (const [text, listing, label] of [
    ["smiley: .byte $3c,$42", "$3c,$42", "smiley"],
    ["const uint8_t icon[] = {010, 020, 0377};", "$8,$10,$ff", "icon"],
    ["010, 020", "$a,$14", ""],
  ]) {
    const got = await page.evaluate(async (text) => {
      const r = await window.testAsk("parse", { text });
      return { listing: Array.from(r.bytes, (v) => `$${v.toString(16)}`).join(","), label: r.label, error: r.error };
    }, text);
    if (got.listing !== listing || got.label !== label || got.error) problems.push(`${JSON.stringify(text)}: ${JSON.stringify(got)}`);
  }
  const million = await page.evaluate(async () => {
    const text = "icon:\n" + Array.from({ length: 1000000 }, (_, i) => `  .byte $${(i & 255).toString(16)}`).join("\n");
    let gaps = 0, worst = 0, last = performance.now(), going = true;
    const tick = () => {
      const now = performance.now();
      worst = Math.max(worst, now - last);
      last = now;
      ++gaps;
      if (going) setTimeout(tick, 0);
    };
    setTimeout(tick, 0);
    const start = performance.now();
    const r = await window.testAsk("parse", { text });
    const took = performance.now() - start;
    going = false;
    return { took, worst, gaps, entries: r.bytes.length, label: r.label };
  });
  console.log(`     ${name}: a paste of 1,000,001 lines read in the worker in ${million.took.toFixed(0)} ms; the page's longest wait meanwhile ${million.worst.toFixed(0)} ms (${million.gaps} turns)`);
  if (million.entries !== 1000000 || million.label !== "icon") problems.push(`a million lines: ${JSON.stringify(million)}`);
  record(`${name}: pastes give their labels and C's octal; a million lines are read`, problems);

  // Through the page: a C array pasted, every byte value and an octal one; its
  // line of C, compiled by the C compiler, holds the bytes of NAME.out.
  problems = [];
  const values = [...Array(256).keys(), 8];
  const cPaste = `const uint8_t icon[] = {\n  ${values.slice(0, 256).map((v) => `0x${v.toString(16)}`).join(", ")}, 010\n};`;
  await page.evaluate((t) => { document.getElementById("paste").value = t; }, cPaste);
  await settle(page, () => page.click("#paste-show"));
  const line = await page.evaluate(() => {
    const d = document.getElementById("directive");
    d.value = "c";
    d.dispatchEvent(new Event("input", { bubbles: true }));
    d.dispatchEvent(new Event("change", { bubbles: true }));
    // The line as a user copies it: selected, and copied (the page may put its own text on the clipboard).
    const ready = document.getElementById("ready");
    getSelection().selectAllChildren(ready);
    // Firefox hands a copy event made by a script a clipboard of its own: what the page sets on it is caught here.
    let set = null;
    const setData = DataTransfer.prototype.setData;
    DataTransfer.prototype.setData = function (type, data) {
      if (type === "text/plain") set = data;
      return setData.call(this, type, data);
    };
    ready.dispatchEvent(new ClipboardEvent("copy", { bubbles: true, cancelable: true, clipboardData: new DataTransfer() }));
    DataTransfer.prototype.setData = setData;
    const copied = set ?? getSelection().toString();
    getSelection().removeAllRanges();
    return { ready: copied, label: document.getElementById("label").value };
  });
  const out = await download(page, "download-out");
  if (line.label !== "icon" || !out.equals(Buffer.from(values))) problems.push(`label [${line.label}], icon.out ${out.length} bytes`);
  const cc = spawnSync("sh", ["-c", "command -v cc"], { encoding: "utf8" }).stdout.trim();
  if (cc) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), "bmplist-c-"));
    fs.writeFileSync(path.join(dir, "icon.c"), `#include <stdio.h>\n${line.ready}\nint main(void) { return fwrite(icon, 1, sizeof icon, stdout) != sizeof icon; }\n`);
    const built = spawnSync(cc, ["-std=c99", "-Wall", "-Werror", "-o", path.join(dir, "icon"), path.join(dir, "icon.c")], { encoding: "utf8" });
    const ran = built.status === 0 ? spawnSync(path.join(dir, "icon")) : null;
    if (!ran || ran.status !== 0 || !ran.stdout.equals(out)) problems.push(`the line of C [${line.ready.slice(0, 80)}…]: ${built.stderr || "its bytes differ"}`);
    fs.rmSync(dir, { recursive: true, force: true });
  } else {
    console.log(`skip ${name}: the line of C compiled: no C compiler (cc) here`);
  }
  record(`${name}: a C array pasted, its label and octal through the page; its line of C compiles to NAME.out's bytes`, problems);

  record(`${name}: no error in the page`, errors);
  await browser.close();
}

for (const name of browsers) {
  try {
    await run(name);
  } catch (e) {
    record(`${name}: the run`, [String(e.stack || e)]);
  }
}
if (!(results.chromium && results.firefox))
  console.log("skip the browsers held against each other: that takes both in one run; each was held against the rule's bytes and the pixels written");
if (results.chromium && results.firefox) {
  const problems = [];
  for (const key of Object.keys(results.chromium))
    if (!["semi", "jpeg", "jpeg listing", "jpeg turned"].includes(key) && results.chromium[key] !== results.firefox[key])
      problems.push(`${key}: chromium [${results.chromium[key]}], firefox [${results.firefox[key]}]`);
  const ja = results.chromium.jpeg, jb = results.firefox.jpeg;
  let jDiffer = 0, jMost = 0;
  for (let i = 0; ja && jb && i < ja.length; ++i) if (ja[i] !== jb[i]) ++jDiffer, (jMost = Math.max(jMost, Math.abs(ja[i] - jb[i])));
  console.log(`     a 64 x 64 JPEG: ${jDiffer} of ${ja?.length} values differ between the browsers' decoders, by up to ${jMost}; fitted to 8 x 8, chromium lists ${results.chromium["jpeg listing"]}, firefox ${results.firefox["jpeg listing"]}`);
  const a = results.chromium.semi, b = results.firefox.semi;
  let differ = 0, most = 0;
  for (let i = 0; a && b && i < a.length; ++i) if (a[i] !== b[i]) ++differ, (most = Math.max(most, Math.abs(a[i] - b[i])));
  console.log(`     a semi-transparent PNG's values as decoded: ${differ} of ${a?.length} differ between the browsers (by up to ${most}, most where alpha is small)`);
  record("chromium and firefox give the same bytes for every picture", problems);
}
finish();
