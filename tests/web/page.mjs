// The page bmplist.html in real browsers (the system's Chromium and Firefox
// ESR, driven by puppeteer-core, which downloads none), opened from file://,
// held against the command: the same files and warnings for every fixture and
// for random bitmaps; pictures made one bit, cut (with a warning), scaled,
// turned and very tall; drawing and touching up; listings pasted in the forms
// people have them; errors that keep the result shown; the layout at 1280 and 390
// pixels; each of the page's own hints; the editor's tools, undo and redo, and
// a surface that stays put; pasted labels and C octal; every answer to the
// newest action; breaks only between words and after commas; axe-core; no
// request leaving the page and no console error.
// usage: node page.mjs BMPLIST PAGE FIXTURES [BROWSER...]   (chromium firefox when none)
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { bmpHeader, download, drawnPng, freshDocuments, launch, png, settle, setControls, shows, upload as uploadOnce, verdicts } from "./lib.mjs";

const [given, pagePath, fixtures, ...asked] = process.argv.slice(2);
const here = path.dirname(new URL(import.meta.url).pathname);
const bmplist = path.resolve(given);
const browsers = asked.length ? asked : ["chromium", "firefox"];
const work = fs.mkdtempSync(path.join(os.tmpdir(), "bmplist-page-"));
const { record, finish, each } = verdicts();

// A file opened that shows nothing (a choice the page never hears of) is a problem of the case that opened it, not a run stopped there.
const upload = (page, file) => uploadOnce(page, file).catch((e) => ({ result: false, listing: `nothing shown on opening ${path.basename(file)} (${String(e.message).split("\n")[0]})`,
  warnings: "", messages: [], status: "" }));

// Each [what, got, want]: a problem where got is not want.
const differ = (...pairs) => pairs.filter(([, got, want]) => got !== want).map(([what, got, want]) => `${what}: [${got}], not [${want}]`);

// What the command makes of bitmap, run as "bmplist NAME.bmp" in a fresh directory.
function command(bitmap, name = "display") {
  const dir = fs.mkdtempSync(path.join(work, "run-"));
  fs.writeFileSync(path.join(dir, `${name}.bmp`), bitmap);
  const r = spawnSync(bmplist, [`${name}.bmp`], { cwd: dir, encoding: "latin1" });
  return {
    status: r.status,
    stderr: r.stderr,
    out: fs.readFileSync(path.join(dir, `${name}.out`)),
    txt: fs.readFileSync(path.join(dir, `${name}.txt`), "latin1"),
  };
}

function file(name, bytes) {
  const f = path.join(work, name);
  fs.writeFileSync(f, bytes);
  return f;
}

// A BMP of the row bytes given, each laid out in pixels 6, 7 and 26 to 31.
function laidOutBmp(bytes) {
  const b = Buffer.alloc(62 + 4 * bytes.length);
  bmpHeader(bytes.length).copy(b);
  bytes.forEach((v, i) => {
    const row = (v >> 6) << 24 | (v & 0x3f);
    b.writeUInt32BE(row >>> 0, 62 + 4 * (bytes.length - 1 - i));
  });
  return b;
}

// The lines of a warnings text that are warnings, or hints.
const lines = (text, what) => text.split("\n").filter((l) => l.includes(`: ${what}: `)).join("\n");

const listingOf = (bytes) => Array.from(bytes, (v) => `$${v.toString(16)}`).join(",");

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
    bmpHeader(Math.floor((size - 62) / 4)).copy(bytes);
  }
  return bytes;
}

const smiley = ["..####..", ".#....#.", "#.#..#.#", "#......#", "#.#..#.#", "#..##..#", ".#....#.", "..####.."];
const smileyListing = "$3c,$42,$a5,$81,$a5,$99,$42,$3c";


const displayPixels = (page) => page.evaluate(() => {
  const c = document.getElementById("display");
  const d = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
  let s = "";
  for (let i = 0; i < d.length; i += 4) s += d[i] < 128 ? "#" : ".";
  return s;
});

// Where display pixel (row, col) is on the screen.
const at = (page, row, col) => page.evaluate((row, col) => {
  const e = document.getElementById("editor");
  const r = e.getBoundingClientRect(), z = Number(e.dataset.zoom);
  return { x: r.left + z * col + z / 2, y: r.top + z * row + z / 2 };
}, row, col);

