// The page's layout as a user of a phone and of a laptop meets it, in real
// browsers, at 390 x 844, 1280 x 800 and 1366 x 768: nothing off the side
// whatever a name holds; every tap target at least 24 x 24 CSS pixels; Copy
// and the downloads in view without scrolling anything but the page; on the
// phone, the display and its listing within a screen of the control last
// used. Also a wide picture turned (its rows to fit and the sizes promised
// follow), its thumbnail beside the display with the window of the columns
// kept, a label made an identifier of the form chosen, and axe-core.
// usage: node layout.mjs PAGE [BROWSER...]   (chromium firefox when none)
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { drawnPng, freshDocuments, launch, settle, upload, verdicts } from "./lib.mjs";

const [pagePath, ...asked] = process.argv.slice(2);
const here = path.dirname(new URL(import.meta.url).pathname);
const browsers = asked.length ? asked : ["chromium", "firefox"];
const work = fs.mkdtempSync(path.join(os.tmpdir(), "bmplist-layout-"));
const { record, finish, each } = verdicts();
const SIZES = [[390, 844], [1280, 800], [1366, 768]];

function file(name, bytes) {
  const f = path.join(work, name);
  fs.writeFileSync(f, bytes);
  return f;
}

// A name with no break in it, longer than any window is wide.
const LONG = "a_name_longer_than_any_window_is_wide".repeat(4);
// 64 x 16, a bar in columns 0 to 19: wider than the 8 columns the display shows.
const widePng = file(`${LONG}.png`, drawnPng(Array(16).fill(`${"#".repeat(20)}${".".repeat(44)}`)));
const narrowPng = file("arrow.png", drawnPng(["...##...", "..####..", ".######.", "...##...", "...##...", "...##..."]));
const smileyBmp = path.join(here, "..", "..", "examples", "display.bmp");

async function open(page) {
  await page.goto(`file://${path.resolve(pagePath)}`);
  await page.waitForFunction(() => document.body.dataset.ready === "loaded", { timeout: 60000 });
}

const setControl = (page, id, value) => settle(page, () => page.evaluate((id, value) => {
  const e = document.getElementById(id);
  if (typeof value === "boolean") e.checked = value;
  else e.value = String(value);
  e.dispatchEvent(new Event("input"));
  e.dispatchEvent(new Event("change"));
}, id, value));

// What is wider than the window.
// A box of the page that scrolls or clips sideways puts its end off the side as surely as the page would;
// a field's own text, which the field scrolls as it is typed, and a name cut with an ellipsis, which says it goes on, do not count.
const overflow = (page) => page.evaluate(() => {
  const width = document.scrollingElement.scrollWidth;
  const problems = width > innerWidth ? [`the page is ${width} px wide in a window of ${innerWidth}`] : [];
  for (const e of document.body.querySelectorAll("*")) {
    if (e.matches("input, textarea, select, option, canvas, script, style") || !e.getClientRects().length) continue;
    const style = getComputedStyle(e);
    if (e.scrollWidth > e.clientWidth + 1 && style.overflowX !== "visible" && style.textOverflow !== "ellipsis")
      problems.push(`#${e.id || e.tagName} is ${e.scrollWidth} px wide in a box of ${e.clientWidth}`);
  }
  return problems;
});

// Every control in view smaller than 24 x 24 CSS pixels.
const smallTargets = (page) => page.evaluate(() => [...document.querySelectorAll("button, input, select, textarea, a[href], a[aria-disabled], [tabindex]")]
  .filter((e) => e.getClientRects().length > 0 && getComputedStyle(e).visibility !== "hidden" && e.tabIndex !== -1)
  .map((e) => [e, e.getBoundingClientRect()])
  .filter(([, r]) => r.width < 24 || r.height < 24)
  .map(([e, r]) => `#${e.id || e.name || e.tagName} is ${Math.round(r.width)} x ${Math.round(r.height)}`));

