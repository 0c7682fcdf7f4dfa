// The page bmplist.html in real browsers (the system's Chromium and Firefox
// ESR, driven by puppeteer-core, which downloads none), opened from file://,
// held against the command: the same listing and warnings for every fixture
// and for random bitmaps, pictures made one bit, a drawing, a pasted listing,
// the display's pixels, no request leaving the page and no console error.
// usage: node page.mjs BMPLIST PAGE FIXTURES [BROWSER...]   (chromium firefox when none)
import { execFileSync, spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import zlib from "node:zlib";
import puppeteer from "puppeteer-core";

const [given, pagePath, fixtures, ...asked] = process.argv.slice(2);
const bmplist = path.resolve(given);
const browsers = asked.length ? asked : ["chromium", "firefox"];
const work = fs.mkdtempSync(path.join(os.tmpdir(), "bmplist-page-"));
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

// What the command makes of bitmap, run as "bmplist --strict" on display.bmp in a fresh directory.
function command(bitmap) {
  const dir = fs.mkdtempSync(path.join(work, "run-"));
  fs.writeFileSync(path.join(dir, "display.bmp"), bitmap);
  const r = spawnSync(bmplist, ["--strict"], { cwd: dir, encoding: "latin1" });
  return {
    status: r.status,
    stderr: r.stderr,
    out: fs.readFileSync(path.join(dir, "display.out")),
    txt: fs.readFileSync(path.join(dir, "display.txt"), "latin1"),
  };
}

// A PNG of width x height RGBA pixels, written with node's zlib.
function png(width, height, rgba) {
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
  ihdr.set([8, 6, 0, 0, 0], 8);
  const raw = Buffer.alloc(height * (1 + 4 * width));
  for (let y = 0; y < height; ++y) Buffer.from(rgba.subarray(4 * width * y, 4 * width * (y + 1))).copy(raw, y * (1 + 4 * width) + 1);
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk("IHDR", ihdr),
    chunk("IDAT", zlib.deflateSync(raw)), chunk("IEND", Buffer.alloc(0))]);
}

// An 8-column arrow (18 3c 7e 18 18 18) drawn dark on a transparent
// background, with anti-aliased edges: a grey of 64 beside each drawn pixel's
// end (to be set) and a faint grey of 192 at alpha 128 around it (to be clear).
function arrowPng() {
  const lines = ["...##...", "..####..", ".######.", "...##...", "...##...", "...##..."];
  const rgba = new Uint8Array(8 * lines.length * 4);
  lines.forEach((line, y) => {
    for (let x = 0; x < 8; ++x) {
      const i = 4 * (8 * y + x);
      const near = line[x - 1] === "#" || line[x + 1] === "#";
      if (line[x] === "#") rgba.set(near && line[x - 1] === "#" && line[x + 1] === "#" ? [0, 0, 0, 255] : [64, 64, 64, 255], i);
      else if (near) rgba.set([192, 192, 192, 128], i);
    }
  });
  return png(8, lines.length, rgba);
}

function randomBitmap(seed) {
  let x = seed * 2654435761 >>> 0 || 1;
  const next = () => ((x ^= x << 13, x ^= x >>> 17, x ^= x << 5) >>> 0);
  const size = next() % 600;
  const bytes = Buffer.alloc(size);
  for (let i = 0; i < size; ++i) bytes[i] = next() & 0xff;
  // Half of them with a fitting header, so that the picture warnings show too.
  if (seed % 2 === 0 && size >= 66) {
    const rows = Math.floor((size - 62) / 4);
    bytes.set([0x42, 0x4d], 0);
    bytes.writeUInt32LE(size, 2);
    bytes.writeUInt32LE(62, 10);
    bytes.writeUInt32LE(40, 14);
    bytes.writeInt32LE(32, 18);
    bytes.writeInt32LE(rows, 22);
    bytes.writeUInt16LE(1, 26);
    bytes.writeUInt16LE(1, 28);
    bytes.writeUInt32LE(0, 30);
  }
  return bytes;
}

