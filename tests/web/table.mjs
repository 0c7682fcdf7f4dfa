// One table of pictures and controls, every door held to the same bytes: the
// command run natively with the command line the page shows for the row,
// and the page in each browser, its controls set as a user sets them. A row
// either gives bytes (the same NAME.out and warning lines from both) or is
// refused (the same "bmplist: NAME: cannot read the picture: REASON" from
// both). The damaged PNGs are rows too, a zlib bomb among them, which must be
// refused at once.
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import zlib from "node:zlib";
import { bigPng, bmp32, download, gif, png, pngChunk, pngOf, replaceChunks, setControls, settle, shows } from "./lib.mjs";

// A 128 x 64 logo, white with black: thin lines, solid shapes, a checkerboard
// whose 16 x 16 squares are exactly half black (grey 127.5, set at threshold
// 128), and a transparent corner whose hidden colour is black.
export function logo() {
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

// Values from a seed, the same every run.
function noise(n, seed, levels = 256) {
  let x = seed >>> 0 || 1;
  return Uint8Array.from({ length: n }, () => ((x ^= x << 13, x ^= x >>> 17, x ^= x << 5) >>> 0) % levels * Math.floor(256 / levels));
}

// A picture of width x height with every alpha and colour.
function semi(width, height) {
  const rgba = new Uint8Array(4 * width * height);
  for (let i = 0; i < width * height; ++i) rgba.set([(i * 37) & 255, (i * 91 + 7) & 255, (i * 13 + 3) & 255, i & 255], 4 * i);
  return { width, height, rgba };
}

// A TGA of RGBA pixels, top row first: 32 bits uncompressed (type 2), or 24
// bits run-length encoded (type 10), each run as long as its pixel repeats.
function tga(width, height, rgba, runs = false) {
  const h = Buffer.alloc(18);
  h[2] = runs ? 10 : 2;
  h.writeUInt16LE(width, 12);
  h.writeUInt16LE(height, 14);
  h[16] = runs ? 24 : 32;
  h[17] = 0x20 | (runs ? 0 : 8); // top row first; 8 bits of alpha
  const px = (i) => (runs ? [rgba[4 * i + 2], rgba[4 * i + 1], rgba[4 * i]] : [rgba[4 * i + 2], rgba[4 * i + 1], rgba[4 * i], rgba[4 * i + 3]]);
  const body = [];
  if (!runs) for (let i = 0; i < width * height; ++i) body.push(...px(i));
  else
    for (let i = 0; i < width * height;) {
      let k = 1;
      while (k < 128 && i + k < width * height && px(i + k).join() === px(i).join()) ++k;
      if (k > 1) body.push(0x80 | (k - 1), ...px(i));
      else body.push(0, ...px(i));
      i += k;
    }
  return Buffer.concat([h, Buffer.from(body)]);
}

// Binary PBM (1 dark), PGM and PPM of a picture's greys or colours.
function pnm(kind, width, height, rgba, maxval = 255) {
  const head = Buffer.from(`P${kind}\n# made by the test\n${width} ${height}\n${kind === 4 ? "" : `${maxval}\n`}`, "latin1");
  const body = [];
  if (kind === 4)
    for (let y = 0; y < height; ++y)
      for (let x = 0; x < width; x += 8) {
        let b = 0;
        for (let k = 0; k < 8 && x + k < width; ++k) if (rgba[4 * (width * y + x + k)] < 128) b |= 0x80 >> k;
        body.push(b);
      }
  else
    for (let i = 0; i < width * height; ++i)
      for (const c of kind === 6 ? [0, 1, 2] : [0]) {
        const v = Math.round((rgba[4 * i + c] * maxval) / 255);
        if (maxval > 255) body.push(v >> 8, v & 255);
        else body.push(v);
      }
  return Buffer.concat([head, Buffer.from(body)]);
}

// The chunks of a PNG: [{type, data}].
function chunksOf(bytes) {
  const out = [];
  for (let at = 8; at < bytes.length;) {
    const length = bytes.readUInt32BE(at);
    out.push({ type: bytes.toString("latin1", at + 4, at + 8), data: bytes.subarray(at + 8, at + 8 + length) });
    at += 12 + length;
  }
  return out;
}
const pngFrom = (chunks) => Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), ...chunks.map((c) => pngChunk(c.type, c.data))]);

