// What the page's tests and benchmark share: PNGs written here, the browsers
// launched, and waiting for the page as a user would, on what it shows.
import { execFileSync } from "node:child_process";
import zlib from "node:zlib";
import puppeteer from "puppeteer-core";

// The verdicts of a test script's cases: record(name, problems) passes a case
// without problems and fails one with them, printing each; each(browsers,
// ...runs) runs each run(name) in turn for each browser, a run that throws (a
// wait that timed out) failing as that browser's "the run" while the others go
// on; finish() prints the closing "N passed, N failed" line and exits 1 where a case failed.
export function verdicts() {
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
  return {
    record,
    async each(browsers, ...runs) {
      for (const name of browsers)
        for (const run of runs)
          try {
            await run(name);
          } catch (e) {
            record(`${name}: the run`, [String(e.stack || e)]);
          }
    },
    finish() {
      console.log(`${passed} passed, ${failed} failed`);
      process.exit(failed === 0 ? 0 : 1);
    },
  };
}

// CRC-32 as PNG takes it, by table (zlib.crc32 is newer than Debian's node).
const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(buf) {
  let c = 0xffffffff;
  for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

// Each document the page opens starts from an empty storage: the page stores its
// project as it goes, so a clear made before a navigation would be written over.
export const freshDocuments = (page) => page.evaluateOnNewDocument(() => { if (location.protocol === "file:") localStorage.clear(); });

// A PNG chunk: its length, type, data and CRC.
export function pngChunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, "latin1");
  const tail = Buffer.alloc(4);
  tail.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, tail]);
}

// A PNG of width x height RGBA pixels, written with node's zlib; chunks
// ({type: data}, such as gAMA) go before the pixels.
export function png(width, height, rgba, chunks = {}) {
  const chunk = pngChunk;
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr.set([8, 6, 0, 0, 0], 8);
  const raw = Buffer.alloc(height * (1 + 4 * width));
  for (let y = 0; y < height; ++y) Buffer.from(rgba.subarray(4 * width * y, 4 * width * (y + 1))).copy(raw, y * (1 + 4 * width) + 1);
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk("IHDR", ihdr),
    ...Object.entries(chunks).map(([type, data]) => chunk(type, Buffer.from(data))),
    chunk("IDAT", zlib.deflateSync(raw)), chunk("IEND", Buffer.alloc(0))]);
}

