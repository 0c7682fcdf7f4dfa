// The page's bytes of a picture, in real browsers (Chromium and Firefox ESR,
// as page.mjs drives them): one table of pictures and controls (table.mjs)
// through the page and through the command, run natively with the command
// line the page shows, every door giving the same bytes, the damaged PNGs
// refused alike and a zlib bomb at once; a 128 x 64 logo scaled to fit,
// turned and flipped by the page's worker and core to the bytes the rule
// worked out here gives; a WebP, which the browser decodes, said so; pastes
// read with their labels and C's octal, a million lines of them in the
// worker while the page keeps answering.
// usage: node bytes.mjs BMPLIST PAGE FIXTURES [BROWSER...]   (chromium firefox when none)
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { download, freshDocuments, launch, png, settle, verdicts } from "./lib.mjs";
import { compare, logo, runInPage, table } from "./table.mjs";

const [given, pagePath, , ...asked] = process.argv.slice(2);
const bmplist = path.resolve(given);
const work = fs.mkdtempSync(path.join(os.tmpdir(), "bmplist-bytes-"));
const browsers = asked.length ? asked : ["chromium", "firefox"];
// The page's script as esbuild bundles web/ now, as the build does, where esbuild is here.
const bundled = spawnSync("esbuild", ["web/main.js", "--bundle", "--format=esm", "--log-level=warning"],
  { cwd: new URL("../..", import.meta.url).pathname, encoding: "utf8" });
const pageScript = bundled.status === 0 ? bundled.stdout : null;
const { record, finish, each } = verdicts();

const listingOf = (bytes) => Array.from(bytes, (v) => `$${v.toString(16)}`).join(",");

// ---- the pictures, and the bytes the rule gives them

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

// ---- in the page

// Starts the page's own worker, with the page's own core; returns whether the
// page's script is the bundle of web/ as it stands (null where esbuild is not here).
async function prepare(page) {
  return page.evaluate(async (pageScript) => {
    const wasm = document.getElementById("wasm-source").textContent.trim();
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
    if (pageScript === null) return null;
    const module = [...document.scripts].find((s) => s.type === "module").textContent;
    return module.trim() === pageScript.trim();
  }, pageScript);
}

const defaults = { background: [255, 255, 255], threshold: 128, invert: false, fit: false, fitRows: 8, rotate: 0, flipH: false,
  flipV: false, placement: "layout", columnsFrom: 0, windowChosen: false };

// The worker's picture op on a picture file's bytes (key names them), in the page: the listing's bytes and the plan.
const pictureOp = (page, bytes, key, options) => page.evaluate(async (bytes, key, options) => {
  const r = await window.testAsk("picture", { ...options, bytes: new Uint8Array(bytes), key });
  return r.refused !== undefined ? { refused: r.refused } : { out: Array.from(r.out), picture: r.picture, messages: new TextDecoder().decode(r.messages) };
}, [...bytes], key, { ...defaults, ...options });

const results = {}; // per browser: what each case gave, held against the other browser's
let jpeg = null; // a JPEG the first browser wrote