// The damaged PNGs, each from a good one.
function damaged() {
  const good = png(8, 8, noise(4 * 64, 7));
  const idat = chunksOf(good).find((c) => c.type === "IDAT").data;
  // The zlib checksum is the stream's last 4 bytes.
  const adler = Buffer.from(idat);
  adler[adler.length - 1] ^= 1;
  const crc = Buffer.from(good);
  crc[crc.length - 12 - 1] ^= 1; // the last byte of IDAT's CRC, before the 12 bytes of IEND
  // A 128-byte file whose header claims 16,384 x 8,192 pixels (134,217,728, the most a picture may have).
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(16384, 0);
  ihdr.writeUInt32BE(8192, 4);
  ihdr.set([8, 6, 0, 0, 0], 8);
  const claimsHead = pngFrom([{ type: "IHDR", data: ihdr }]);
  const filler = 128 - claimsHead.length - 12 - 12;
  const claims = pngFrom([{ type: "IHDR", data: ihdr }, { type: "IDAT", data: Buffer.alloc(filler) }, { type: "IEND", data: Buffer.alloc(0) }]);
  // 1 x 1 RGBA (5 bytes of data) whose IDAT inflates to 64 MiB.
  const bomb = replaceChunks(png(1, 1, new Uint8Array(4)), { IDAT: zlib.deflateSync(Buffer.alloc(64 * 1024 * 1024), { level: 9 }) });
  // Palette of 2 entries, and 8-bit indices up to 5: the last entry's colour, as the command pads its palettes.
  const index = Uint8Array.from({ length: 64 }, (_, i) => [0, 1, 5, 3][i % 4]);
  const raw = Buffer.alloc(8 * 9);
  for (let y = 0; y < 8; ++y) raw.set(index.subarray(8 * y, 8 * y + 8), 9 * y + 1);
  const pal = Buffer.alloc(13);
  pal.writeUInt32BE(8, 0);
  pal.writeUInt32BE(8, 4);
  pal.set([8, 3, 0, 0, 0], 8);
  const past = pngFrom([{ type: "IHDR", data: pal }, { type: "PLTE", data: Buffer.from([255, 255, 255, 0, 0, 0]) },
    { type: "IDAT", data: zlib.deflateSync(raw) }, { type: "IEND", data: Buffer.alloc(0) }]);
  return {
    cutPixels: replaceChunks(good, { IDAT: idat.subarray(0, idat.length - 40) }),
    cutFile: good.subarray(0, good.length - 40),
    claims,
    adler: replaceChunks(good, { IDAT: adler }),
    crc,
    noIend: good.subarray(0, good.length - 12),
    bomb,
    past,
  };
}