// A PNG of one bit a pixel, grey, all white: valid, and small for its size.
export function bigPng(width, height) {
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
export function pngOf(width, height, rgba, { type, depth = 8, interlace = false, gama }) {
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
export function replaceChunks(png, chunks) {
  const parts = [png.subarray(0, 8)];
  for (let at = 8; at < png.length;) {
    const length = png.readUInt32BE(at), type = png.toString("latin1", at + 4, at + 8);
    parts.push(pngChunk(type, chunks[type] ?? png.subarray(at + 8, at + 8 + length)));
    at += 12 + length;
  }
  return Buffer.concat(parts);
}

// The distinct colours of width x height RGBA pixels, alpha 0 as one (index 0 where
// there is one, the GIF's transparent colour), at most 256; and each pixel's index.
function palette(width, height, rgba) {
  const colours = new Map();
  const transparent = rgba.some((v, i) => i % 4 === 3 && v === 0);
  if (transparent) colours.set(-1, 0);
  const index = new Uint8Array(width * height);
  for (let i = 0; i < width * height; ++i) {
    const key = rgba[4 * i + 3] === 0 ? -1 : rgba[4 * i] << 16 | rgba[4 * i + 1] << 8 | rgba[4 * i + 2];
    if (!colours.has(key)) colours.set(key, colours.size);
    index[i] = colours.get(key);
  }
  if (colours.size > 256) throw new RangeError("more than 256 colours");
  return { colours: [...colours.keys()], index, transparent };
}

// A GIF of width x height RGBA pixels, each opaque or fully transparent, of
// at most 256 colours: its codes 9 bits each, a clear code every 128, well before the codes would need 10.
export function gif(width, height, rgba) {
  const { colours, index, transparent } = palette(width, height, rgba);
  const table = Buffer.alloc(3 * 256);
  colours.forEach((c, i) => c >= 0 && table.set([c >> 16, (c >> 8) & 255, c & 255], 3 * i));
  const codes = [];
  index.forEach((v, i) => {
    if (i % 128 === 0) codes.push(256);
    codes.push(v);
  });
  codes.push(257);
  const packed = Buffer.alloc(Math.ceil((codes.length * 9) / 8));
  codes.forEach((c, i) => {
    for (let b = 0; b < 9; ++b) if (c >> b & 1) packed[(9 * i + b) >> 3] |= 1 << ((9 * i + b) & 7);
  });
  const blocks = [];
  for (let at = 0; at < packed.length; at += 255) {
    const part = packed.subarray(at, at + 255);
    blocks.push(Buffer.from([part.length]), part);
  }
  const screen = Buffer.alloc(7);
  screen.writeUInt16LE(width, 0);
  screen.writeUInt16LE(height, 2);
  screen[4] = 0xf7; // a global table of 256 colours
  const control = Buffer.from([0x21, 0xf9, 4, transparent ? 1 : 0, 0, 0, 0, 0]);
  const descriptor = Buffer.alloc(10);
  descriptor[0] = 0x2c;
  descriptor.writeUInt16LE(width, 5);
  descriptor.writeUInt16LE(height, 7);
  return Buffer.concat([Buffer.from("GIF89a", "latin1"), screen, table, control, descriptor, Buffer.from([8]), ...blocks,
    Buffer.from([0, 0x3b])]);
}

// A 32-bit BMP of width x height RGBA pixels (a BITMAPV4 header, alpha in its
// own mask), bottom-up.
export function bmp32(width, height, rgba) {
  const h = Buffer.alloc(14 + 108);
  h.write("BM", 0, "latin1");
  h.writeUInt32LE(h.length + 4 * width * height, 2);
  h.writeUInt32LE(h.length, 10);
  h.writeUInt32LE(108, 14);
  h.writeInt32LE(width, 18);
  h.writeInt32LE(height, 22);
  h.writeUInt16LE(1, 26);
  h.writeUInt16LE(32, 28);
  h.writeUInt32LE(3, 30); // bit fields
  h.writeUInt32LE(4 * width * height, 34);
  [0x00ff0000, 0x0000ff00, 0x000000ff, 0xff000000].forEach((m, i) => h.writeUInt32LE(m >>> 0, 54 + 4 * i));
  h.write("BGRs", 70, "latin1"); // LCS_sRGB
  const pixels = Buffer.alloc(4 * width * height);
  for (let y = 0; y < height; ++y)
    for (let x = 0; x < width; ++x) {
      const s = 4 * (width * y + x), d = 4 * (width * (height - 1 - y) + x);
      pixels.set([rgba[s + 2], rgba[s + 1], rgba[s], rgba[s + 3]], d);
    }
  return Buffer.concat([h, pixels]);
}

// A PNG of the rows given as strings, "#" dark and anything else white.
export function drawnPng(lines) {
  const width = lines[0].length;
  const rgba = new Uint8Array(4 * width * lines.length).fill(255);
  lines.forEach((line, y) => {
    for (let x = 0; x < width; ++x) if (line[x] === "#") rgba.set([0, 0, 0, 255], 4 * (width * y + x));
  });
  return png(width, lines.length, rgba);
}

export function launch(name) {
  const root = process.getuid?.() === 0;
  if (name === "firefox")
    return puppeteer.launch({ browser: "firefox", executablePath: "/usr/bin/firefox-esr", headless: true });
  const chromium = execFileSync("sh", ["-c", "command -v chromium"], { encoding: "utf8" }).trim();
  return puppeteer.launch({
    executablePath: chromium,
    headless: true,
    args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
      "--disable-component-update", "--disable-sync", ...(root ? ["--no-sandbox"] : [])],
  });
}

// Runs act(page), then waits until the page has a new result ("..., listed.")
// or shows a message; returns what it shows.
export async function settle(page, act) {
  // A placeholder of one line, so that the layout stays where it is.
  await page.evaluate(() => { document.getElementById("status").textContent = "…"; });
  await act();
  await page.waitForFunction(() => /listed\.$/.test(document.getElementById("status").textContent) ||
    [...document.querySelectorAll(".message")].some((m) => !m.hidden), { timeout: 120000 });
  return shows(page);
}

// Sets the controls given ({id: value}, checkboxes and radios true or false) as a user would, one input event each,
// in order, and waits as wait (settle's form) does.
export const setControls = (page, controls, wait = settle) => wait(page, () => page.evaluate((controls) => {
  for (const [id, value] of Object.entries(controls)) {
    const e = document.getElementById(id);
    if (typeof value === "boolean") e.checked = value;
    else e.value = String(value);
    e.dispatchEvent(new Event("input"));
  }
}, controls));

export const shows = (page) => page.evaluate(() => {
  const $ = (id) => document.getElementById(id);
  return {
    result: !$("result").hidden,
    listing: $("listing").textContent.replaceAll("\u200b", ""), // the page's break opportunities after commas
    warnings: $("warnings").textContent,
    messages: [...document.querySelectorAll(".message")].filter((m) => !m.hidden).map((m) => `${m.closest("section").id}: ${m.textContent}`),
    status: $("status").textContent,
  };
});

export const upload = (page, file) => settle(page, async () => (await page.$("#file")).uploadFile(file));

export const download = async (page, id) => Buffer.from(await page.evaluate(async (id) =>
  Array.from(new Uint8Array(await (await fetch(document.getElementById(id).href)).arrayBuffer())), id));

// The 62-byte header of a one-bit BMP, 32 pixels wide and rows high, bottom-up, colour 1 white.
export function bmpHeader(rows) {
  const h = Buffer.alloc(62);
  h.write("BM", 0, "latin1");
  h.writeUInt32LE(62 + 4 * rows, 2);
  h.writeUInt32LE(62, 10);
  h.writeUInt32LE(40, 14);
  h.writeInt32LE(32, 18);
  h.writeInt32LE(rows, 22);
  h.writeUInt16LE(1, 26);
  h.writeUInt16LE(1, 28);
  h.writeUInt32LE(0xffffff, 58);
  return h;
}