async function run(name) {
  const browser = await launch(name);
  const page = await browser.newPage();
  await freshDocuments(page);
  const errors = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  await page.goto(`file://${path.resolve(pagePath)}`);
  await page.waitForFunction(() => document.getElementById("file"));
  const shipped = await prepare(page);
  if (shipped === null) console.log(`skip ${name}: the page's script against web/ bundled now: no esbuild here`);
  else record(`${name}: the page's script is web/ as it stands, bundled`, shipped ? [] : ["the page's script is not the bundle of web/ now"]);
  const mine = (results[name] = {});

  // The logo: scaled to fit 8 x 4 (each display pixel a 16 x 16 block);
  // turned 90 into 16 rows (8 x 8 blocks); flipped. Through the worker's op,
  // the core decoding the file once, the bytes the rule gives.
  const l = logo();
  const logoPng = png(l.width, l.height, l.rgba);
  let problems = [];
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
    const got = await pictureOp(page, logoPng, 1, options);
    // Fitted into 8 rows, the 8 x 4 logo sits in rows 2 to 5: the background's rows, clear, around it.
    const want = [...Array(pad).fill(0), ...ruleBytes(l, rule), ...Array(pad).fill(0)];
    mine[`logo ${what}`] = listingOf(got.out);
    if (listingOf(got.out) !== listingOf(want)) problems.push(`${what}: ${listingOf(got.out)}, the rule gives ${listingOf(want)}`);
  }
  const wide = await pictureOp(page, logoPng, 1, { columnsFrom: 60 });
  const w = wide.picture;
  if (!w.wider || w.columnsFrom !== 60 || w.warnings.length !== 1 || w.warnings[0].kind !== "columns-cut" ||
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

  // Figures: a picture decoded and made one bit, 128 x 64 and 2,000 x 2,000;
  // then another threshold, its pixels kept by the core.
  for (const [w, h, key] of [[128, 64, 2], [2000, 2000, 3]]) {
    const big = { width: w, height: h, rgba: new Uint8Array(4 * w * h) };
    for (let i = 0; i < w * h; ++i) big.rgba.set((i % w >> 4) + (Math.floor(i / w) >> 4) & 1 ? [0, 0, 0, 255] : [255, 255, 255, 255], 4 * i);
    const t = await page.evaluate(async (bytes, key) => {
      const file = new Uint8Array(bytes);
      const opts = { background: [255, 255, 255], threshold: 128, invert: false, fit: true, fitRows: 16, rotate: 0, flipH: false, flipV: false,
        placement: "layout", columnsFrom: 0, windowChosen: false };
      const t0 = performance.now();
      await window.testAsk("picture", { ...opts, bytes: file.slice(), key });
      const t1 = performance.now();
      await window.testAsk("picture", { ...opts, threshold: 100, bytes: file.slice(), key });
      return [t1 - t0, performance.now() - t1];
    }, [...png(w, h, big.rgba)], key);
    console.log(`     ${name}: ${w} x ${h}: decoded and made one bit, scaled to fit, in ${t[0].toFixed(0)} ms; again at another threshold in ${t[1].toFixed(0)} ms`);
  }

  // A JPEG, written by the first browser's encoder: a row of the table.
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

  // The table: every row through the page and the command, alike.
  const url = `file://${path.resolve(pagePath)}`;
  for (const row of table({ jpeg })) {
    const got = await runInPage(page, url, work, row);
    const { problems: p } = compare(bmplist, work, row, got);
    // A bomb costs no more than its size: refused at once.
    if (row.name === "bomb.png" && got.took > 3000) p.push(`refused after ${got.took.toFixed(0)} ms`);
    mine[`table ${row.name} ${row.line}`] = got.out?.toString("hex") ?? got.message;
    record(`${name}: ${row.refusal ? "refused" : "the same bytes"}: ${got.line ?? row.line}${row.refusal ? `: ${row.refusal}` : ""}${row.name === "bomb.png" ? ` (in ${got.took.toFixed(0)} ms)` : ""}`, p);
  }

  // A WebP, which the core does not read: the browser's pixels, said so, and no command line.
  problems = [];
  const webp = Buffer.from(await page.evaluate(async () => {
    const c = new OffscreenCanvas(8, 8), g = c.getContext("2d");
    g.fillStyle = "#fff";
    g.fillRect(0, 0, 8, 8);
    g.fillStyle = "#000";
    g.fillRect(2, 2, 4, 4);
    const blob = await c.convertToBlob({ type: "image/webp", quality: 1 });
    return blob.type === "image/webp" ? Array.from(new Uint8Array(await blob.arrayBuffer())) : [];
  }));
  if (webp.length) {
    await page.goto(url);
    await page.waitForFunction(() => document.body.dataset.ready === "loaded");
    const f = path.join(work, "square.webp");
    fs.writeFileSync(f, webp);
    const got = await settle(page, async () => (await page.$("#file")).uploadFile(f));
    const seen = await page.evaluate(() => ({ command: document.getElementById("command").hidden, note: document.getElementById("decode-note").textContent }));
    if (got.messages.length || got.listing !== "$0,$0,$3c,$3c,$3c,$3c,$0,$0") problems.push(`listing [${got.listing}], messages [${got.messages}]`);
    if (!seen.command || !/This browser decoded the WebP picture/.test(seen.note)) problems.push(`command line hidden ${seen.command}, note [${seen.note}]`);
    record(`${name}: a WebP is decoded by the browser, which the page says, with no command line`, problems);
  } else console.log(`skip ${name}: a WebP: this browser's canvas writes none`);
  await page.goto(url);
  await page.waitForFunction(() => document.getElementById("file"));
  await prepare(page);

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


await each(browsers, run);
if (!(results.chromium && results.firefox))
  console.log("skip the browsers held against each other: that takes both in one run; each was held against the rule's bytes and the command's");
if (results.chromium && results.firefox) {
  const problems = [];
  for (const key of Object.keys(results.chromium))
    if (results.chromium[key] !== results.firefox[key])
      problems.push(`${key}: chromium [${results.chromium[key]}], firefox [${results.firefox[key]}]`);
  record("chromium and firefox give the same bytes for every picture", problems);
}
fs.rmSync(work, { recursive: true, force: true });
finish();
