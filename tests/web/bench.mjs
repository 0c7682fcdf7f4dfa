// How long the page takes for a bitmap of 1,048,576 rows (4 MiB), from the
// file chosen (the input's change event) to the listing shown (the status
// "..., listed." and the listing on the page, painted), in each browser; and
// that time over the command's on the same file. Figures only: it asserts
// nothing about speed. Each figure is the median of RUNS runs.
// usage: node bench.mjs BMPLIST PAGE [BROWSER...]   (chromium firefox when none)
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { bmpHeader, launch } from "./lib.mjs";

const RUNS = 7;
const ROWS = 1048576;
const [given, pagePath, ...asked] = process.argv.slice(2);
const bmplist = path.resolve(given);
const browsers = asked.length ? asked : ["chromium", "firefox"];
const work = fs.mkdtempSync(path.join(os.tmpdir(), "bmplist-bench-"));
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// A one-bit BMP header, 32 pixels wide and ROWS high, then rows of varied pixels.
const bmp = Buffer.alloc(62 + 4 * ROWS);
bmpHeader(ROWS).copy(bmp);
for (let i = 62; i < bmp.length; ++i) bmp[i] = (i * 7919) >> 5 & 0xff;
const file = path.join(work, "display.bmp");
fs.writeFileSync(file, bmp);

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

for (const name of browsers) {
  const browser = await launch(name);
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 800 });
  await page.goto(`file://${path.resolve(pagePath)}`);
  await new Promise((r) => setTimeout(r, 500));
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
            // The listing on the screen: after the next frame is painted.
            requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - window.benchStart)));
          }
        }).observe(status, { childList: true, characterData: true, subtree: true });
      });
    });
    await (await page.$("#file")).uploadFile(file);
    runs.push(await page.evaluate(() => window.benchDone));
  }
  const pageMs = median(runs);
  console.log(`${name}: ${ROWS} rows: ${pageMs.toFixed(0)} ms from the file chosen to the listing shown (median of ${RUNS}; ` +
    `runs ${runs.map((t) => t.toFixed(0)).join(", ")}), ${(pageMs / commandMs).toFixed(1)} times the command's ${commandMs.toFixed(1)} ms`);
  await browser.close();
}
fs.rmSync(work, { recursive: true, force: true });