// The rows: [name, bytes, controls (as setControls takes them, in order), the
// command line the page must show (or, for a refused row, the one the
// command is run with), and the reason of a refused row, or null].
export function table({ jpeg = null } = {}) {
  const l = logo();
  const logoPng = png(l.width, l.height, l.rgba);
  const op = { width: 16, height: 16, rgba: new Uint8Array(4 * 256) };
  const colours = [[0, 0, 0], [255, 255, 255], [200, 30, 90], [12, 240, 128], [127, 128, 129], [1, 2, 3]];
  for (let i = 0; i < 256; ++i) op.rgba.set(i % 7 === 3 ? [0, 0, 0, 0] : [...colours[(i * 5 + (i >> 4)) % colours.length], 255], 4 * i);
  const s = semi(256, 16);
  const odd = { width: 37, height: 11, rgba: noise(4 * 37 * 11, 2463534242) };
  const few = { ...odd, rgba: odd.rgba.map((v, i) => [[10, 20, 30, 40], [200, 100, 0, 128], [255, 255, 255, 1], [0, 0, 0, 254]][Math.floor(i / 4) % 4][i % 4]) };
  const grey = { ...odd, rgba: odd.rgba.map((v, i) => (i % 4 === 3 ? v : odd.rgba[i - (i % 4)])) };
  const d = damaged();
  const refused = (why) => why;
  const rows = [
    ["logo.png", logoPng, {}, "bmplist logo.png"],
    ["logo.png", logoPng, { "fit-rows": 4, fit: true }, "bmplist --fit 4 logo.png"],
    ["logo.png", logoPng, { "fit-rows": 16, fit: true, rotate: 90 }, "bmplist --fit 16 --rotate 90 logo.png"],
    ["logo.png", logoPng, { "fit-rows": 16, fit: true, rotate: 270, "flip-h": true, "flip-v": true }, "bmplist --fit 16 --rotate 270 --flip-h --flip-v logo.png"],
    ["logo.png", logoPng, { "fit-rows": 8, fit: true, "flip-v": true }, "bmplist --fit 8 --flip-v logo.png"],
    ["logo.png", logoPng, { "columns-from": 60 }, "bmplist --columns-from 60 logo.png"],
    ["logo.png", logoPng, { rotate: 90, "flip-h": true, "columns-from": 20 }, "bmplist --rotate 90 --flip-h --columns-from 20 logo.png"],
    ["logo.png", logoPng, { "placement-drawn": true, "fit-rows": 16, fit: true }, "bmplist --fit 16 --placement drawn logo.png"],
    ["logo.png", logoPng, { threshold: 100, invert: true, background: "#000000" }, "bmplist --threshold 100 --invert --background 000000 logo.png"],
    ["my logo's.png", logoPng, { "fit-rows": 4, fit: true }, "bmplist --fit 4 'my logo'\\''s.png'"],
    ["opaque.gif", gif(op.width, op.height, op.rgba), { threshold: 100 }, "bmplist --threshold 100 opaque.gif"],
    ["opaque.bmp", bmp32(op.width, op.height, op.rgba), { threshold: 100, "placement-drawn": true }, "bmplist --as-picture --threshold 100 --placement drawn opaque.bmp"],
    ["semi.png", png(s.width, s.height, s.rgba), { background: "#336699", "fit-rows": 2, fit: true }, "bmplist --background 336699 --fit 2 semi.png"],
    ["semi.png", png(s.width, s.height, s.rgba), { background: "#000000", "placement-drawn": true, "columns-from": 100 }, "bmplist --background 000000 --columns-from 100 --placement drawn semi.png"],
    ["rgba16-adam7.png", pngOf(odd.width, odd.height, odd.rgba, { type: 6, depth: 16, interlace: true }), { threshold: 160, "fit-rows": 3, fit: true }, "bmplist --threshold 160 --fit 3 rgba16-adam7.png"],
    ["grey-alpha16.png", pngOf(grey.width, grey.height, grey.rgba, { type: 4, depth: 16 }), { "placement-drawn": true, threshold: 90 }, "bmplist --threshold 90 --placement drawn grey-alpha16.png"],
    ["palette2.png", pngOf(few.width, few.height, few.rgba, { type: 3, depth: 2, interlace: true }), { "fit-rows": 5, fit: true, invert: true }, "bmplist --invert --fit 5 palette2.png"],
    ["past.png", d.past, {}, "bmplist past.png"],
    ["rgba.tga", tga(op.width, op.height, op.rgba), { "fit-rows": 8, fit: true }, "bmplist --fit 8 rgba.tga"],
    ["runs.tga", tga(l.width, l.height, l.rgba, true), { "fit-rows": 4, fit: true, "flip-h": true }, "bmplist --fit 4 --flip-h runs.tga"],
    ["logo.pbm", pnm(4, l.width, l.height, l.rgba), { "fit-rows": 4, fit: true }, "bmplist --fit 4 logo.pbm"],
    ["deep.pgm", pnm(5, odd.width, odd.height, odd.rgba, 1000), { "placement-drawn": true }, "bmplist --placement drawn deep.pgm"],
    ["colour.ppm", pnm(6, op.width, op.height, op.rgba), { threshold: 200, rotate: 180 }, "bmplist --threshold 200 --rotate 180 colour.ppm"],
    ["cut-pixels.png", d.cutPixels, {}, "bmplist cut-pixels.png", refused("its pixel data are cut short")],
    ["cut-file.png", d.cutFile, {}, "bmplist cut-file.png", refused("it is cut short")],
    ["claims.png", d.claims, {}, "bmplist claims.png", refused("its data cannot fill its 16384 x 8192 pixels")],
    ["adler.png", d.adler, {}, "bmplist adler.png", refused("its zlib checksum is wrong")],
    ["crc.png", d.crc, {}, "bmplist crc.png", refused("its IDAT chunk's CRC is wrong")],
    ["no-iend.png", d.noIend, {}, "bmplist no-iend.png", refused("it has no IEND chunk")],
    ["bomb.png", d.bomb, {}, "bmplist bomb.png", refused("its pixel data are longer than its size")],
    ["huge.png", bigPng(30000, 30000), {}, "bmplist huge.png", refused("30000 x 30000 pixels, more than the 134,217,728 a picture may have")],
    ["tall.png", bigPng(8, 70000), {}, "bmplist tall.png", refused("8 x 70000 pixels: 70,000 rows, more than the 65,535 a picture may have")],
    ["wide.png", bigPng(70000, 8), { rotate: 90 }, "bmplist --rotate 90 wide.png", refused("70000 x 8 pixels: 70,000 rows once turned, more than the 65,535 a picture may have")],
    ["junk.png", Buffer.from("not a picture"), {}, "bmplist junk.png", refused("not a PNG, GIF, JPEG, BMP, TGA, PBM, PGM or PPM file")],
  ];
  if (jpeg) rows.push(["photo.jpg", jpeg, { "fit-rows": 8, fit: true }, "bmplist --fit 8 photo.jpg"],
    ["photo.jpg", jpeg, { threshold: 90, "placement-drawn": true, rotate: 90 }, "bmplist --threshold 90 --rotate 90 --placement drawn photo.jpg"]);
  return rows.map(([name, bytes, controls, line, refusal = null]) => ({ name, bytes, controls, line, refusal }));
}