async function run(name) {
  const browser = await launch(name);
  const page = await browser.newPage();
  await freshDocuments(page);
  await page.setViewport({ width: 1280, height: 800 });
  const leaks = [], errors = [];
  page.on("request", (r) => { if (!/^(file|data|blob):/.test(r.url())) leaks.push(r.url()); });
  page.on("console", (m) => { if (m.type() === "error") errors.push(m.text()); });
  page.on("pageerror", (e) => errors.push(String(e)));
  await page.goto(`file://${path.resolve(pagePath)}`);
  await page.waitForFunction(() => document.getElementById("file") && !document.getElementById("open-message").textContent);
  // A fresh page, as these cases take one: without the project the last kept in the browser's storage.
  const reload = async () => {
    await page.evaluate(() => localStorage.clear());
    await page.goto(`file://${path.resolve(pagePath)}`);
    await new Promise((r) => setTimeout(r, 200));
  };

  // Every fixture and 50 random bitmaps: the page's files, listing and
  // warnings are the command's, and the downloads are named after the file.
  const files = fs.readdirSync(fixtures).filter((f) => f.endsWith(".bmp")).map((f) => path.join(fixtures, f));
  for (let seed = 1; seed <= 50; ++seed) files.push(file(`random-${seed}.bmp`, randomBitmap(seed)));
  const mismatched = [];
  for (const f of files) {
    const got = await upload(page, f);
    const base = path.basename(f, ".bmp");
    const want = command(fs.readFileSync(f), base);
    const names = await page.evaluate(() => ["bmp", "out", "txt"].map((e) => document.getElementById(`download-${e}`).download).join(" "));
    // The command's warning lines word for word; a hint of the page's where the command gives one, never the README.
    if (got.listing !== want.txt.replace(/\r\n$/, "") || lines(got.warnings, "warning") !== lines(want.stderr, "warning") ||
        lines(got.warnings, "hint").split("\n").length !== lines(want.stderr, "hint").split("\n").length || /README/.test(got.warnings) ||
        !(await download(page, "download-out")).equals(want.out) ||
        (await download(page, "download-txt")).toString("latin1") !== want.txt ||
        !(await download(page, "download-bmp")).equals(fs.readFileSync(f)) || names !== `${base}.bmp ${base}.out ${base}.txt`)
      mismatched.push(`${path.basename(f)}: listing [${got.listing.slice(0, 40)}] warnings [${got.warnings.slice(0, 80)}] names [${names}]`);
  }
  record(`${name}: ${files.length} bitmaps give the command's files, listing and warnings, named after the file`, mismatched);

  // A picture: anti-aliased, on a transparent background, through threshold,
  // invert (off) and a white background: the page's display.bmp, given to
  // bmplist --strict, lists as the page does and warns of nothing.
  await upload(page, file("arrow.png", arrowPng()));
  let got = await setControls(page, { threshold: 128 });
  let want = command(await download(page, "download-bmp"));
  let problems = differ(["listing", got.listing, "$18,$3c,$7e,$18,$18,$18"], ["command", want.txt, `${got.listing}\r\n`],
    ["warnings", got.warnings + want.stderr, ""],
    ["the warnings box hidden", await page.evaluate(() => document.getElementById("warnings-box").hidden), true]);
  got = await setControls(page, { invert: true });
  // Inverted, the background is set: 30 of the 48 pixels, which the warnings say.
  problems.push(...differ(["inverted", got.listing, "$e7,$c3,$81,$e7,$e7,$e7"],
    ["mostly set, in the warnings", /: warning: 30 of the 48 display pixels .*; a drawing dark on light lists its background \[mostly-set\]\n/.test(got.warnings) || got.warnings, true]));
  got = await setControls(page, { invert: false, background: "#000000" });
  if (got.listing === "$18,$3c,$7e,$18,$18,$18") problems.push("a black background changed nothing");
  record(`${name}: an anti-aliased, transparent PNG through threshold, invert and background`, problems);

  // Pictures wider than the placement: a warning that says which columns are
  // lost, whose hint names the control; none where nothing is lost.
  problems = [];
  const wide = [
    // [what, picture, controls, a warning that must show, or null for none]
    ["32 x 16, 8 columns", drawnPng(Array.from({ length: 16 }, () => "........####....####............")), { "placement-layout": true },
      "columns 8 to 31 of the picture are not on the display"],
    ["32 x 8 box, 8 columns", drawnPng(["################################", ...Array(6).fill(`#${".".repeat(30)}#`), "#".repeat(32)]),
      { "placement-layout": true }, "columns 8 to 31 of the picture are not on the display"],
    ["64 wide, 32 columns", drawnPng(Array(4).fill(`${".".repeat(40)}${"#".repeat(24)}`)), { "placement-drawn": true },
      "columns 32 to 63 of the picture are not on the display"],
    ["64 wide, 8 columns", drawnPng(Array(4).fill(`${".".repeat(40)}${"#".repeat(24)}`)), { "placement-layout": true },
      "columns 8 to 63 of the picture are not on the display"],
    ["32 x 16, 32 columns", drawnPng(Array.from({ length: 16 }, () => "........####....####............")), { "placement-drawn": true }, null],
  ];
  for (const [what, picture, controls, says] of wide) {
    await upload(page, file("wide.png", picture));
    got = await setControls(page, { ...controls, fit: false });
    const hinted = /hint: tick "Scale to fit"/.test(got.warnings);
    if (says ? !got.warnings.includes(says) || !hinted : /are not on the display/.test(got.warnings))
      problems.push(`${what}: warnings [${got.warnings}]`);
    got = await setControls(page, { fit: true, "fit-rows": 16 });
    if (/are not on the display/.test(got.warnings)) problems.push(`${what}, scaled to fit: warnings [${got.warnings}]`);
  }
  record(`${name}: a picture wider than the placement is warned of, scaled to fit it is not`, problems);

  // Scale to fit keeps the proportions: a smiley at twice its size, and at
  // twice its width only (fitted into 8 rows, it is 4 high, in the middle).
  await upload(page, file("big-smiley.png", drawnPng(smiley.flatMap((l) => [l, l]).map((l) => l.replace(/./g, "$&$&")))));
  got = await setControls(page, { "placement-layout": true, fit: true, "fit-rows": 8, background: "#ffffff" });
  problems = differ(["twice the size", got.listing, smileyListing]);
  await upload(page, file("wide-bar.png", drawnPng(Array(4).fill("################"))));
  got = await setControls(page, { "placement-layout": true, fit: true, "fit-rows": 8 });
  problems.push(...differ(["16 x 4 into 8 x 8", got.listing, "$0,$0,$0,$ff,$ff,$0,$0,$0"]));
  record(`${name}: scale to fit keeps the proportions`, problems);

  // Flips and turns: an L, column 0 and the bottom row.
  const ell = [..."#######"].map(() => "#.......").concat(["########"]);
  await upload(page, file("ell.png", drawnPng(ell)));
  problems = [];
  for (const [controls, listing] of [
    [{ fit: false, "flip-h": true, "flip-v": false, rotate: 0 }, "$1,$1,$1,$1,$1,$1,$1,$ff"],
    [{ "flip-h": false, "flip-v": true }, "$ff,$80,$80,$80,$80,$80,$80,$80"],
    [{ "flip-v": false, rotate: 90 }, "$ff,$80,$80,$80,$80,$80,$80,$80"],
    [{ rotate: 270 }, "$1,$1,$1,$1,$1,$1,$1,$ff"],
    [{ rotate: 180 }, "$ff,$1,$1,$1,$1,$1,$1,$1"],
    [{ rotate: 0 }, "$80,$80,$80,$80,$80,$80,$80,$ff"],
  ])
    problems.push(...differ([JSON.stringify(controls), (await setControls(page, controls)).listing, listing]));
  record(`${name}: flip and rotate`, problems);

  // A picture 65,535 rows high, read in strips: every row right, the last
  // ones too; one row more is refused with the limit, before it is decoded,
  // and the display shown before it stays. From a fresh page: the icons of the
  // cases before, with this one, would be more than the project keeps.
  await reload();
  const tallBytes = Array.from({ length: 65535 }, (_, y) => (y * 37 + (y >> 8)) & 0xff);
  const tallRgba = new Uint8Array(8 * 65535 * 4).fill(255);
  tallBytes.forEach((v, y) => {
    for (let x = 0; x < 8; ++x) if (v & (0x80 >> x)) tallRgba.set([0, 0, 0, 255], 4 * (8 * y + x));
  });
  got = await upload(page, file("tall.png", png(8, 65535, tallRgba)));
  problems = got.messages.length ? [`messages [${got.messages}]`] : [];
  if (!got.messages.length) {
    await setControls(page, { "placement-layout": true, fit: false, "flip-h": false, "flip-v": false, rotate: 0, threshold: 128, invert: false, background: "#ffffff" });
    const txt = (await download(page, "download-txt")).toString("latin1");
    if (txt !== `${listingOf(tallBytes)}\r\n`) problems.push(`the listing differs from entry ${txt.split(",").findIndex((e, i) => e !== `$${tallBytes[i].toString(16)}`)}`);
  }
  got = await upload(page, file("taller.png", png(1, 65536, new Uint8Array(4 * 65536).fill(255))));
  problems.push(...differ(["65,536 rows", got.messages.join(), "open: bmplist: taller.png: cannot read the picture: 1 x 65536 pixels: 65,536 rows, more than the 65,535 a picture may have"],
    ["the 65,535 rows still shown", got.result && got.listing.startsWith(listingOf(tallBytes.slice(0, 8))), true]));
  record(`${name}: a picture of 65,535 rows is read right, one row more refused with the limit, the display kept`, problems);

  // A smiley drawn by dragging across each run of its pixels.
  await reload();
  await page.evaluate(() => { document.getElementById("rows").value = "8"; });
  await settle(page, () => page.click("#draw-start"));
  for (let y = 0; y < 8; ++y)
    for (const m of smiley[y].matchAll(/#+/g)) {
      const from = await at(page, y, m.index), to = await at(page, y, m.index + m[0].length - 1);
      await settle(page, async () => {
        await page.mouse.move(from.x, from.y);
        await page.mouse.down();
        for (let x = m.index + 1; x < m.index + m[0].length; ++x) {
          const p = await at(page, y, x);
          await page.mouse.move(p.x, p.y);
        }
        await page.mouse.move(to.x, to.y);
        await page.mouse.up();
      });
    }
  got = await shows(page);
  want = command(await download(page, "download-bmp"));
  record(`${name}: a smiley drawn by dragging`, differ(["listing", got.listing, smileyListing], ["command", want.txt, `${smileyListing}\r\n`],
    ["the display's canvas", await displayPixels(page), smiley.join("")],
    ["names", await page.evaluate(() => document.getElementById("download-bmp").download), "display.bmp"]));

  // Touch-up: Draw starts from the picture shown, a click changes one pixel,
  // fewer rows say what they drop; the keyboard paints too.
  await upload(page, path.join(fixtures, "..", "..", "examples", "display.bmp"));
  await page.click("#draw-start");
  got = await shows(page);
  problems = differ(["Draw keeps the picture", got.listing, smileyListing]);
  const p00 = await at(page, 0, 0);
  got = await settle(page, () => page.mouse.click(p00.x, p00.y));
  problems.push(...differ(["a click", got.listing, "$bc,$42,$a5,$81,$a5,$99,$42,$3c"]));
  got = await settle(page, () => page.evaluate(() => {
    const r = document.getElementById("rows");
    r.value = "6";
    r.dispatchEvent(new Event("change"));
  }));
  problems.push(...differ(["6 rows", got.listing, "$bc,$42,$a5,$81,$a5,$99"],
    ["what is dropped", await page.evaluate(() => document.getElementById("editor-note").textContent), "Rows 7 to 8 dropped, 2 rows of them with pixels set."]));
  got = await settle(page, async () => {
    await page.focus("#views");
    await page.keyboard.press("e");
    await page.keyboard.press("ArrowRight");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press(" ");
  });
  problems.push(...differ(["the keyboard", got.listing, "$bc,$2,$a5,$81,$a5,$99"]));
  record(`${name}: touch-up from the picture shown, rows reduced, the keyboard`, problems);

  // Undone past the drawing to a picture of other rows: the rows field says the display's rows.
  await upload(page, file("arrow.png", arrowPng()));
  await setControls(page, { threshold: 128, fit: false });
  await setControls(page, { fit: true, "fit-rows": 3 });
  await page.click("#draw-start");
  const corner = await at(page, 0, 0);
  await settle(page, () => page.mouse.click(corner.x, corner.y));
  // The case before leaves the field at 6: only a field that follows the display says 3 here.
  const rowsDrawn = await page.evaluate(() => document.getElementById("rows").value);
  for (let i = 0; i < 2; ++i) {
    got = await settle(page, async () => {
      await page.keyboard.down("Control");
      await page.keyboard.press("z");
      await page.keyboard.up("Control");
    });
  }
  record(`${name}: undone to a picture of 6 rows, the rows field says 6`, differ(["the rows field while drawing 3 rows", rowsDrawn, "3"], ["listing and rows",
    `${got.listing} ${await page.evaluate(() => document.getElementById("rows").value)}`, "$18,$3c,$7e,$18,$18,$18 6"]));

  // Listings pasted in the forms people have them: each reads all its
  // entries or names the one it cannot read, next to the paste box, and an
  // error leaves the display shown as it was.
  problems = [];
  for (const [text, listing, says] of [
    ["logo: .byte $ff,$81,$0,$7e,$a5\r\n", "$ff,$81,$0,$7e,$a5"],
    ["3c,$42,$a5", null, 'entry 1, "3c", is not a byte'],
    ["255,$42", "$ff,$42"],
    ["; note $ff", null, "no entries"],
    ["0x3C, 0x42", "$3c,$42"],
    ["const uint8_t icon[] = {\n  0x3c, 0x42,\n  0xa5, };\n", "$3c,$42,$a5"],
    ["db 3Ch,42h", "$3c,$42"],
    ["$3c,$42,\n$a5,\n", "$3c,$42,$a5"],
    ["$3c,$42 ; the eyes\n$a5 // the mouth", "$3c,$42,$a5"],
    ["$ff,$1g", null, 'entry 2, "$1g"'],
    ["smile .byte $3c extra", null, '"extra" is not an entry'],
  ]) {
    await upload(page, path.join(fixtures, "..", "..", "examples", "display.bmp"));
    await page.evaluate((t) => { document.getElementById("paste").value = t; }, text);
    got = await settle(page, () => page.click("#paste-show"));
    if (listing !== null) {
      want = command(await download(page, "download-bmp"));
      problems.push(...differ([`${JSON.stringify(text)}`, got.listing, listing], [`${JSON.stringify(text)} by the command`, want.txt, `${listing}\r\n`]));
    } else if (!got.result || got.listing !== smileyListing || got.messages.length !== 1 || !got.messages[0].startsWith("paste-section: ") || !got.messages[0].includes(says)) {
      problems.push(`${JSON.stringify(text)}: result shown ${got.result}, messages [${got.messages}]`);
    }
  }
  record(`${name}: pasted listings read every entry or name the bad one, next to the box`, problems);

  // Errors keep the result shown and show in the section of what they are about;
  // a file chosen again is read again.
  problems = [];
  const again = file("again.bmp", laidOutBmp([1, 2, 3]));
  got = await upload(page, again);
  problems.push(...differ(["first", got.listing, "$1,$2,$3"]));
  fs.writeFileSync(again, laidOutBmp([4, 5]));
  got = await upload(page, again);
  problems.push(...differ(["chosen again after a change", got.listing, "$4,$5"],
    // puppeteer's upload is a change whatever the field holds; a user's choice of the same file is one only once the field is emptied.
    ["the file field emptied for the next choice", await page.evaluate(() => document.getElementById("file").value), ""]));
  for (const [f, bytes, says] of [
    ["junk.png", Buffer.from("not a picture"), "open: bmplist: junk.png: cannot read the picture: not a PNG, GIF, JPEG, BMP, TGA, PBM, PGM or PPM file"],
    ["huge.bmp", Buffer.alloc(64 * 1024 * 1024 - 1), "open: huge.bmp is 67,108,863 bytes: this page converts bitmaps of at most 8 MiB (8,388,608 bytes, 2,097,136 rows)"],
  ]) {
    await upload(page, again);
    got = await upload(page, file(f, bytes));
    if (!got.result || got.listing !== "$4,$5" || got.messages.length !== 1 || !got.messages[0].startsWith(says)) problems.push(`${f}: result shown ${got.result}, messages [${got.messages}]`);
  }
  await upload(page, file("small.png", drawnPng(["#"])));
  got = await settle(page, () => page.evaluate(() => {
    const r = document.getElementById("fit");
    r.checked = true;
    document.getElementById("fit-rows").value = "70000";
    r.dispatchEvent(new Event("input"));
  }));
  problems.push(...differ(["rows over the limit", `${got.result} ${got.messages}`, "true picture-controls: 70,000 rows: this page takes at most 65,535."]));
  // A new error of another control: the earlier one goes, only the new one shows.
  await page.evaluate(() => { document.getElementById("paste").value = "$3c,foo,$42"; document.getElementById("paste-show").click(); });
  await page.waitForFunction(() => !document.getElementById("paste-message").hidden);
  got = await shows(page);
  problems.push(...differ(["a paste's error after another's", got.messages.join(" | "),
    'paste-section: The listing cannot be read: line 1: "foo" is not an entry ($3c, 0x3c, 3ch or 0 to 255), a label, a directive or a comment']));
  record(`${name}: errors keep the result shown and show beside their control; a file chosen again is read again`, problems);

  // A bitmap of 8 MiB, the page's limit (2,097,136 rows): the command's files.
  const limit = Buffer.alloc(8 * 1024 * 1024);
  limit.set(laidOutBmp([]).subarray(0, 62));
  for (let i = 62; i < limit.length; ++i) limit[i] = (i * 7919) >> 3 & 0xff;
  const limitFile = file("limit.bmp", limit);
  got = await upload(page, limitFile);
  want = command(limit, "limit");
  const digest = (id) => page.evaluate(async (id) => {
    const b = new Uint8Array(await (await fetch(document.getElementById(id).href)).arrayBuffer());
    let h = 2166136261;
    for (const v of b) h = Math.imul(h ^ v, 16777619) >>> 0;
    return `${b.length}:${h}`;
  }, id);
  const fnv = (b) => {
    let h = 2166136261;
    for (const v of b) h = Math.imul(h ^ v, 16777619) >>> 0;
    return `${b.length}:${h}`;
  };
  // The project's own note (an icon of 2,097,136 rows is more than its files are made for) is the project's, not the display's.
  record(`${name}: a bitmap of 8 MiB gives the command's files`, differ(["messages", got.messages.filter((m) => !m.startsWith("project:")).join(), ""],
    ["display.out", await digest("download-out"), fnv(want.out)], ["display.txt", await digest("download-txt"), fnv(Buffer.from(want.txt, "latin1"))],
    ["warnings", lines(got.warnings, "warning"), lines(want.stderr, "warning")],
    ["the note", await page.evaluate(() => document.getElementById("listing-note").textContent),
      "The first 4,096 of 2,097,136 entries; Copy and limit.txt hold them all."]));

  // What a user sees: after a file is opened, the display and the listing in
  // view; no empty warnings box; Copy says so; a ready line; a drop target;
  // a picture pasted with Ctrl+V; at 390 pixels nothing off the side.
  problems = [];
  await reload();
  await upload(page, path.join(fixtures, "..", "..", "examples", "display.bmp"));
  const inView = () => page.evaluate(() => ["listing", "display"].filter((id) => {
    const r = document.getElementById(id).getBoundingClientRect();
    return r.top < 0 || r.bottom > innerHeight || r.left < 0 || r.right > innerWidth;
  }).join(" "));
  problems.push(...differ(["out of view at 1280 x 800", await inView(), ""],
    ["the warnings box hidden", await page.evaluate(() => document.getElementById("warnings-box").hidden), true]));
  await page.evaluate(() => {
    const d = document.getElementById("directive");
    d.value = "dc.b";
    d.dispatchEvent(new Event("input"));
  });
  problems.push(...differ(["the ready line", await page.evaluate(() => document.getElementById("ready").textContent.replaceAll("\u200b", "")), `display: dc.b ${smileyListing}`]));
  const context = browser.defaultBrowserContext();
  await context.overridePermissions?.(page.url(), ["clipboard-read", "clipboard-write"]).catch(() => {});
  await page.click("#copy-ready");
  await page.waitForFunction(() => document.getElementById("copied").textContent !== "");
  problems.push(...differ(["after Copy", await page.evaluate(() => document.getElementById("copied").textContent), "Copied."]));
  problems.push(...differ(["a drop target shown while dragging", await page.evaluate(() => {
    const d = new DataTransfer();
    document.body.dispatchEvent(new DragEvent("dragenter", { bubbles: true, dataTransfer: d }));
    const shown = !document.getElementById("drop-overlay").hidden;
    document.body.dispatchEvent(new DragEvent("drop", { bubbles: true, dataTransfer: d }));
    return shown && document.getElementById("drop-overlay").hidden;
  }), true]));
  // Firefox hands a paste event made by a script no files, so only Chromium can be driven to paste a picture.
  if (name === "chromium") {
    const pastePng = [...drawnPng(smiley)];
    got = await settle(page, () => page.evaluate((bytes) => {
      const d = new DataTransfer();
      d.items.add(new File([new Uint8Array(bytes)], "image.png", { type: "image/png" }));
      document.dispatchEvent(new ClipboardEvent("paste", { bubbles: true, clipboardData: d }));
    }, pastePng));
    problems.push(...differ(["a pasted picture", got.listing, smileyListing]));
  } else {
    console.log(`skip ${name}: Ctrl+V of a picture: Firefox gives a paste event made by a script no files`);
  }
  await page.setViewport({ width: 390, height: 800 });
  await upload(page, path.join(fixtures, "..", "..", "examples", "display.bmp"));
  problems.push(...differ(["wider than the window at 390", await page.evaluate(() =>
    document.documentElement.scrollWidth > document.documentElement.clientWidth), false],
    ["out of view at 390", await inView(), ""]));
  record(`${name}: in view, no empty box, Copied, a ready line, a drop target${name === "chromium" ? ", Ctrl+V" : ""}, 390 pixels`, problems);

  // ---- The page's own hints: each names the page's controls, for what the display was made from.
  await page.setViewport({ width: 1280, height: 800 });
  await reload();
  const pastWidth = laidOutBmp([0x81, 0x81]);
  pastWidth.writeInt32LE(8, 18); // 8 pixels wide, with pixels 26 to 31 (padding) set
  const narrow = laidOutBmp([0, 0]);
  narrow.writeInt32LE(8, 18);
  narrow.fill(0x3c, 62, 63);
  narrow.fill(0x3c, 66, 67);
  const asPicture = 'click "Take this BMP as a picture instead"';
  const hintCases = [
    // [what, act, the hint lines' texts, in order]
    ["a BMP 64 pixels wide", () => upload(page, path.join(fixtures, "imagemagick-64-wide.bmp")),
      [`${asPicture}: the page then scales it to fit the display, rotates it, or keeps 8 of its columns`]],
    ["no BMP", () => upload(page, file("words.bmp", Buffer.from("x".repeat(100)))),
      [`open the picture itself here (PNG, GIF, JPEG, WebP or BMP), or ${asPicture}`]],
    ["a BMP of 8 bits per pixel", () => upload(page, path.join(fixtures, "pillow-L.bmp")), [`${asPicture}, which reads it as this browser does`]],
    ["a BMP cut short", () => upload(page, path.join(fixtures, "truncated.bmp")), [`save it again from the program that drew it, or ${asPicture}`]],
    ["a BMP mostly set", () => upload(page, file("dark.bmp", laidOutBmp([0xff, 0xff, 0xfe]))), [`${asPicture}, then tick "Invert"`]],
    ["a BMP 8 pixels wide, not laid out", () => upload(page, file("narrow.bmp", narrow)),
      [`${asPicture}: it lays the 8 columns out in pixels 6, 7 and 26 to 31, so that they show as drawn`]],
    ["a BMP 32 pixels wide, not laid out", () => upload(page, file("early.bmp", laidOutBmp([0, 0]).fill(0x10, 62))),
      [`${asPicture} and keep its 8 columns with "Columns from", or scale it with "Scale to fit"`]],
    ["a BMP with pixels past its width", () => upload(page, file("past.bmp", pastWidth)), [`${asPicture}, which reads only the pixels within its width`]],
    ["a BMP with no pixel set", () => upload(page, file("clear.bmp", laidOutBmp([0, 0]))),
      [`${asPicture}, which sets its dark pixels, or save it with its set pixels as colour 1 of the colour table`]],
    ["a picture mostly dark", () => upload(page, file("black.png", drawnPng(Array(4).fill("########")))), ['tick "Invert"']],
    ["a picture mostly dark, on black", () => setControls(page, { background: "#000000" }),
      ['tick "Invert"; where the background was transparent, set "Background for transparent pixels" to white']],
    ["a picture all light", () => upload(page, file("white.png", drawnPng(Array(4).fill("........")))),
      ['move "Threshold" up (it is 128), tick "Invert", or change "Background for transparent pixels"']],
    // Its hints follow the controls: with Invert ticked, they say to untick it.
    ["a picture all light, inverted", () => setControls(page, { invert: true, background: "#ffffff" }),
      ['untick "Invert"; where the background was transparent, set "Background for transparent pixels" to black']],
    ["a picture all dark, inverted", async () => {
      await upload(page, file("black.png", drawnPng(Array(4).fill("########"))));
      return setControls(page, { invert: true, threshold: 100 });
    }, ['move "Threshold" down (it is 100), untick "Invert", or change "Background for transparent pixels"']],
    ["an 8-column picture as drawn in 32", async () => {
      await upload(page, file("eight.png", drawnPng(smiley)));
      return setControls(page, { "placement-drawn": true, invert: false, threshold: 128, background: "#ffffff" });
    }, ['choose the placement "An 8-column picture"']],
    ["a picture 128 wide", async () => {
      await upload(page, file("wide128.png", drawnPng(Array(16).fill(`${".".repeat(60)}${"#".repeat(8)}${".".repeat(60)}`))));
      return setControls(page, { "placement-layout": true, fit: false, invert: false, threshold: 128 });
    }, ['tick "Scale to fit" (it is then 8 x 1 pixels), choose "Rotate", or move "Columns from" to keep other columns',
      'move "Threshold" up (it is 128), tick "Invert", or change "Background for transparent pixels"']],
    ["an empty drawing", async () => {
      await reload();
      await page.evaluate(() => { document.getElementById("rows").value = "4"; });
      return settle(page, () => page.click("#draw-start"));
    }, []],
    ["a drawing all set", () => settle(page, () => page.click("#draw-invert")), []],
    ["a listing of $0", async () => {
      await page.evaluate(() => { document.getElementById("paste").value = "$0,$0"; });
      return settle(page, () => page.click("#paste-show"));
    }, []],
  ];
  // A drawing or a paste is the pixels the user chose: no warning of their share, and so no hint.
  const chosen = ["an empty drawing", "a drawing all set", "a listing of $0"];
  problems = [];
  for (const [what, act, want] of hintCases) {
    got = await act();
    const hints = lines(got.warnings, "hint").split("\n").filter(Boolean).map((l) => l.replace(/^bmplist: [^:]*: hint: /, ""));
    if (hints.join(" | ") !== want.join(" | ")) problems.push(`${what}: hints [${hints.join(" | ")}], not [${want.join(" | ")}]`);
    if (chosen.includes(what) && got.warnings) problems.push(`${what}: warnings [${got.warnings}]`);
    if (/README|bmplist\.html/.test(got.warnings)) problems.push(`${what}: a hint points outside the page: ${got.warnings}`);
    if (got.warnings.split("\n").filter(Boolean).some((l) => !/^bmplist: [^ ]+: (warning|hint): /.test(l))) problems.push(`${what}: a line not in the command's form: ${got.warnings}`);
  }
  record(`${name}: each of the page's hints names its controls, in the command's form`, problems);

  // A name that holds ": warning: " is one warning in the summary, as the page counts the core's data, not its lines.
  got = await upload(page, file("a: warning: b.png", drawnPng(Array(4).fill("........"))));
  const openSummary = await page.evaluate(() => document.getElementById("open-summary").textContent);
  record(`${name}: a file named "a: warning: b.png" gives a summary of 1 warning`, differ(
    ["warning lines", got.warnings.split("\n").filter((l) => l.startsWith("bmplist: a: warning: b.png: warning: ")).length, 1],
    ["the summary", / 1 warning: no pixel set in its 4 rows; the listing is all \$0 \[none-set\]\. Listing:/.test(openSummary) || openSummary, true]));

  // A drawing and a paste, downloaded as display.bmp: the command, strict, warns of nothing either.
  const strict = (bitmap) => {
    const dir = fs.mkdtempSync(path.join(work, "strict-"));
    fs.writeFileSync(path.join(dir, "display.bmp"), bitmap);
    return spawnSync(bmplist, ["--strict", "display.bmp"], { cwd: dir, encoding: "latin1" });
  };
  problems = [];
  await reload();
  await page.evaluate(() => { document.getElementById("rows").value = "16"; });
  got = await settle(page, () => page.click("#draw-start"));
  problems.push(...differ(["an empty canvas's warnings", got.warnings, ""]));
  // A house: a roof of 20 pixels, walls and floor of 36, a window of 10: 66 of 128 lit.
  await page.focus("#views");
  const strokes = [["l", [0, 3], [0, 4]], ["l", [1, 2], [1, 5]], ["l", [2, 1], [2, 6]], ["l", [3, 0], [3, 7]],
    ["r", [4, 0], [15, 7]], ["b", [7, 2], [8, 6]]];
  for (const [tool, a, b] of strokes) {
    await page.keyboard.press(tool);
    const p = await at(page, ...a), q = await at(page, ...b);
    got = await settle(page, async () => {
      await page.mouse.move(p.x, p.y);
      await page.mouse.down();
      await page.mouse.move((p.x + q.x) / 2, (p.y + q.y) / 2);
      await page.mouse.move(q.x, q.y);
      await page.mouse.up();
    });
  }
  const lit = got.listing.split(",").reduce((n, e) => n + parseInt(e.slice(1), 16).toString(2).replace(/0/g, "").length, 0);
  let ran = strict(await download(page, "download-bmp"));
  problems.push(...differ(["the house's pixels lit", lit, 66], ["the house's warnings", got.warnings, ""],
    ["bmplist --strict display.bmp of the house", `${ran.status} ${ran.stderr}`, "0 "]));
  await page.evaluate(() => { document.getElementById("paste").value = "db 0FFh, 3Ch"; });
  got = await settle(page, () => page.click("#paste-show"));
  ran = strict(await download(page, "download-bmp"));
  problems.push(...differ(["the paste", got.listing, "$ff,$3c"], ["the paste's warnings", got.warnings, ""],
    ["bmplist --strict display.bmp of the paste", `${ran.status} ${ran.stderr}`, "0 "]));
  record(`${name}: a drawing of 66 of 128 pixels and a paste of $ff,$3c warn of nothing, on the page or from bmplist --strict`, problems);

  // A name with a control character is shown quoted, as the command shows it.
  const oddName = "odd\nname.bmp";
  const odd = laidOutBmp([0, 0]);
  got = await upload(page, file(oddName, odd));
  want = command(odd, "odd\nname");
  record(`${name}: a name with a line feed is shown quoted, as the command shows it`, differ(
    ["warnings", lines(got.warnings, "warning"), lines(want.stderr, "warning")],
    ["status", got.status, '"odd\\x0aname.bmp": 2 rows, listed.']));

  // ---- The editor: big pixels, no shift under the pointer, the tools, undo and redo.
  await reload();
  const draw = async (rows) => {
    await reload();
    await page.evaluate((rows) => { document.getElementById("rows").value = String(rows); }, rows);
    return settle(page, () => page.click("#draw-start"));
  };
  const click = async (row, col) => {
    const p = await at(page, row, col);
    return settle(page, () => page.mouse.click(p.x, p.y));
  };
  const dragTo = async (a, b) => {
    const p = await at(page, ...a), q = await at(page, ...b);
    return settle(page, async () => {
      await page.mouse.move(p.x, p.y);
      await page.mouse.down();
      await page.mouse.move((p.x + q.x) / 2, (p.y + q.y) / 2);
      await page.mouse.move(q.x, q.y);
      await page.mouse.up();
    });
  };
  const zoomOf = () => page.evaluate(() => Number(document.getElementById("editor").dataset.zoom));
  const box = () => page.evaluate(() => JSON.stringify(document.getElementById("editor").getBoundingClientRect()));
  // A key the page ignores is a problem of the case that names it, in 20 s, not a run stopped by settle's 2 minutes.
  const key = (combo) => {
    const done = settle(page, async () => {
      const keys = combo.split("+");
      for (const k of keys.slice(0, -1)) await page.keyboard.down(k);
      await page.keyboard.press(keys.at(-1));
      for (const k of keys.slice(0, -1).reverse()) await page.keyboard.up(k);
    });
    done.catch(() => {});
    return Promise.race([done, new Promise((r) => setTimeout(() => r({ listing: `nothing shown within 20 s of ${combo}` }), 20000))]);
  };
  problems = [];
  await draw(8);
  problems.push(...differ(["8 rows: pixels of 24 px", await zoomOf(), 24],
    ["the editor's box", await page.evaluate(() => { const r = document.getElementById("editor").getBoundingClientRect(); return `${r.width}x${r.height}`; }), "192x192"]));
  const before = await box();
  got = await click(0, 0);
  const after1 = await box();
  got = await click(1, 1);
  problems.push(...differ(["after the first click", after1, before], ["after the second", await box(), before], ["two clicks", got.listing, "$80,$40,$0,$0,$0,$0,$0,$0"]));
  got = await key("Control+z");
  problems.push(...differ(["Ctrl+Z", got.listing, "$80,$0,$0,$0,$0,$0,$0,$0"]));
  got = await key("Control+Shift+Z");
  problems.push(...differ(["Ctrl+Shift+Z", got.listing, "$80,$40,$0,$0,$0,$0,$0,$0"]));
  await key("Control+z");
  got = await key("Control+y");
  problems.push(...differ(["Ctrl+Y", got.listing, "$80,$40,$0,$0,$0,$0,$0,$0"], ["still in place", await box(), before]));
  // A text field keeps its own Ctrl+Z.
  await page.click("#label");
  await page.keyboard.type("x");
  await page.keyboard.down("Control");
  await page.keyboard.press("z");
  await page.keyboard.up("Control");
  await new Promise((r) => setTimeout(r, 300));
  problems.push(...differ(["Ctrl+Z in the label", (await shows(page)).listing, "$80,$40,$0,$0,$0,$0,$0,$0"]));
  await draw(40);
  problems.push(...differ(["40 rows: pixels of 12 px", await zoomOf(), 12]));
  await page.select("#zoom", "32");
  problems.push(...differ(["zoomed to 32 px", await zoomOf(), 32]));
  record(`${name}: the editor: big pixels, a zoom, no shift after the first click, undo and redo`, problems);

  problems = [];
  for (const [tool, letter, act, listing] of [
    ["line", "l", () => dragTo([0, 0], [7, 7]), "$80,$40,$20,$10,$8,$4,$2,$1"],
    ["rect", "r", () => dragTo([1, 1], [3, 4]), "$0,$78,$48,$78,$0,$0,$0,$0"],
    ["box", "b", () => dragTo([3, 4], [1, 1]), "$0,$78,$78,$78,$0,$0,$0,$0"],
    ["fill", "f", () => click(2, 2), "$ff,$ff,$ff,$ff,$ff,$ff,$ff,$ff"],
  ]) {
    await draw(8);
    await page.focus("#views");
    await page.keyboard.press(letter);
    const chosen = await page.evaluate((t) => document.getElementById(`tool-${t}`).checked, tool);
    got = await act();
    problems.push(...differ([`${tool} (${letter})`, `${chosen} ${got.listing}`, `true ${listing}`]));
  }
  // The eraser, and fill within a closed shape.
  await page.focus("#views");
  await page.keyboard.press("e");
  got = await dragTo([0, 0], [0, 7]);
  problems.push(...differ(["the eraser", got.listing, "$0,$ff,$ff,$ff,$ff,$ff,$ff,$ff"]));
  await page.keyboard.press("l");
  await page.keyboard.press("r");
  await page.keyboard.press("e");
  await page.keyboard.press("f");
  got = await click(0, 3);
  problems.push(...differ(["fill of the cleared row", got.listing, "$ff,$ff,$ff,$ff,$ff,$ff,$ff,$ff"]));
  // From the keyboard: a line from (0,0) to (0,3), Space at each end.
  await draw(2);
  await page.focus("#views");
  await page.keyboard.press("l");
  await page.keyboard.press(" ");
  for (let i = 0; i < 3; ++i) await page.keyboard.press("ArrowRight");
  got = await settle(page, () => page.keyboard.press(" "));
  problems.push(...differ(["a line by the keyboard", got.listing, "$f0,$0"]));
  // Clear, a row added and removed at the bottom.
  got = await settle(page, () => page.click("#row-add"));
  problems.push(...differ(["a row added", got.listing, "$f0,$0,$0"]));
  got = await settle(page, () => page.click("#row-remove"));
  got = await settle(page, () => page.click("#row-remove"));
  problems.push(...differ(["two rows removed", got.listing, "$f0"]));
  got = await settle(page, () => page.click("#draw-clear"));
  problems.push(...differ(["cleared", got.listing, "$0"]));
  got = await key("Control+z");
  problems.push(...differ(["the clear undone", got.listing, "$f0"]));
  record(`${name}: the tools, each by its letter; the keyboard; clear; rows added and removed`, problems);

  // A picture control changed after drawing asks, then, replacing, derives the display from the picture again; Ctrl+Z brings the drawing back.
  problems = [];
  await reload();
  await upload(page, file("smiley.png", drawnPng(smiley)));
  await page.click("#draw-start");
  got = await click(0, 0);
  problems.push(...differ(["drawn on", got.listing, `$bc${smileyListing.slice(3)}`]));
  await setControls(page, { invert: true });
  got = await settle(page, () => page.click("#replace-yes"));
  problems.push(...differ(["inverted, from the picture", got.listing, listingOf(Buffer.from(smileyListing.split(",").map((e) => 0xff ^ parseInt(e.slice(1), 16))))]));
  await page.focus("#views");
  got = await key("Control+z");
  problems.push(...differ(["Ctrl+Z", got.listing, `$bc${smileyListing.slice(3)}`],
    ["Invert unticked again", await page.evaluate(() => document.getElementById("invert").checked), false]));
  got = await key("Control+z");
  problems.push(...differ(["Ctrl+Z again", got.listing, smileyListing]));
  record(`${name}: a picture control after drawing, replacing, takes the picture again; undo brings the drawing back`, problems);

  // ---- Pasted labels, C octal, the line of C. From a fresh page: the smiley drawn on above is an icon of its
  // own, and a paste of smiley beside it would be smiley_2.
  await reload();
  problems = [];
  for (const [text, listing, label, ready] of [
    ["smiley: .byte $3c,$42\n", "$3c,$42", "smiley", "smiley: .byte $3c,$42"],
    ["const uint8_t icon[] = {010, 020, 0377, 0x10, 0b11, 9};", "$8,$10,$ff,$10,$3,$9", "icon", "icon: .byte $8,$10,$ff,$10,$3,$9"],
    ["logo .byte 010,255", "$a,$ff", "logo", "logo: .byte $a,$ff"],
  ]) {
    await page.evaluate((t) => { document.getElementById("paste").value = t; }, text);
    got = await settle(page, () => page.click("#paste-show"));
    const names = await page.evaluate(() => ["bmp", "out", "txt"].map((e) => document.getElementById(`download-${e}`).download).join(" "));
    problems.push(...differ([`${JSON.stringify(text)}`, `${got.listing} | ${await page.evaluate(() => document.getElementById("ready").textContent.replaceAll("\u200b", ""))} | ${names}`,
      `${listing} | ${ready} | ${label}.bmp ${label}.out ${label}.txt`]));
  }
  await page.select("#directive", "c");
  problems.push(...differ(["the line of C", await page.evaluate(() => document.getElementById("ready").textContent.replaceAll("\u200b", "")), "const unsigned char logo[] = { 0x0a, 0xff };"]));
  await page.select("#directive", ".byte");
  record(`${name}: pasted labels name the line and the downloads; C reads 010 as 8; a line of C`, problems);

  // ---- Every answer is to the newest action. A picture that takes 1.5 s to
  // read: the page's next read of a file waits that long, once.
  problems = [];
  const slowly = () => page.evaluate(() => {
    const read = Blob.prototype.arrayBuffer;
    window.slowOnce = true;
    Blob.prototype.arrayBuffer = function () {
      if (!window.slowOnce) return read.call(this);
      window.slowOnce = false;
      return new Promise((r) => setTimeout(r, 1500)).then(() => read.call(this));
    };
  });
  const grey = file("grey.png", png(8, 2, new Uint8Array(64).map((_, i) => (i % 4 === 3 ? 255 : 150))));
  await reload();
  await upload(page, file("smiley.png", drawnPng(smiley)));
  // The threshold moved while the next picture decodes: that picture shows,
  // at that threshold (grey 150 set below 200, not below 128), not the one before it.
  await slowly();
  got = await settle(page, async () => {
    await (await page.$("#file")).uploadFile(grey);
    await page.evaluate(() => {
      const t = document.getElementById("threshold");
      t.value = "200";
      t.dispatchEvent(new Event("input"));
    });
  });
  problems.push(...differ(["the picture decoded, threshold moved meanwhile", `${got.listing} ${got.status} ${await page.evaluate(() => document.getElementById("opened").textContent)}`,
    "$ff,$ff grey.png, made one bit: 2 rows, listed. Opened grey.png."]));
  await setControls(page, { threshold: 128 });
  // A slow picture, then a small BMP at once: the BMP's result stays; meanwhile the old result is not current and its downloads are withdrawn.
  await upload(page, path.join(fixtures, "..", "..", "examples", "display.bmp"));
  await slowly();
  await (await page.$("#file")).uploadFile(grey);
  const during = await page.evaluate(() => ({
    stale: document.getElementById("result").classList.contains("stale"),
    withdrawn: ["bmp", "out", "txt"].every((e) => !document.getElementById(`download-${e}`).hasAttribute("href")),
  }));
  problems.push(...differ(["while decoding: not current, downloads withdrawn", JSON.stringify(during), JSON.stringify({ stale: true, withdrawn: true })]));
  got = await upload(page, file("small.bmp", laidOutBmp([7, 7])));
  await new Promise((r) => setTimeout(r, 2500));
  got = await shows(page);
  problems.push(...differ(["the BMP opened after the picture", `${got.listing} ${got.status} ${got.messages}`, "$7,$7 small.bmp: 2 rows, listed. "]));
  record(`${name}: every answer is to the newest action; a picture decoding marks the old result not current`, problems);

  // An action taken before the core has loaded is answered once it has.
  const early = await browser.newPage();
  await freshDocuments(early);
  await early.evaluateOnNewDocument(() => {
    document.addEventListener("DOMContentLoaded", () => {
      document.getElementById("paste").value = "$3c,$42";
      window.clickedWhile = document.body.dataset.ready;
      document.getElementById("paste-show").click();
      window.saidWhile = document.getElementById("result").hidden ? "" : document.getElementById("status").textContent;
    });
  });
  await page.evaluate(() => localStorage.clear());
  await early.goto(`file://${path.resolve(pagePath)}`);
  await early.waitForFunction(() => /listed\.$/.test(document.getElementById("status").textContent), { timeout: 20000 }).catch(() => {});
  got = await shows(early);
  const [clickedWhile, saidWhile] = await early.evaluate(() => [window.clickedWhile, window.saidWhile]);
  record(`${name}: "Show it" clicked before the core has loaded is answered once it has (clicked while ${clickedWhile})`,
    differ(["the listing", got.listing, "$3c,$42"], ["clicked before the core had loaded", clickedWhile, "wired"],
      ["what the page said meanwhile", saidWhile, "The converter is loading: this is answered once it has loaded."]));
  await early.close();
  // ---- At 390 pixels: after every action the result's first lines are in view, or the summary beside the control says what changed.
  problems = [];
  await page.setViewport({ width: 390, height: 844 });
  await reload();
  // Whether the result's heading and status are in view, else the summary of section, in view, with the status in it.
  const told = (section) => page.evaluate((section) => {
    const seen = (e) => { const r = e.getBoundingClientRect(); return !e.hidden && r.height > 0 && r.top >= 0 && r.bottom <= innerHeight; };
    const status = document.getElementById("status").textContent;
    if (seen(document.getElementById("result-heading")) && seen(document.getElementById("status"))) return "result";
    const s = document.getElementById(`${section}-summary`);
    return s && seen(s) && s.textContent.startsWith(status) && s.textContent.includes("Listing: $") ? "summary" : `neither (${status})`;
  }, section);
  const actions = [
    ["a BMP opened", "open", () => upload(page, path.join(fixtures, "..", "..", "examples", "display.bmp"))],
    // Wider than the display: its ways are said at once, in the picture's section.
    ["a wide picture opened", "picture", () => upload(page, file("logo.png", drawnPng(Array(64).fill(`${"#".repeat(40)}${".".repeat(88)}`))))],
    ["Scale to fit", "picture", async () => { await page.evaluate(() => document.getElementById("fit").scrollIntoView()); return setControls(page, { fit: true }); }],
    ["the threshold", "picture", async () => { await page.evaluate(() => document.getElementById("threshold").scrollIntoView()); return setControls(page, { threshold: 40 }); }],
    ["a paste", "paste", async () => {
      await page.evaluate(() => { document.getElementById("paste").value = "$3c,$42"; document.getElementById("paste").scrollIntoView(); });
      return settle(page, () => page.click("#paste-show"));
    }],
  ];
  for (const [what, section, act] of actions) {
    await act();
    const where = await told(section);
    if (where.startsWith("neither")) problems.push(`${what}: ${where}`);
  }
  // While drawing nothing scrolls, from the first change on: the paste's summary above goes with Draw.
  await page.click("#draw-start");
  const scrolled = await page.evaluate(() => scrollY);
  const top = await box();
  await settle(page, () => page.click("#draw-clear"));
  // The pasted listing's 2 rows: set pixels, then the warning that none is set comes back as they are cleared.
  for (const [r, c] of [[0, 0], [1, 3], [1, 7], [0, 0], [1, 3], [1, 7]]) await click(r, c);
  // (within a pixel: Firefox rounds a fractional layout either way as a row's byte changes)
  const close = (a, b) => (typeof a === "number" ? Math.abs(a - b) <= 1
    : Object.keys(b).every((k) => typeof b[k] !== "number" || Math.abs(a[k] - b[k]) <= 1));
  const near = (a, b) => (close(typeof a === "string" ? JSON.parse(a) : a, typeof b === "string" ? JSON.parse(b) : b) ? b : a);
  problems.push(...differ(["scrolled while drawing", near(await page.evaluate(() => scrollY), scrolled), scrolled], ["the editor moved", near(await box(), top), top],
    ["the editor in view", await page.evaluate(() => { const r = document.getElementById("editor").getBoundingClientRect(); return r.top >= 0 && r.bottom <= innerHeight; }), true]));
  record(`${name}: at 390 pixels every action shows the result or a summary beside its control; drawing scrolls nothing`, problems);

  // No break inside a word of the warnings or an entry of the listing; the line box grows with its text.
  problems = [];
  await upload(page, path.join(fixtures, "imagemagick-64-wide.bmp"));
  await page.evaluate(() => { document.getElementById("paste").value = Array.from({ length: 300 }, (_, i) => `$${(i * 37 & 255).toString(16)}`).join(","); });
  const breaks = (id, between) => page.evaluate((id, between) => {
    const e = document.getElementById(id);
    const walker = document.createTreeWalker(e, NodeFilter.SHOW_TEXT);
    const chars = [];
    for (let n; (n = walker.nextNode());)
      for (let i = 0; i < n.length; ++i) {
        const r = document.createRange();
        r.setStart(n, i);
        r.setEnd(n, i + 1);
        const rect = r.getClientRects()[0];
        if (rect) chars.push({ c: n.data[i], top: Math.round(rect.top) });
      }
    const bad = [];
    for (let i = 1; i < chars.length; ++i)
      if (chars[i].top > chars[i - 1].top + 2 && !new RegExp(between).test(chars[i - 1].c + chars[i].c))
        bad.push(chars.slice(Math.max(0, i - 8), i + 8).map((x) => x.c).join(""));
    return bad;
  }, id, between);
  for (const b of await breaks("warnings", "\\s|\\n")) problems.push(`the warnings break inside a word: ${JSON.stringify(b)}`);
  await settle(page, () => page.click("#paste-show"));
  for (const b of await breaks("listing", "^[,\u200b]")) problems.push(`the listing breaks inside an entry: ${JSON.stringify(b)}`);
  // What a selection of the listing copies: its entries, without the break opportunities.
  problems.push(...differ(["the listing selected and copied", await page.evaluate(() => {
    let copied = null;
    window.addEventListener("copy", (e) => { copied = e.clipboardData.getData("text/plain"); }, { once: true });
    getSelection().selectAllChildren(document.getElementById("listing"));
    document.execCommand("copy");
    getSelection().removeAllRanges();
    return copied;
  }), (await shows(page)).listing]));
  problems.push(...differ(["the ready line's box holds its text", await page.evaluate(() => {
    const e = document.getElementById("ready");
    return e.scrollHeight <= e.clientHeight + 1;
  }), true]));
  record(`${name}: warnings break between words, the listing after a comma, the line box grows`, problems);
  await page.setViewport({ width: 1280, height: 800 });

  // axe-core on the page with a result, warnings, the picture controls and the editor drawing.
  problems = [];
  for (const [what, act] of [
    ["a picture with warnings", () => upload(page, file("logo.png", drawnPng(Array(16).fill(`${"#".repeat(40)}${".".repeat(88)}`))))],
    ["drawing", async () => { await page.click("#draw-start"); return shows(page); }],
  ]) {
    await act();
    await page.addScriptTag({ path: path.join(here, "node_modules", "axe-core", "axe.min.js") });
    const violations = await page.evaluate(async () => (await axe.run(document)).violations
      .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(" ")).join(", ")}`));
    for (const v of violations) problems.push(`${what}: ${v}`);
  }
  record(`${name}: axe-core finds no violation`, problems);

  // Touch and the dark scheme: headless Firefox emulates neither a touch screen nor prefers-color-scheme through puppeteer.
  if (name === "chromium") {
    problems = [];
    await page.setViewport({ width: 390, height: 844, hasTouch: true, isMobile: true });
    await reload();
    await page.evaluate(() => { document.getElementById("rows").value = "8"; });
    await settle(page, () => page.click("#draw-start"));
    const p = await at(page, 2, 3);
    got = await settle(page, () => page.touchscreen.tap(p.x, p.y));
    problems.push(...differ(["a finger's tap", got.listing, "$0,$0,$10,$0,$0,$0,$0,$0"],
      ["the surface takes the touch", await page.evaluate(() => getComputedStyle(document.getElementById("editor")).touchAction), "none"],
      ["the page around it scrolls", await page.evaluate(() => getComputedStyle(document.getElementById("views")).touchAction), "auto"]));
    await page.setViewport({ width: 1280, height: 800 });
    await page.emulateMediaFeatures([{ name: "prefers-color-scheme", value: "dark" }]);
    await reload();
    await upload(page, path.join(fixtures, "..", "..", "examples", "display.bmp"));
    const colours = await page.evaluate(() => {
      const d = document.getElementById("display").getContext("2d").getImageData(0, 0, 8, 1).data;
      const hex = (i) => `#${[d[i], d[i + 1], d[i + 2]].map((v) => v.toString(16).padStart(2, "0")).join("")}`;
      const style = getComputedStyle(document.documentElement);
      return `${hex(0)} ${hex(4 * 2)} / ${style.getPropertyValue("--unlit").trim()} ${style.getPropertyValue("--lit").trim()}`;
    });
    const [painted, wanted] = colours.split(" / ");
    problems.push(...differ(["dark: the display in the dark scheme's colours", painted, wanted],
      ["dark: not the light scheme's", wanted === "#ffffff #111111", false]));
    await page.emulateMediaFeatures([{ name: "prefers-color-scheme", value: "light" }]);
    record(`${name}: a finger draws and the page scrolls around the surface; the dark scheme's display`, problems);
  } else {
    console.log(`skip ${name}: touch and the dark scheme: puppeteer's headless Firefox emulates neither a touch screen nor prefers-color-scheme`);
  }

  record(`${name}: no request leaves the page`, leaks);
  record(`${name}: no error in the console`, errors);
  await browser.close();
}

await each(browsers, run);
fs.rmSync(work, { recursive: true, force: true });
finish();