function launch(name) {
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

const updates = (page) => page.evaluate(() => Number(document.body.dataset.updates || 0));
async function settled(page, before) {
  await page.waitForFunction((n) => Number(document.body.dataset.updates || 0) > n, { timeout: 60000 }, before);
}
async function upload(page, file) {
  const before = await updates(page);
  const input = await page.$("#file");
  await input.uploadFile(file);
  await settled(page, before);
}
const pageText = (page) => page.evaluate(() => ({
  listing: document.getElementById("listing").textContent,
  warnings: document.getElementById("warnings").textContent,
  message: document.getElementById("message").hidden ? "" : document.getElementById("message").textContent,
}));
const download = async (page, id) => Buffer.from(await page.evaluate(async (id) =>
  Array.from(new Uint8Array(await (await fetch(document.getElementById(id).href)).arrayBuffer())), id));
async function act(page, fn, ...args) {
  const before = await updates(page);
  await page.evaluate(fn, ...args);
  await settled(page, before);
}

async function run(name) {
  const browser = await launch(name);
  const page = await browser.newPage();
  const leaks = [], errors = [];
  page.on("request", (r) => { if (!/^(file|data|blob):/.test(r.url())) leaks.push(r.url()); });
  page.on("console", (m) => { if (m.type() === "error") errors.push(m.text()); });
  page.on("pageerror", (e) => errors.push(String(e)));
  await page.goto(`file://${path.resolve(pagePath)}`);

  // Every fixture and 50 random bitmaps: the page's listing and warnings are the command's.
  const files = fs.readdirSync(fixtures).filter((f) => f.endsWith(".bmp")).map((f) => path.join(fixtures, f));
  for (let seed = 1; seed <= 50; ++seed) {
    const f = path.join(work, `random-${seed}.bmp`);
    fs.writeFileSync(f, randomBitmap(seed));
    files.push(f);
  }
  const mismatched = [];
  for (const f of files) {
    await upload(page, f);
    const got = await pageText(page);
    const want = command(fs.readFileSync(f));
    if (got.listing !== want.txt.replace(/\r\n$/, "") || got.warnings !== want.stderr ||
        !(await download(page, "download-out")).equals(want.out) || (await download(page, "download-txt")).toString("latin1") !== want.txt)
      mismatched.push(`${path.basename(f)}: listing [${got.listing.slice(0, 40)}] warnings [${got.warnings.slice(0, 80)}]`);
  }
  record(`${name}: ${files.length} bitmaps give the command's files, listing and warnings`, mismatched);

  // A picture: anti-aliased, on a transparent background, through threshold,
  // invert (off) and a white background: the page's display.bmp, given to
  // bmplist --strict, lists as the page does and warns of nothing.
  const picture = path.join(work, "arrow.png");
  fs.writeFileSync(picture, arrowPng());
  await upload(page, picture);
  await act(page, () => {
    const t = document.getElementById("threshold");
    t.value = "128";
    t.dispatchEvent(new Event("input"));
  });
  let got = await pageText(page);
  let want = command(await download(page, "download-bmp"));
  const problems = [];
  if (got.listing !== "$18,$3c,$7e,$18,$18,$18") problems.push(`listing [${got.listing}]`);
  if (got.listing !== want.txt.replace(/\r\n$/, "") || want.status !== 0 || got.warnings !== "")
    problems.push(`bmplist --strict gave status ${want.status}, [${want.txt}], [${want.stderr}]; the page warned [${got.warnings}]`);
  await act(page, () => { const i = document.getElementById("invert"); i.checked = true; i.dispatchEvent(new Event("input")); });
  got = await pageText(page);
  // Inverted, the background is set: 32 of the 48 pixels, and the page proposes to invert back.
  if (got.listing !== "$e7,$c3,$81,$e7,$e7,$e7" || await page.evaluate(() => document.getElementById("invert-proposal").hidden))
    problems.push(`inverted: listing [${got.listing}], and no proposal to invert`);
  await act(page, () => {
    const i = document.getElementById("invert");
    i.checked = false;
    const b = document.getElementById("background");
    b.value = "#000000";
    b.dispatchEvent(new Event("input"));
  });
  got = await pageText(page);
  if (got.listing === "$18,$3c,$7e,$18,$18,$18") problems.push("a black background changed nothing");
  record(`${name}: an anti-aliased, transparent PNG through threshold, invert and background`, problems);

  // An 8 x 8 smiley drawn by clicks: each line's pixels are its byte's bits.
  const smiley = ["..####..", ".#....#.", "#.#..#.#", "#......#", "#.#..#.#", "#..##..#", ".#....#.", "..####.."];
  await page.evaluate(() => { document.getElementById("rows").value = "8"; });
  let before = await updates(page);
  await page.click("#draw-start");
  await settled(page, before);
  for (let y = 0; y < 8; ++y)
    for (let x = 0; x < 8; ++x)
      if (smiley[y][x] === "#") {
        before = await updates(page);
        await page.click(`#grid button[data-index="${8 * y + x}"]`);
        await settled(page, before);
      }
  got = await pageText(page);
  want = command(await download(page, "download-bmp"));
  const expected = "$3c,$42,$a5,$81,$a5,$99,$42,$3c";
  // The display's canvas: 8 pixels a row, dark where the byte's bit is set.
  const canvas = await page.evaluate(() => {
    const c = document.getElementById("display");
    return Array.from(c.getContext("2d").getImageData(0, 0, c.width, c.height).data);
  });
  let drawn = "";
  for (let i = 0; i < canvas.length; i += 4) drawn += canvas[i] < 128 ? "#" : ".";
  record(`${name}: an 8 x 8 smiley drawn by clicks`, [
    ...(got.listing === expected ? [] : [`listing [${got.listing}]`]),
    ...(want.txt === `${expected}\r\n` && want.status === 0 ? [] : [`bmplist gave [${want.txt}] ${want.stderr}`]),
    ...(drawn === smiley.join("") ? [] : [`the display's canvas holds [${drawn}]`]),
  ]);

  // A pasted listing, from firmware: its display.bmp lists as the same bytes.
  const pasted = "$ff,$81,$0,$7e,$a5";
  await page.evaluate((t) => { document.getElementById("paste").value = `logo: .byte ${t}\r\n`; }, pasted);
  before = await updates(page);
  await page.click("#paste-show");
  await settled(page, before);
  want = command(await download(page, "download-bmp"));
  record(`${name}: a pasted listing gives a display.bmp that lists as it`,
    want.txt === `${pasted}\r\n` && want.status === 0 ? [] : [`bmplist gave [${want.txt}] ${want.stderr}`]);
  await page.evaluate(() => { document.getElementById("paste").value = "$ff,$1g"; });
  await page.click("#paste-show");
  got = await pageText(page);
  record(`${name}: a bad entry gets a message that names it`, got.message.includes('"$1g"') ? [] : [`message [${got.message}]`]);

  // Bad input: a file that is no picture, a picture taller than 65536 rows,
  // a file over 64 MiB: each a message on the page, naming what is wrong.
  const bad = [
    ["junk.png", Buffer.from("not a picture"), "no picture this browser can read"],
    ["tall.png", png(1, 65537, new Uint8Array(4 * 65537).fill(255)), "65537 rows high"],
    ["huge.bmp", Buffer.alloc(64 * 1024 * 1024 + 1), "over 64 MiB"],
  ];
  const messages = [];
  for (const [file, bytes, says] of bad) {
    fs.writeFileSync(path.join(work, file), bytes);
    await page.evaluate(() => { document.getElementById("message").hidden = true; });
    await (await page.$("#file")).uploadFile(path.join(work, file));
    await page.waitForFunction(() => !document.getElementById("message").hidden, { timeout: 30000 });
    const message = (await pageText(page)).message;
    if (!message.includes(says)) messages.push(`${file}: [${message}]`);
  }
  record(`${name}: bad input gets a message that says what is wrong`, messages);

  // Speed: a 32 x 65536 bitmap, converted and drawn (a figure, not a test).
  const tall = path.join(work, "tall.bmp");
  const rows = 65536, big = Buffer.alloc(62 + 4 * rows);
  for (let i = 62; i < big.length; ++i) big[i] = (i * 7919) & 0xff;
  fs.writeFileSync(tall, big);
  const t0 = Date.now();
  await upload(page, tall);
  const figures = await page.evaluate(() => ({ core: document.body.dataset.coreMs, total: document.body.dataset.totalMs }));
  console.log(`${name}: 32 x 65536 bitmap: core ${figures.core} ms, core and drawing ${figures.total} ms, ${Date.now() - t0} ms from the upload`);

  record(`${name}: no request leaves the page`, leaks);
  record(`${name}: no error in the console`, errors);
  await browser.close();
}

for (const name of browsers) {
  try {
    await run(name);
  } catch (e) {
    record(`${name}: the run`, [String(e.stack || e)]);
  }
}
fs.rmSync(work, { recursive: true, force: true });
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