// The words of a line as a POSIX shell splits it: plain, '...' and $'...' (with \xHH, \\ and \').
export function shellWords(line) {
  const words = [];
  let word = null;
  for (let i = 0; i < line.length;) {
    const c = line[i];
    if (c === " ") {
      if (word !== null) words.push(word);
      word = null;
      ++i;
    } else if (c === "'") {
      const end = line.indexOf("'", i + 1);
      word = (word ?? "") + line.slice(i + 1, end);
      i = end + 1;
    } else if (c === "\\") {
      word = (word ?? "") + line[i + 1];
      i += 2;
    } else if (c === "$" && line[i + 1] === "'") {
      let w = "";
      for (i += 2; line[i] !== "'"; ++i)
        if (line[i] === "\\") w += line[i + 1] === "x" ? String.fromCharCode(parseInt(line.slice(i + 2, (i += 3) + 1), 16)) : line[++i];
        else w += line[i];
      word = (word ?? "") + w;
      ++i;
    } else {
      word = (word ?? "") + c;
      ++i;
    }
  }
  if (word !== null) words.push(word);
  return words;
}

// The command run by line in a directory of its own holding the row's file,
// natively or under the emulator's words (Wine): {status, stderr, out}.
export function runCommand(bmplist, dir, row, line, emulator = []) {
  const here = fs.mkdtempSync(path.join(dir, "row-"));
  fs.writeFileSync(path.join(here, row.name), row.bytes);
  const [, ...args] = shellWords(line);
  const started = performance.now();
  const r = emulator.length ? spawnSync(emulator[0], [...emulator.slice(1), bmplist, ...args], { cwd: here, encoding: "latin1" })
    : spawnSync(bmplist, args, { cwd: here, encoding: "latin1" });
  const took = performance.now() - started;
  const outName = path.join(here, row.name.replace(/\.[^.]*$/, ".out"));
  const out = fs.existsSync(outName) ? fs.readFileSync(outName) : null;
  fs.rmSync(here, { recursive: true, force: true });
  return { status: r.status, stderr: r.stderr, out, took };
}


