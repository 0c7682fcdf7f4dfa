// The editor's cues and the user's work kept, in real browsers as page.mjs
// drives them: the grid and each row's number and byte beside it; a pencil
// that always draws, the right button that erases with no menu; the keys
// from the moment Draw is chosen, and a click on the display before Draw;
// the icon shifted and mirrored, each undone; the ellipse and the filled
// ellipse; a failed paste or open, and a bad control value, that leave the
// display as it was with the error beside its control; a picture control
// after hand edits that asks first; in Chromium a finger too.
// usage: node editor.mjs BMPLIST PAGE FIXTURES [BROWSER...]   (chromium firefox when none)
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { drawnPng, freshDocuments, launch, setControls as setEach, settle as settleFully, shows, verdicts } from "./lib.mjs";

const [, pagePath, fixtures, ...asked] = process.argv.slice(2);
const browsers = asked.length ? asked : ["chromium", "firefox"];
const work = fs.mkdtempSync(path.join(os.tmpdir(), "bmplist-editor-"));
const { record, finish, each } = verdicts();
// A case of the run, body(problems); one that throws (a wait that timed out) fails alone.
async function attempt(title, body) {
  const problems = [];
  try {
    await body(problems);
  } catch (e) {
    problems.push(String(e.message).split("\n")[0]);
  }
  record(title, problems);
}

// As lib.mjs's settle, but a case that waits in vain fails in 20 s, not 2 minutes.
const settle = (page, act) => Promise.race([settleFully(page, act),
  new Promise((_, reject) => setTimeout(() => reject(new Error("no result or message within 20 s")), 20000))]);

const differ = (...pairs) => pairs.filter(([, got, want]) => got !== want).map(([what, got, want]) => `${what}: [${got}], not [${want}]`);
const smiley = ["..####..", ".#....#.", "#.#..#.#", "#......#", "#.#..#.#", "#..##..#", ".#....#.", "..####.."];
const smileyListing = "$3c,$42,$a5,$81,$a5,$99,$42,$3c";
const displayBmp = path.join(fixtures, "..", "..", "examples", "display.bmp");

const upload = (page, file) => settle(page, async () => (await page.$("#file")).uploadFile(file));

function file(name, bytes) {
  const f = path.join(work, name);
  fs.writeFileSync(f, bytes);
  return f;
}

const at = (page, row, col) => page.evaluate((row, col) => {
  const e = document.getElementById("editor");
  const r = e.getBoundingClientRect(), z = Number(e.dataset.zoom);
  return { x: r.left + z * col + z / 2, y: r.top + z * row + z / 2 };
}, row, col);

const setControls = (page, controls) => setEach(page, controls, settle);