// Each of ids not wholly in view as the page stands, or only by scrolling a box inside the page.
const notInView = (page, ids) => page.evaluate((ids) => ids.flatMap((id) => {
  const e = document.getElementById(id);
  const r = e.getBoundingClientRect();
  const problems = [];
  if (r.height === 0 || r.top < 0 || r.bottom > innerHeight || r.left < 0 || r.right > innerWidth)
    problems.push(`#${id} is not in view (${Math.round(r.top)} to ${Math.round(r.bottom)} of ${innerHeight})`);
  for (let a = e.parentElement; a && a !== document.body; a = a.parentElement) {
    const s = getComputedStyle(a);
    if (!/(auto|scroll)/.test(s.overflowY + s.overflowX)) continue;
    const box = a.getBoundingClientRect();
    if (a.scrollTop !== 0 || r.top < box.top || r.bottom > box.bottom)
      problems.push(`#${id} is in a box that scrolls (#${a.id}, scrolled ${a.scrollTop})`);
  }
  return problems;
}), ids);

// How far, in CSS pixels, the display (its part in view in #views) and the listing are from the control id, up or down.
const distances = (page, id) => page.evaluate((id) => {
  const gap = (a, b) => Math.max(0, a.top - b.bottom, b.top - a.bottom);
  const c = document.getElementById(id).getBoundingClientRect();
  const d = document.getElementById("display").getBoundingClientRect(), v = document.getElementById("views").getBoundingClientRect();
  const seen = { top: Math.max(d.top, v.top), bottom: Math.min(d.bottom, v.bottom) };
  return { display: Math.round(gap(c, seen)), listing: Math.round(gap(c, document.getElementById("listing").getBoundingClientRect())), screen: innerHeight };
}, id);

