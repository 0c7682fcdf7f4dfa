// The page's figures, in each browser: how long it takes for a bitmap of
// 1,048,576 rows (4 MiB), from the file chosen (the input's change event) to
// the listing shown (the status "..., listed." and the listing on the page,
// painted), and that time over the command's on the same file; how long a
// 128 x 64 picture's threshold or Scale to fit takes, from the control's
// input event to the result painted; a project of 64 icons opened from its
// file (to the display shown and every export made) and its exports made
// again (asm, C, zip and the project file); a stroke on a 16-row icon, from
// the pointer let go to the listing painted; and the page's first paint and
// the moment it is ready (the core loaded), from navigation, the first paint
// beside its target of 100 ms. Figures only: it asserts nothing about speed.
// Each figure is the median of RUNS runs.
// usage: node bench.mjs BMPLIST PAGE [BROWSER...]   (chromium firefox when none)
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { bmpHeader, freshDocuments, launch, png } from "./lib.mjs";

const RUNS = 7;
const ROWS = 1048576;
const [given, pagePath, ...asked] = process.argv.slice(2);
const bmplist = path.resolve(given);
const browsers = asked.length ? asked : ["chromium", "firefox"];
const work = fs.mkdtempSync(path.join(os.tmpdir(), "bmplist-bench-"));
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const url = `file://${path.resolve(pagePath)}`;

// A page of an 8 x 16 surface #editor whose letting go sets #status at once, as a listing would.
const FLOOR_PAGE = `<!doctype html><body style="margin:0"><div id="editor" style="width:256px;height:512px;background:#ccc"></div>
<p id="status"></p><script>document.getElementById("editor").addEventListener("pointerup", () => {
document.getElementById("status").textContent = "listed."; });</script>`;

// A one-bit BMP header, 32 pixels wide and ROWS high, then rows of varied pixels.
const bmp = Buffer.alloc(62 + 4 * ROWS);
bmpHeader(ROWS).copy(bmp);
for (let i = 62; i < bmp.length; ++i) bmp[i] = (i * 7919) >> 5 & 0xff;
const file = path.join(work, "display.bmp");
fs.writeFileSync(file, bmp);

// A 128 x 64 picture of greys: a logo as a user would scale to fit.
const logo = new Uint8Array(4 * 128 * 64);
for (let i = 0; i < 128 * 64; ++i) logo.set([(i * 37) & 255, (i * 11) & 255, (i >> 5) & 255, 255], 4 * i);
const logoFile = path.join(work, "logo.png");
const projectFile = path.join(work, "icons.bmplist.json");
fs.writeFileSync(logoFile, png(128, 64, logo));
const floorPage = path.join(work, "floor.html");
fs.writeFileSync(floorPage, FLOOR_PAGE);

// The command: the whole process, started and waited for, on the same file.
const times = [];
for (let i = 0; i < 3 * RUNS; ++i) {
  const t0 = performance.now();
  const r = spawnSync(bmplist, ["display.bmp"], { cwd: work });
  times.push(performance.now() - t0);
  if (r.status !== 0 && r.status !== 1) throw new Error(`bmplist exited with ${r.status}`);
}
const commandMs = median(times);
console.log(`command: ${ROWS} rows: ${commandMs.toFixed(1)} ms (median of ${times.length} runs, process start to exit)`);

// Resolves, in the page, to the time from start() to the next "..., listed." painted.
const listed = (page, start) => page.evaluate((start) => new Promise((resolve) => {
  const status = document.getElementById("status");
  status.textContent = "…";
  let t0 = 0;
  new MutationObserver((_, o) => {
    if (/listed\.$/.test(status.textContent)) {
      o.disconnect();
      // The result on the screen: after the next frame is painted.
      requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - t0)));
    }
  }).observe(status, { childList: true, characterData: true, subtree: true });
  t0 = performance.now();
  new Function(start)();
}), start);

const figures = (xs, digits = 0) => `${median(xs).toFixed(digits)} ms (median of ${xs.length}; runs ${xs.map((t) => t.toFixed(digits)).join(", ")})`;