async function run(name) {
  const browser = await launch(name);
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 800 });
  // Each case takes a fresh page: the project the last case left in the browser's
  // storage would come back, and Draw would go on with its icon rather than make a new drawing.
  await freshDocuments(page);
  const errors = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  page.on("console", (m) => { if (m.type() === "error") errors.push(m.text()); });
  const reload = async () => {
    await page.goto(`file://${path.resolve(pagePath)}`);
    await page.waitForFunction(() => document.body.dataset.ready === "loaded");
  };
  const draw = async (rows) => {
    await reload();
    await page.evaluate((rows) => { document.getElementById("rows").value = String(rows); }, rows);
    return settle(page, () => page.click("#draw-start"));
  };
  const click = async (row, col, button = "left") => {
    const p = await at(page, row, col);
    return settle(page, () => page.mouse.click(p.x, p.y, { button }));
  };
  const drag = async (a, b, button = "left") => {
    const p = await at(page, ...a), q = await at(page, ...b);
    return settle(page, async () => {
      await page.mouse.move(p.x, p.y);
      await page.mouse.down({ button });
      await page.mouse.move((p.x + q.x) / 2, (p.y + q.y) / 2);
      await page.mouse.move(q.x, q.y);
      await page.mouse.up({ button });
    });
  };
  const key = (combo) => settle(page, async () => {
    const keys = combo.split("+");
    for (const k of keys.slice(0, -1)) await page.keyboard.down(k);
    await page.keyboard.press(keys.at(-1));
    for (const k of keys.slice(0, -1).reverse()) await page.keyboard.up(k);
  });
  const rowBytes = () => page.evaluate(() => [...document.getElementById("row-bytes")?.children ?? []].map((d) => d.textContent.replace(/\s+/g, " ").trim()).join(" | "));
  const visible = (id) => page.evaluate((id) => { const e = document.getElementById(id); return Boolean(e && !e.hidden && e.getClientRects().length); }, id);
  let got;

  // The grid and each row's number and byte, the byte following the pixels drawn as they are drawn, before the result.
  await attempt(`${name}: a grid, and each row's number and byte beside it as it is drawn`, async (problems) => {
  // A cell's size alone passes a grid that is not drawn, or not over the pixels, or of one size whatever the zoom.
  const grid = () => page.evaluate(() => {
    const g = document.getElementById("grid");
    if (!g || !g.getClientRects().length) return "not shown";
    const s = getComputedStyle(g), a = g.getBoundingClientRect(), b = document.getElementById("editor").getBoundingClientRect();
    const over = ["left", "top", "width", "height"].every((k) => Math.abs(a[k] - b[k]) <= 1);
    return `${s.backgroundSize.split(",")[0]}, ${(s.backgroundImage.match(/gradient/g) ?? []).length} sets of lines, ${over ? "over the pixels" : "off the pixels"}`;
  });
  await draw(40);
  problems.push(...differ(["the grid at 40 rows", await grid(), "12px 12px, 2 sets of lines, over the pixels"]));
  await draw(4);
  problems.push(...differ(["the grid", await grid(), "24px 24px, 2 sets of lines, over the pixels"],
    ["the rows beside", await rowBytes(), "0 $00 | 1 $00 | 2 $00 | 3 $00"]));
  const p23 = await at(page, 2, 3), p25 = await at(page, 2, 5);
  await page.mouse.move(p23.x, p23.y);
  await page.mouse.down();
  await page.mouse.move(p25.x, p25.y);
  problems.push(...differ(["mid-stroke", await rowBytes(), "0 $00 | 1 $00 | 2 $1c | 3 $00"]));
  // The listing as the event that ends the stroke is done with: a small drawing is listed then, in the frame the stroke
  // ends in (a worker's answer comes no sooner than the frame after it).
  await page.evaluate(() => addEventListener("pointerup", () => {
    window.listedAtUp = document.getElementById("listing").textContent.replaceAll("\u200b", "");
  }, { once: true }));
  got = await settle(page, () => page.mouse.up());
  problems.push(...differ(["the listing", got.listing, "$0,$0,$1c,$0"], ["after the stroke", await rowBytes(), "0 $00 | 1 $00 | 2 $1c | 3 $00"],
    ["listed as the pointer is let go", await page.evaluate(() => window.listedAtUp), "$0,$0,$1c,$0"]));
  got = await key("Control+z");
  problems.push(...differ(["undone", await rowBytes(), "0 $00 | 1 $00 | 2 $00 | 3 $00"]));
  });

  // The pencil draws wherever its stroke starts; the right button erases, and opens no menu on the surface.
  await attempt(`${name}: the pencil always draws; the right button erases, with no menu`, async (problems) => {
  await draw(2);
  await click(0, 0);
  got = await drag([0, 0], [0, 3]);
  problems.push(...differ(["a pencil stroke from a lit pixel", got.listing, "$f0,$0"]));
  got = await drag([0, 1], [0, 2], "right");
  problems.push(...differ(["the right button", got.listing, "$90,$0"]));
  got = await click(0, 0, "right");
  problems.push(...differ(["a right click", got.listing, "$10,$0"]));
  problems.push(...differ(["the menu", await page.evaluate(() => {
    const e = new MouseEvent("contextmenu", { bubbles: true, cancelable: true, button: 2 });
    return document.getElementById("editor").dispatchEvent(e) ? "opens" : "none";
  }), "none"]));
  });

  // Draw chosen: the keys are the surface's at once, a letter, the arrows and Space.
  await attempt(`${name}: keys work from the moment Draw is chosen; a click on the display before Draw draws`, async (problems) => {
  await draw(2);
  problems.push(...differ(["the focus", await page.evaluate(() => document.activeElement.id), "views"]));
  await page.keyboard.press("l");
  problems.push(...differ(["L chooses the line", await page.evaluate(() => document.getElementById("tool-line").checked), true]));
  await page.keyboard.press("ArrowDown");
  await page.keyboard.press(" ");
  await page.keyboard.press("ArrowRight");
  await page.keyboard.press("ArrowRight");
  got = await settle(page, () => page.keyboard.press(" "));
  problems.push(...differ(["a line by the keys", got.listing, "$0,$e0"]));
  // A click on the display shown, before Draw, draws on it.
  await reload();
  await upload(page, displayBmp);
  got = await click(0, 0);
  problems.push(...differ(["a click before Draw", got.listing, `$bc${smileyListing.slice(3)}`],
    ["Draw is on", await page.evaluate(() => document.getElementById("draw-start").getAttribute("aria-pressed")), "true"]));
  });

  // Shifted a pixel each way and mirrored, by buttons and keys, each a step undone in turn.
  await attempt(`${name}: the icon shifted a pixel each way and mirrored both ways, each undone`, async (problems) => {
  await draw(3);
  await click(0, 0);
  const steps = [
    ["shift right", () => settle(page, () => page.click("#shift-right")), "$40,$0,$0"],
    ["Shift+ArrowDown", async () => { await page.focus("#views"); return key("Shift+ArrowDown"); }, "$0,$40,$0"],
    ["Shift+ArrowLeft", () => key("Shift+ArrowLeft"), "$0,$80,$0"],
    ["shift left, round to the right edge", () => settle(page, () => page.click("#shift-left")), "$0,$1,$0"],
    ["shift up", () => settle(page, () => page.click("#shift-up")), "$1,$0,$0"],
    ["Shift+ArrowUp, round to the bottom", async () => { await page.focus("#views"); return key("Shift+ArrowUp"); }, "$0,$0,$1"],
    ["mirror left to right", () => settle(page, () => page.click("#mirror-across")), "$0,$0,$80"],
    ["mirror top to bottom", () => settle(page, () => page.click("#mirror-down")), "$80,$0,$0"],
    ["H", async () => { await page.focus("#views"); return key("h"); }, "$1,$0,$0"],
    ["V", () => key("v"), "$0,$0,$1"],
    // With Shift (or Caps Lock) the key is "H" or "V": a mirror still.
    ["Shift+H", () => key("Shift+H"), "$0,$0,$80"],
    ["Shift+V", () => key("Shift+V"), "$80,$0,$0"],
  ];
  const listings = ["$80,$0,$0"];
  for (const [what, act, listing] of steps) {
    got = await act();
    problems.push(...differ([what, got.listing, listing]));
    listings.push(listing);
  }
  await page.focus("#views");
  for (let i = listings.length - 2; i >= 0; --i) {
    got = await key("Control+z");
    problems.push(...differ([`undo to step ${i}`, got.listing, listings[i]]));
  }
  });

  // The ellipse (O) and the filled ellipse (D) in the box dragged, either way round.
  await attempt(`${name}: the ellipse (O) and the filled ellipse (D)`, async (problems) => {
  for (const [letter, from, to, listing] of [
    ["o", [0, 0], [4, 4], "$70,$88,$88,$88,$70,$0"],
    ["d", [4, 4], [0, 0], "$70,$f8,$f8,$f8,$70,$0"],
    ["o", [0, 0], [2, 7], "$3c,$c3,$3c,$0,$0,$0"],
  ]) {
    await draw(6);
    await page.keyboard.press(letter);
    got = await drag(from, to);
    problems.push(...differ([`${letter} from ${from} to ${to}`, got.listing, listing]));
  }
  });

  // A failed paste or open: the display as it was, the error beside its field, and Draw goes on with the drawing.
  await attempt(`${name}: a failed paste or open leaves the display as it was, the error beside its field`, async (problems) => {
  await draw(2);
  await click(0, 0);
  await page.evaluate(() => { document.getElementById("paste").value = "$3c,$4z"; });
  got = await settle(page, () => page.click("#paste-show"));
  problems.push(...differ(["after a paste typo", `${got.result} ${got.listing}`, "true $80,$0"],
    ["its message", got.messages.length === 1 && got.messages[0].startsWith("paste-section: The listing cannot be read:") ? "beside the paste" : got.messages.join(), "beside the paste"],
    ["the downloads", await page.evaluate(() => Boolean(document.getElementById("download-bmp").href)), true]));
  await page.click("#draw-start");
  got = await click(1, 1);
  problems.push(...differ(["Draw after it", got.listing, "$80,$40"]));
  got = await upload(page, file("junk.png", Buffer.from("not a picture")));
  problems.push(...differ(["after a file that is no picture", `${got.result} ${got.listing}`, "true $80,$40"],
    ["its message", got.messages.length === 1 && got.messages[0].startsWith("open: bmplist: junk.png: cannot read the picture") ? "beside the file" : got.messages.join(), "beside the file"]));
  got = await upload(page, file("huge.bmp", Buffer.alloc(9 * 1024 * 1024)));
  problems.push(...differ(["after a bitmap too large", `${got.result} ${got.listing}`, "true $80,$40"]));
  });

  // A picture control after hand edits asks; kept, the controls go back; replaced, the picture comes again, and undo brings the edits back.
  await attempt(`${name}: a picture control after hand edits asks before it replaces them`, async (problems) => {
  await reload();
  await upload(page, file("smiley.png", drawnPng(smiley)));
  await page.click("#draw-start");
  got = await click(0, 0);
  const edited = `$bc${smileyListing.slice(3)}`;
  got = await setControls(page, { invert: true });
  problems.push(...differ(["asked", await visible("replace-edits"), true], ["the edits kept meanwhile", got.listing, edited]));
  await page.click("#replace-no");
  got = await shows(page);
  problems.push(...differ(["kept", `${got.listing} ${await page.evaluate(() => document.getElementById("invert").checked)} ${await visible("replace-edits")}`, `${edited} false false`]));
  await setControls(page, { threshold: 100 });
  await setControls(page, { threshold: 90 });
  got = await settle(page, () => page.click("#replace-yes"));
  problems.push(...differ(["replaced", `${got.listing} ${await visible("replace-edits")}`, `${smileyListing} false`]));
  await page.focus("#views");
  got = await key("Control+z");
  problems.push(...differ(["undone", got.listing, edited], ["the threshold back", await page.evaluate(() => document.getElementById("threshold").value), "128"]));
  });

  // An empty or bad control value: the last good result stays, the message beside the control.
  await attempt(`${name}: an empty or bad control value says so beside it and keeps the last good result`, async (problems) => {
  await reload();
  await upload(page, file("smiley.png", drawnPng(smiley)));
  for (const [what, controls, says] of [
    ["empty fit rows", { fit: true, "fit-rows": "" }, "picture-controls: Rows must be a whole number from 1 to 65,535."],
    ["too many fit rows", { fit: true, "fit-rows": 70000 }, "picture-controls: 70,000 rows: this page takes at most 65,535."],
  ]) {
    got = await setControls(page, controls);
    problems.push(...differ([what, `${got.result} ${got.listing} ${got.messages.join()}`, `true ${smileyListing} ${says}`]));
  }
  got = await setControls(page, { "fit-rows": 8 });
  problems.push(...differ(["mended", `${got.listing} ${got.messages.join()}`, `${smileyListing} `]));
  await page.evaluate(() => { document.getElementById("rows").value = ""; document.getElementById("rows").dispatchEvent(new Event("change")); });
  got = await shows(page);
  problems.push(...differ(["empty rows to draw", `${got.result} ${got.listing} ${got.messages.join()}`, `true ${smileyListing} draw: Rows must be a whole number from 1 to 2,097,136.`]));
  });

  // A finger: a tap on the display shown before Draw draws, a stroke from a lit pixel draws on.
  if (name === "chromium") {
    await attempt(`${name}: a finger draws before Draw, and from a lit pixel`, async (problems) => {
    await page.setViewport({ width: 390, height: 844, hasTouch: true, isMobile: true });
    await reload();
    await upload(page, displayBmp);
    // As a user would, the display scrolled into view below the tools.
    await page.evaluate(() => document.getElementById("editor").scrollIntoView({ block: "center" }));
    const p = await at(page, 0, 0);
    got = await settle(page, () => page.touchscreen.tap(p.x, p.y));
    problems.push(...differ(["a tap before Draw", got.listing, `$bc${smileyListing.slice(3)}`]));
    const a = await at(page, 1, 1), b = await at(page, 1, 4);
    got = await settle(page, async () => {
      await page.touchscreen.touchStart(a.x, a.y);
      await page.touchscreen.touchMove((a.x + b.x) / 2, a.y);
      await page.touchscreen.touchMove(b.x, b.y);
      await page.touchscreen.touchEnd();
    });
    problems.push(...differ(["a finger's stroke from a lit pixel", got.listing, `$bc,$7a${smileyListing.slice(7)}`]));
    await page.setViewport({ width: 1280, height: 800 });
    });
  }
  record(`${name}: no error in the console`, errors);
  await browser.close();
}

await each(browsers, run);
fs.rmSync(work, { recursive: true, force: true });
finish();
