// The page's bytes of a picture, in real browsers (Chromium and Firefox ESR,
// as page.mjs drives them): PNG, GIF and BMP pictures, a PNG with a gAMA
// chunk among them, decoded by the page's decodePicture to exactly their
// pixels; a 128 x 64 logo scaled to fit, turned and flipped by the page's
// worker and core to the same bytes in both browsers, the bytes the rule
// worked out here gives; a semi-transparent PNG measured; pictures too large
// said so with their size; pastes read with their labels and C's octal, a
// million lines of them in the worker while the page keeps answering.
// usage: node bytes.mjs BMPLIST PAGE FIXTURES [BROWSER...]   (chromium firefox when none)
import fs from "node:fs";
import path from "node:path";
import zlib from "node:zlib";
import { bmp32, gif, launch, png, settle } from "./lib.mjs";

const [, pagePath, , ...asked] = process.argv.slice(2);
const browsers = asked.length ? asked : ["chromium", "firefox"];
const decodeSource = fs.readFileSync(new URL("../../web/decode.js", import.meta.url), "utf8");
let passed = 0, failed = 0;

function record(name, problems) {
  if (problems.length === 0) {
    ++passed;
    console.log(`ok   ${name}`);
  } else {
    ++failed;
    console.log(`FAIL ${name}`);
    for (const p of problems) console.log(`       ${p}`);
  }
}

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
// flipped as shown. Returns the row bytes, bit 7 column 0.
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
  return bits.map((row) => row.reduce((b, on, x) => b | (on ? 0x80 >> x : 0), 0));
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
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (buf) => {
    let c = 0xffffffff;
    for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(data.length, 0);
    head.write(type, 4, "latin1");
    const tail = Buffer.alloc(4);
    tail.writeUInt32BE(crc(Buffer.concat([head.subarray(4), data])), 0);
    return Buffer.concat([head, data, tail]);
  };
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

// ---- in the page

// Starts the page's own worker, with the page's own core, and decode.js as
// the page inlines it; returns whether the page ships decode.js as it stands.
async function prepare(page) {
  return page.evaluate(async (decodeSource) => {
    const module = [...document.scripts].find((s) => s.type === "module").textContent;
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
  const op = opaquePixels();
  const pictures = {
    "opaque.png": png(op.width, op.height, op.rgba),
    "gama.png": png(op.width, op.height, op.rgba, { gAMA: [0, 1, 0x86, 0xa0] }), // gamma 1.0, which a conversion would apply
    "opaque.gif": gif(op.width, op.height, op.rgba),
    "opaque.bmp": bmp32(op.width, op.height, op.rgba),
  };
  let problems = [];
  for (const [f, bytes] of Object.entries(pictures)) {
    const got = await decoded(page, f, bytes);
    if (got.error) {
      problems.push(`${f}: ${got.error}`);
      continue;
    }
    let wrong = 0;
    for (let i = 0; i < op.rgba.length; ++i) wrong += op.rgba[i | 3] === 0 ? i % 4 === 3 && got.rgba[i] !== 0 : got.rgba[i] !== op.rgba[i];
    if (got.width !== op.width || got.height !== op.height || wrong) problems.push(`${f}: ${got.width} x ${got.height}, ${wrong} values differ`);
    const out = await pictureOp(page, got, { threshold: 100 });
    mine[f] = listingOf(out.out);
    if (f !== "opaque.png" && mine[f] !== mine["opaque.png"]) problems.push(`${f} lists ${mine[f]}, the PNG ${mine["opaque.png"]}`);
  }
  record(`${name}: PNG, PNG with gAMA, GIF and BMP of opaque and transparent pixels decode to their pixels and list alike`, problems);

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
  const file = path.join(fs.mkdtempSync(path.join(process.env.TMPDIR || "/tmp", "bmplist-bytes-")), "logo.png");
  fs.writeFileSync(file, png(l.width, l.height, l.rgba));
  await settle(page, async () => (await page.$("#file")).uploadFile(file));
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
  console.log(`     ${name}: a semi-transparent PNG, flattened onto black and white: ${off} of ${2 * 3 * 256 * 16} channels differ from the pixels written, by at most ${worst} level(s)`);
  record(`${name}: a semi-transparent PNG's pixels, flattened, are within 1 level of those written`, worst <= 1 ? [] : [`by ${worst} levels`]);

  // Too large, said with the size, before any decoding; a picture that is no picture, said so.
  problems = [];
  for (const [f, bytes, kind, says] of [
    ["huge.png", bigPng(30000, 30000), "too-large", "huge.png is 30,000 x 30,000 pixels: this page reads pictures of at most 268,435,456 pixels."],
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
if (results.chromium && results.firefox) {
  const problems = [];
  for (const key of Object.keys(results.chromium))
    if (key !== "semi" && results.chromium[key] !== results.firefox[key])
      problems.push(`${key}: chromium [${results.chromium[key]}], firefox [${results.firefox[key]}]`);
  const a = results.chromium.semi, b = results.firefox.semi;
  let differ = 0, most = 0;
  for (let i = 0; a && b && i < a.length; ++i) if (a[i] !== b[i]) ++differ, (most = Math.max(most, Math.abs(a[i] - b[i])));
  console.log(`     a semi-transparent PNG's values as decoded: ${differ} of ${a?.length} differ between the browsers (by up to ${most}, most where alpha is small)`);
  record("chromium and firefox give the same bytes for every picture", problems);
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