async function run(name) {
  const browser = await launch(name);
  const page = await browser.newPage();
  await freshDocuments(page);
  const errors = [];
  page.on("pageerror", (e) => errors.push(String(e)));

  for (const [width, height] of SIZES) {
    const size = `${width} x ${height}`;
    await page.setViewport({ width, height });
    await open(page);

    // Nothing off the side: a name with no break in it, in the opened line, the warnings, the downloads and the label.
    let problems = [];
    await upload(page, widePng);
    problems.push(...await overflow(page));
    await page.evaluate((long) => {
      const label = document.getElementById("label");
      label.value = long;
      label.dispatchEvent(new Event("input"));
    }, LONG);
    await page.waitForFunction(() => document.getElementById("ready").textContent.startsWith("a_name"));
    problems.push(...await overflow(page));
    // A pasted listing's label names the downloads and the status.
    await page.evaluate((long) => { document.getElementById("paste").value = `${long}: .byte $3c,$42`; }, LONG);
    await settle(page, () => page.click("#paste-show"));
    problems.push(...(await overflow(page)).map((p) => `a pasted label: ${p}`));
    record(`${name} ${size}: no horizontal scroll with a long file name and label`, problems);

    // Copy and the downloads in view, as the page stands once the file is open.
    await open(page);
    await upload(page, smileyBmp);
    problems = await notInView(page, ["copy", "copy-ready", "download-bmp", "download-out", "download-txt"]);
    await upload(page, widePng);
    problems.push(...(await notInView(page, ["copy", "copy-ready", "download-bmp", "download-out", "download-txt"])).map((p) => `a wide picture: ${p}`));
    record(`${name} ${size}: Copy and the downloads in view without a nested scroll`, problems);

    // Tap targets, with a result and its picture's controls, and while drawing.
    problems = await smallTargets(page);
    await page.click("#draw-start");
    problems.push(...(await smallTargets(page)).map((p) => `drawing: ${p}`));
    record(`${name} ${size}: every tap target at least 24 x 24`, [...new Set(problems)]);

    if (width < 600) {
      // On the phone: each control used, then how far the display and its listing are from it.
      problems = [];
      await open(page);
      const far = async (what, id) => {
        const d = await distances(page, id);
        if (d.display > d.screen) problems.push(`${what}: the display is ${d.display} px from #${id}`);
        if (d.listing > d.screen) problems.push(`${what}: the listing is ${d.listing} px from #${id}`);
      };
      await upload(page, smileyBmp);
      await far("a BMP opened", "file");
      await upload(page, widePng);
      await far("a wide picture opened", "file");
      for (const [id, value] of [["fit", true], ["fit-rows", 4], ["rotate", 180], ["threshold", 90], ["invert", true], ["placement-drawn", true]]) {
        await page.evaluate((id) => document.getElementById(id).scrollIntoView({ block: "center" }), id);
        await setControl(page, id, value);
        await far(`#${id} changed`, id);
      }
      await page.evaluate(() => { document.getElementById("paste").value = "$3c,$42,$a5,$81"; document.getElementById("paste").scrollIntoView({ block: "center" }); });
      await settle(page, () => page.click("#paste-show"));
      await far("a paste shown", "paste-show");
      await page.evaluate(() => document.getElementById("draw-start").scrollIntoView({ block: "center" }));
      await page.click("#draw-start");
      await far("Draw", "draw-start");
      // The project's controls come last, screens below the display: what they did is summed up beside them, listing and all.
      // Pressed as a finger would, focus and all, but not by where it is: Draw's own result may still move the page.
      await page.evaluate(() => document.getElementById("icon-add").scrollIntoView({ block: "center" }));
      await settle(page, () => page.evaluate(() => { const b = document.getElementById("icon-add"); b.focus(); b.click(); }));
      const summary = await page.evaluate(() => {
        const s = document.getElementById("project-summary").getBoundingClientRect(), c = document.getElementById("icon-add").getBoundingClientRect();
        return { text: document.getElementById("project-summary").textContent, shown: s.height > 0, gap: Math.round(Math.max(0, s.top - c.bottom, c.top - s.bottom)), screen: innerHeight };
      });
      if (!summary.shown || summary.gap > summary.screen || !/listed\. .*Listing: \$0/.test(summary.text))
        problems.push(`an icon added: the project's summary [${summary.text}] ${summary.shown ? `is ${summary.gap} px from #icon-add` : "is not shown"}`);
      record(`${name} ${size}: the display and its listing within a screen of the control last used`, problems);
    }
  }

  await page.setViewport({ width: 1280, height: 800 });
  await open(page);

  // A quarter turn: the rows to fit follow the proportions, and so do the sizes said.
  let problems = [];
  await upload(page, widePng);
  const fitTold = () => page.evaluate(() => ({
    rows: document.getElementById("fit-rows").value,
    size: document.getElementById("fit-size").textContent,
    hint: document.getElementById("warnings").textContent.match(/it is then \d+ x \d+ pixels/)?.[0] ?? "",
  }));
  let told = await fitTold();
  const want = (rows, w, h, hint) => [["rows", told.rows, String(rows)], ["size", told.size, `: ${w} x ${h} pixels, in ${rows} rows`],
    ["hint", told.hint, hint]].filter(([, got, wanted]) => got !== wanted).map(([what, got, wanted]) => `${what}: [${got}], not [${wanted}]`);
  problems.push(...want(2, 8, 2, "it is then 8 x 2 pixels").map((p) => `as opened: ${p}`));
  await setControl(page, "rotate", 90);
  told = await fitTold();
  problems.push(...want(32, 8, 32, "it is then 8 x 32 pixels").map((p) => `turned 90°: ${p}`));
  await setControl(page, "rotate", 180);
  told = await fitTold();
  problems.push(...want(2, 8, 2, "it is then 8 x 2 pixels").map((p) => `turned 180°: ${p}`));
  record(`${name}: Rotate updates the rows to fit and the sizes promised`, problems);

  // The thumbnail beside the display, its window over the columns kept.
  problems = [];
  // Read once the views' own paints, which follow the result by a frame or two and a question to the core, have landed.
  const thumb = () => page.evaluate(async () => {
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(r, 200))));
    const v = document.getElementById("columns-view"), w = document.getElementById("columns-window"), c = document.getElementById("columns-picture");
    const e = document.getElementById("editor").getBoundingClientRect(), r = c.getBoundingClientRect(), b = w.getBoundingClientRect();
    const d = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
    let dark = 0;
    for (let i = 0; i < d.length; i += 4) dark += d[i] < 128;
    return { shown: v.getClientRects().length > 0, beside: r.left >= e.right && r.top < e.bottom && r.bottom > e.top, dark: dark / (c.width * c.height),
      window: w.getClientRects().length > 0 ? [Math.round((100 * (b.left - r.left)) / r.width), Math.round((100 * b.width) / r.width)] : null };
  });
  await setControl(page, "rotate", 0);
  let t = await thumb();
  if (!t.shown || !t.beside) problems.push(`a wide picture: the thumbnail ${t.shown ? "is not beside the display" : "is not shown"}`);
  // The bar is 20 of 64 columns: about 31 % of the thumbnail dark.
  if (Math.abs(t.dark - 20 / 64) > 0.03) problems.push(`the thumbnail is ${Math.round(100 * t.dark)} % dark, not the picture's 31 %`);
  if (String(t.window) !== "0,13") problems.push(`the window is at [${t.window}] %, not [0,13]`);
  await setControl(page, "columns-from", 32);
  t = await thumb();
  if (String(t.window) !== "50,13") problems.push(`columns from 32: the window is at [${t.window}] %, not [50,13]`);
  await setControl(page, "fit", true);
  t = await thumb();
  if (!t.shown || t.window !== null) problems.push(`scaled to fit: the thumbnail ${t.shown ? "still has its window" : "is not shown"}`);
  await upload(page, narrowPng);
  t = await thumb();
  if (!t.shown || t.window !== null) problems.push(`a picture 8 wide: the thumbnail ${t.shown ? "has a window" : "is not shown"}`);
  // The arrow is 18 of its 48 pixels dark, and so is its thumbnail: nothing else drawn over it (the bitmap's pixels once were).
  if (Math.abs(t.dark - 18 / 48) > 0.03) problems.push(`a picture 8 wide: the thumbnail is ${Math.round(100 * t.dark)} % dark, not the picture's 38 %`);
  await upload(page, smileyBmp);
  if ((await thumb()).shown) problems.push("a BMP: a thumbnail is shown");
  record(`${name}: the picture's thumbnail beside the display, with the window of the columns kept`, problems);

  // A label typed is made an identifier of the form chosen, and the page says what it became.
  problems = [];
  for (const [label, form, line, says] of [
    ["my icon 2", "c", "const unsigned char my_icon_2[] = { 0x3c,", "my_icon_2"],
    ["my icon 2", ".byte", "my_icon_2: .byte $3c,", "my_icon_2"],
    ["int", "c", "const unsigned char int_[] = {", "int_"],
    ["int", "db", "int: db $3c,", ""],
    ["2nd-logo", "dc.b", "_2nd_logo: dc.b $3c,", "_2nd_logo"],
    ["logo", "c", "const unsigned char logo[] = {", ""],
  ]) {
    await page.select("#directive", form);
    // Emptied by a script: Firefox under puppeteer selects nothing with a triple click.
    await page.evaluate(() => { document.getElementById("label").value = ""; });
    await page.type("#label", label);
    const got = await page.waitForFunction((line) => {
      const ready = document.getElementById("ready").textContent.replaceAll("\u200b", "");
      return ready.startsWith(line) && ready;
    }, { timeout: 3000 }, line).then((h) => h.jsonValue(), async () => page.evaluate(() => document.getElementById("ready").textContent.replaceAll("\u200b", "")));
    if (!got.startsWith(line)) problems.push(`${JSON.stringify(label)} as ${form}: the line is [${got.slice(0, 50)}], not [${line}…]`);
    const note = await page.evaluate(() => document.getElementById("label-used")?.textContent ?? "");
    if (says ? !note.includes(says) : note !== "") problems.push(`${JSON.stringify(label)} as ${form}: the page says [${note}]`);
  }
  record(`${name}: a label typed is made an identifier of the form chosen, and said`, problems);

  // axe-core at 390 and at 1280, with a wide picture's result and its controls, and drawing.
  problems = [];
  for (const [width, height] of [[390, 844], [1280, 800]]) {
    await page.setViewport({ width, height });
    await open(page);
    await upload(page, widePng);
    for (const what of ["a wide picture", "drawing"]) {
      if (what === "drawing") await page.click("#draw-start");
      await page.addScriptTag({ path: path.join(here, "node_modules", "axe-core", "axe.min.js") });
      const violations = await page.evaluate(async () => (await axe.run(document)).violations
        .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(" ")).join(", ")}`));
      for (const v of violations) problems.push(`${width}, ${what}: ${v}`);
    }
  }
  record(`${name}: axe-core finds no violation at 390 and 1280`, problems);
  record(`${name}: no error on the page`, errors);
  await browser.close();
}

await each(browsers, run);
fs.rmSync(work, { recursive: true, force: true });
finish();