// Strokes on the page's #editor, one a run: each from the pointer let go to
// #status saying "listed." and a frame painted after, and the longest a move took to handle.
async function strokeTimes(page) {
  const strokes = [], moves = [];
  for (let i = 0; i < RUNS; ++i) {
    await page.evaluate(() => {
      const status = document.getElementById("status");
      status.textContent = "…";
      window.benchDone = new Promise((resolve) => {
        const editor = document.getElementById("editor");
        window.benchMove = 0;
        // A move's handling: from the window's first sight of it to its last, the page's own handler between.
        let at = 0;
        const seen = () => { at = performance.now(); };
        const handled = () => { window.benchMove = Math.max(window.benchMove, performance.now() - at); };
        addEventListener("pointermove", seen, { capture: true });
        addEventListener("pointermove", handled);
        editor.addEventListener("pointerup", () => {
          window.benchStart = performance.now();
          removeEventListener("pointermove", seen, { capture: true });
          removeEventListener("pointermove", handled);
        }, { once: true, capture: true });
        new MutationObserver((_, o) => {
          if (/listed\.$/.test(status.textContent)) {
            o.disconnect();
            requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - window.benchStart)));
          }
        }).observe(status, { childList: true, characterData: true, subtree: true });
      });
    });
    const box = await page.evaluate(() => { const r = document.getElementById("editor").getBoundingClientRect(); return { x: r.left, y: r.top, z: r.width / 8 }; });
    await page.mouse.move(box.x + box.z / 2, box.y + box.z * (i + 0.5));
    await page.mouse.down();
    for (let c = 1; c < 8; ++c) await page.mouse.move(box.x + box.z * (c + 0.5), box.y + box.z * (i + 2 + 0.5));
    await page.mouse.up();
    strokes.push(await page.evaluate(() => window.benchDone));
    moves.push(await page.evaluate(() => window.benchMove));
  }
  return { strokes, moves };
}