// The row through the page, freshly loaded from url: the file opened (a .bmp
// then taken as a picture), the controls set. Returns {line (the command
// line shown, or null), out (NAME.out, or null), warnings (lines), message
// (the one message shown, or null), took (ms to the first answer)}.
export async function runInPage(page, url, dir, row) {
  // Each row from a fresh page: the row before's picture and its controls, kept in the storage, would come back with it.
  await page.goto(url);
  await page.evaluate(() => localStorage.clear());
  await page.goto(url);
  await page.waitForFunction(() => document.body.dataset.ready === "loaded");
  const file = path.join(fs.mkdtempSync(path.join(dir, "page-")), row.name);
  fs.writeFileSync(file, row.bytes);
  const started = performance.now();
  let got = await settle(page, async () => (await page.$("#file")).uploadFile(file));
  const took = performance.now() - started;
  if (/\.bmp$/.test(row.name) && !got.messages.length) got = await settle(page, () => page.click("#as-picture"));
  if (!got.messages.length && Object.keys(row.controls).length) got = await setControls(page, row.controls);
  fs.rmSync(path.dirname(file), { recursive: true, force: true });
  const message = got.messages.length ? got.messages.map((m) => m.replace(/^[^:]*: /, "")).join(" | ") : null;
  const line = await page.evaluate(() => (document.getElementById("command").hidden ? null : document.getElementById("command-line").textContent));
  return {
    line: message ? null : line,
    out: message ? null : await download(page, "download-out"),
    warnings: got.warnings.split("\n").filter((w) => w.includes(": warning: ")),
    message,
    took,
  };
}

// Holds the page's answer for row (from runInPage) against the command's,
// run with the line the page shows (or the row's, where it is refused);
// returns the problems, and the command's answer.
export function compare(bmplist, dir, row, page) {
  const problems = [];
  const line = page.line ?? row.line;
  const command = runCommand(bmplist, dir, row, line);
  const said = command.stderr.split("\n").filter(Boolean);
  if (row.refusal) {
    const want = `bmplist: ${row.name}: cannot read the picture: ${row.refusal}`;
    if (page.message !== want) problems.push(`the page says [${page.message}], not [${want}]`);
    if (said.join("\n") !== want || command.status !== 1) problems.push(`the command (${line}) says [${said.join(" | ")}] (status ${command.status}), not [${want}]`);
    return { problems, command };
  }
  if (page.message) problems.push(`the page says [${page.message}]`);
  if (page.line !== row.line) problems.push(`the page shows [${page.line}], not [${row.line}]`);
  if (command.status !== 0 && !/warning/.test(command.stderr)) problems.push(`the command (${line}): status ${command.status}: ${said.join(" | ")}`);
  if (!command.out || !page.out || !page.out.equals(command.out))
    problems.push(`NAME.out: the page [${page.out?.toString("hex")}], the command [${command.out?.toString("hex")}]`);
  const commandWarnings = said.filter((w) => w.includes(": warning: "));
  if (page.warnings.join("\n") !== commandWarnings.join("\n"))
    problems.push(`warnings: the page [${page.warnings.join(" | ")}], the command [${commandWarnings.join(" | ")}]`);
  return { problems, command };
}