for (const name of browsers) {
  const browser = await launch(name);
  const page = await browser.newPage();
  // A project kept from the run before would be opened, and measured, with the page.
  await freshDocuments(page);
  await page.setViewport({ width: 1280, height: 800 });
  // The first frame painted after the document is parsed, where the browser gives no first-contentful-paint.
  await page.evaluateOnNewDocument(() => document.addEventListener("DOMContentLoaded",
    () => requestAnimationFrame(() => setTimeout(() => { window.firstFrame = performance.now(); }))));
  const paints = [], readies = [];
  for (let i = 0; i < RUNS; ++i) {
    await page.goto(url);
    await page.waitForFunction(() => performance.getEntriesByName("bmplist-ready").length > 0 && window.firstFrame);
    const [paint, ready] = await page.evaluate(() => [
      performance.getEntriesByName("first-contentful-paint")[0]?.startTime ?? window.firstFrame,
      performance.getEntriesByName("bmplist-ready")[0].startTime]);
    paints.push(paint);
    readies.push(ready);
  }
  const FIRST_PAINT_TARGET = 100; // ms: the page must show itself at once, before the core has loaded
  console.log(`${name}: the first paint ${figures(paints)}, ${median(paints) <= FIRST_PAINT_TARGET ? "within" : "OVER"} the target of ` +
    `${FIRST_PAINT_TARGET} ms; ready, the core loaded, ${figures(readies)}, from navigation`);

  const runs = [];
  for (let i = 0; i < RUNS; ++i) {
    await page.evaluate(() => {
      const status = document.getElementById("status");
      status.textContent = "…";
      window.benchDone = new Promise((resolve) => {
        document.getElementById("file").addEventListener("change", () => { window.benchStart = performance.now(); }, { once: true, capture: true });
        new MutationObserver((_, o) => {
          if (/listed\.$/.test(status.textContent)) {
            o.disconnect();
            requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - window.benchStart)));
          }
        }).observe(status, { childList: true, characterData: true, subtree: true });
      });
    });
    await (await page.$("#file")).uploadFile(file);
    runs.push(await page.evaluate(() => window.benchDone));
  }
  const pageMs = median(runs);
  console.log(`${name}: ${ROWS} rows: ${figures(runs)} from the file chosen to the listing shown, ` +
    `${(pageMs / commandMs).toFixed(1)} times the command's ${commandMs.toFixed(1)} ms`);

  await (await page.$("#file")).uploadFile(logoFile);
  await page.waitForFunction(() => /^logo\.png, made one bit: .*listed\.$/.test(document.getElementById("status").textContent));
  const thresholds = [], fits = [];
  for (let i = 0; i < RUNS; ++i) {
    thresholds.push(await listed(page, `const t = document.getElementById("threshold"); t.value = String(${100 + 10 * i}); t.dispatchEvent(new Event("input"));`));
    fits.push(await listed(page, `const f = document.getElementById("fit"); f.checked = !f.checked; f.dispatchEvent(new Event("input"));`));
  }
  // A paste of 1,048,576 lines: the time to the listing, and the longest the page went without a frame meanwhile.
  await page.evaluate((n) => { document.getElementById("paste").value = "$3c,\n".repeat(n); }, ROWS);
  const pastes = [], stalls = [];
  for (let i = 0; i < 3; ++i) {
    const [total, stall] = await page.evaluate(() => new Promise((resolve) => {
      let last = performance.now(), worst = 0, going = true;
      const frame = (t) => {
        worst = Math.max(worst, t - last);
        last = t;
        if (going) requestAnimationFrame(frame);
      };
      requestAnimationFrame(frame);
      const status = document.getElementById("status");
      status.textContent = "…";
      const t0 = performance.now();
      new MutationObserver((_, o) => {
        if (/listed\.$/.test(status.textContent)) {
          o.disconnect();
          requestAnimationFrame(() => setTimeout(() => { going = false; resolve([performance.now() - t0, worst]); }));
        }
      }).observe(status, { childList: true, characterData: true, subtree: true });
      document.getElementById("paste-show").click();
    }));
    pastes.push(total);
    stalls.push(stall);
  }
  console.log(`${name}: a paste of ${ROWS} lines: listed in ${figures(pastes)}; the longest time between two frames meanwhile ${figures(stalls)}`);
  await page.evaluate(() => { document.getElementById("paste").value = ""; });

  console.log(`${name}: a 128 x 64 picture: the threshold moved ${figures(thresholds)}, Scale to fit ticked or unticked ${figures(fits)}, to the result painted`);

  // A project of 64 icons of 16 rows: opened from its file, and its four files made again with another form.
  const opens = [], exports = [], again = [];
  for (let i = 0; i < RUNS; ++i) {
    const icons = Array.from({ length: 64 }, (_, k) => ({ name: `icon_${k}_${i}`, rows: Array.from({ length: 16 }, (_, r) => (k * 16 + r + i) & 255) }));
    fs.writeFileSync(projectFile, JSON.stringify({ format: "bmplist-project", version: 1, icons }));
    await page.evaluate(() => {
      window.benchDone = new Promise((resolve) => {
        const input = document.getElementById("project-open");
        input.addEventListener("change", () => { window.benchStart = performance.now(); }, { once: true, capture: true });
        const box = document.getElementById("exports");
        // The exports of the project before it count for nothing: done once they were withdrawn and made again.
        let withdrawn = false;
        new MutationObserver((_, o) => {
          withdrawn ||= box.dataset.current === "false";
          if (withdrawn && box.dataset.current === "true" && /listed\.$/.test(document.getElementById("status").textContent)) {
            o.disconnect();
            resolve(performance.now() - window.benchStart);
          }
        }).observe(document.body, { attributes: true, childList: true, characterData: true, subtree: true });
      });
    });
    await (await page.$("#project-open")).uploadFile(projectFile);
    opens.push(await page.evaluate(() => window.benchDone));
    exports.push(await page.evaluate(() => performance.getEntriesByName("bmplist-exports").at(-1).duration));
    again.push(await page.evaluate(() => new Promise((resolve) => {
      const box = document.getElementById("exports");
      new MutationObserver((_, o) => {
        if (box.dataset.current === "true") {
          o.disconnect();
          resolve(performance.getEntriesByName("bmplist-exports").at(-1).duration);
        }
      }).observe(box, { attributes: true });
      const d = document.getElementById("directive");
      d.value = d.value === "db" ? ".byte" : "db";
      d.dispatchEvent(new Event("input"));
    })));
  }
  console.log(`${name}: a project of 64 icons: opened from its file to the display and every export made ${figures(opens)}; ` +
    `asm, C, zip and project file made, each icon's bytes asked of the core ${figures(exports)}, made again ${figures(again)}`);
  await page.evaluate(() => localStorage.clear());
  // A stroke on a 16-row icon: from the pointer let go to the listing painted, the target at most 16 ms, a frame;
  // and the longest a move of the stroke took to handle, its pixels drawn and its row bytes written (the frame paints them).
  // (From the press, it would time puppeteer's delivery of each move. A timer set in a move would time Chromium's
  // scheduling instead, which holds tasks after input until the next frame.)
  await page.goto(url);
  await page.waitForFunction(() => document.body.dataset.ready === "loaded");
  await page.evaluate(() => { document.getElementById("rows").value = "16"; document.getElementById("draw-start").click(); });
  await page.waitForFunction(() => /listed\.$/.test(document.getElementById("status").textContent));
  const { strokes, moves } = await strokeTimes(page);
  // The browser's own floor: the same stroke on a page whose handler lists nothing, the status set as the pointer is let go.
  await page.goto(`file://${floorPage}`);
  const floor = (await strokeTimes(page)).strokes;
  console.log(`${name}: a stroke on a 16-row icon: ${figures(strokes, 1)} from the pointer let go to the listing painted (target at most 16 ms), ` +
    `against ${figures(floor, 1)} on a page that paints nothing but its status; the longest move handled in ${figures(moves, 1)}`);
  await browser.close();
}
fs.rmSync(work, { recursive: true, force: true });
