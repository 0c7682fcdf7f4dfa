// The page's project of icons in real browsers, as a user keeps one: a paste
// of two labels is two icons; an icon added, duplicated, renamed, deleted and
// moved, each undone and redone; a reload finds the project again; saved and
// opened again it is the same; several pictures opened at once are an icon
// each; the exports taken as they are: the assembler file assembled by ca65
// and linked, the C header compiled with -pedantic -Werror into a program
// that prints the bytes, the zip tested by unzip and holding each icon's
// three files, a pasted icon's bitmap with the drawing mark; a picture and
// its controls found again after a reload and in a project file opened, and
// one whose kept rows are not its picture's opened as those rows, one drawn
// on kept with its picture; and the icons' work kept: a file opened or a
// listing pasted an icon of its own, the icon shown marked, a bad value no
// step, the first paste undone with Redo at hand, a WebP opened with a PNG, a
// change stored as the page goes, a file named "my logo.png".
// usage: node project.mjs BMPLIST PAGE [BROWSER...]   (chromium firefox when none)
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { download, drawnPng, launch, png, setControls, settle, upload, verdicts } from "./lib.mjs";

const [given, pagePath, ...asked] = process.argv.slice(2);
const bmplist = path.resolve(given);
const browsers = asked.length ? asked : ["chromium", "firefox"];
const work = fs.mkdtempSync(path.join(os.tmpdir(), "bmplist-project-"));
const { record, finish, each } = verdicts();
const url = `file://${path.resolve(pagePath)}`;

const differ = (...pairs) => pairs.filter(([, got, want]) => JSON.stringify(got) !== JSON.stringify(want))
  .map(([what, got, want]) => `${what}: ${JSON.stringify(got)}, not ${JSON.stringify(want)}`);

const run = (cmd, args, cwd) => {
  const r = spawnSync(cmd, args, { cwd, encoding: "latin1" });
  return { status: r.status, out: `${r.stdout}${r.stderr}`.trim(), stdout: r.stdout };
};

// The icons' names as the list shows them, and the one shown.
const listed = (page) => page.evaluate(() => [...document.querySelectorAll("#icons li")].map((li) =>
  `${li.querySelector(".icon-pick").textContent}${li.querySelector("[aria-current]") ? "*" : ""}`));

// Waits until the exports are made for the project as it stands.
const exportsMade = (page) => page.waitForFunction(() => document.getElementById("exports").dataset.current === "true", { timeout: 60000 });

const click = (page, id) => page.evaluate((id) => document.getElementById(id).click(), id);
const key = async (page, k) => {
  await page.evaluate(() => document.activeElement?.blur());
  await page.keyboard.down("Control");
  if (k === "Z") await page.keyboard.down("Shift");
  await page.keyboard.press("z");
  if (k === "Z") await page.keyboard.up("Shift");
  await page.keyboard.up("Control");
};

async function paste(page, text) {
  await page.evaluate((text) => { document.getElementById("paste").value = text; }, text);
  await settle(page, () => click(page, "paste-show"));
}

// A browser and its page, its errors and console errors gathered, every dialog (New project's) accepted.
async function opened(name) {
  const browser = await launch(name);
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 800 });
  page.on("dialog", (d) => d.accept());
  const errors = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  page.on("console", (m) => m.type() === "error" && errors.push(m.text()));
  return { browser, page, errors };
}

async function cases(name) {
  const { browser, page, errors } = await opened(name);
  await page.goto(url);
  await page.waitForFunction(() => document.body.dataset.ready === "loaded");
  const dir = fs.mkdtempSync(path.join(work, `${name}-`));

  // A fresh page has no icon; a paste of two labels is two icons, the first shown.
  let problems = differ(["a fresh page", await listed(page), []]);
  await paste(page, "icon: .byte $3c,$42\nlogo: .byte $ff");
  problems.push(...differ(["the paste", await listed(page), ["icon*", "logo"]],
    ["the listing shown", await page.evaluate(() => document.getElementById("listing").textContent.replaceAll("\u200b", "")), "$3c,$42"]));
  if (await page.evaluate(() => document.querySelectorAll("#icons .icon-pick").length > 1))
    await settle(page, () => page.evaluate(() => document.querySelectorAll("#icons .icon-pick")[1].click()));
  problems.push(...differ(["logo chosen", await listed(page), ["icon", "logo*"]],
    ["its listing", await page.evaluate(() => document.getElementById("listing").textContent), "$ff"],
    ["its downloads", await page.evaluate(() => document.getElementById("download-out").download), "logo.out"]));
  record(`${name}: a paste of two labels is two icons, each shown with its own listing`, problems);

  // Each change to the project, then undone (Ctrl+Z) and redone (the button), then undone again.
  problems = [];
  const steps = [
    ["add", async () => click(page, "icon-add"), ["icon", "logo", "icon_2*"]],
    ["duplicate", async () => click(page, "icon-duplicate"), ["icon", "logo", "logo_2*"]],
    ["rename", async () => {
      await page.evaluate(() => { document.getElementById("icon-name").value = "smiley"; });
      await click(page, "icon-rename");
    }, ["icon", "smiley*"]],
    ["delete", async () => click(page, "icon-delete"), ["icon*"]],
    ["move up", async () => click(page, "icon-up"), ["logo*", "icon"]],
  ];
  for (const [what, act, want] of steps) {
    const before = await listed(page);
    await act();
    problems.push(...differ([what, await listed(page), want]));
    await key(page, "z");
    problems.push(...differ([`${what}, undone`, await listed(page), before]));
    await click(page, "redo");
    problems.push(...differ([`${what}, redone`, await listed(page), want]));
    await click(page, "undo");
  }
  problems.push(...differ(["after them all", await listed(page), ["icon", "logo*"]]));
  // Renamed, the downloads take the new name.
  await page.evaluate(() => { document.getElementById("icon-name").value = "my logo"; });
  await settle(page, () => click(page, "icon-rename"));
  problems.push(...differ(["renamed to a label", await listed(page), ["icon", "my_logo*"]],
    ["the downloads", await page.evaluate(() => document.getElementById("download-bmp").download), "my_logo.bmp"]));
  record(`${name}: an icon added, duplicated, renamed, deleted and moved, each undone and redone`, problems);

  // A reload finds the project as it was, the icon shown too.
  await exportsMade(page);
  await page.goto(url);
  await page.waitForFunction(() => document.body.dataset.ready === "loaded");
  // No project kept shows nothing to wait for: the case says so, not a timeout.
  await page.waitForFunction(() => /listed\.$/.test(document.getElementById("status").textContent), { timeout: 10000 }).catch(() => {});
  record(`${name}: a reload keeps the project`, differ(["the icons", await listed(page), ["icon", "my_logo*"]],
    ["the listing", await page.evaluate(() => document.getElementById("listing").textContent), "$ff"]));

  // Saved, a new project, and the file opened: the same project.
  await exportsMade(page);
  const saved = (await download(page, "project-save")).toString("utf8");
  const file = path.join(dir, "icons.bmplist.json");
  fs.writeFileSync(file, saved);
  await click(page, "project-new");
  problems = differ(["a new project", await listed(page), []], ["its result hidden", await page.evaluate(() => document.getElementById("result").hidden), true]);
  await settle(page, async () => (await page.$("#project-open")).uploadFile(file));
  await exportsMade(page);
  problems.push(...differ(["opened", await listed(page), ["icon*", "my_logo"]],
    ["saved again", (await download(page, "project-save")).toString("utf8"), saved],
    ["the file", JSON.parse(saved), { format: "bmplist-project", version: 1, icons: [{ name: "icon", rows: [0x3c, 0x42] }, { name: "my_logo", rows: [0xff] }] }]));
  fs.writeFileSync(path.join(dir, "wrong.json"), JSON.stringify({ format: "bmplist-project", version: 2, icons: [] }));
  await (await page.$("#project-open")).uploadFile(path.join(dir, "wrong.json"));
  await page.waitForFunction(() => !document.getElementById("project-message").hidden);
  problems.push(...differ(["a file of version 2", await page.evaluate(() => document.getElementById("project-message").textContent),
    "wrong.json cannot be opened: it is a project file of version 2: this page reads version 1"],
    ["the project kept", await listed(page), ["icon*", "my_logo"]]));
  record(`${name}: saved, then opened, the project is the same; a newer file is refused`, problems);

  // The exports, in the assembler form chosen.
  await page.evaluate(() => {
    document.getElementById("directive").value = ".byte";
    document.getElementById("directive").dispatchEvent(new Event("input"));
  });
  await exportsMade(page);
  problems = [];
  fs.writeFileSync(path.join(dir, "icons.s"), await download(page, "export-asm"));
  let r = run("ca65", ["icons.s", "-o", "icons.o"], dir);
  if (r.status !== 0) problems.push(`ca65: ${r.out}`);
  else {
    r = run("ld65", ["-t", "none", "-o", "icons.bin", "icons.o"], dir);
    if (r.status !== 0) problems.push(`ld65: ${r.out}`);
    else problems.push(...differ(["the assembled bytes", [...fs.readFileSync(path.join(dir, "icons.bin"))], [0x3c, 0x42, 0xff]]));
  }
  record(`${name}: the assembler export assembles with ca65 into the icons' bytes`, problems);

  problems = [];
  fs.writeFileSync(path.join(dir, "icons.h"), await download(page, "export-c"));
  fs.writeFileSync(path.join(dir, "show.c"), `#include <stdio.h>
#include "icons.h"
static void show(const char *name, const unsigned char *bytes, size_t n)
{
    size_t i;
    printf("%s", name);
    for (i = 0; i < n; ++i) printf(" %02x", bytes[i]);
    printf("\\n");
}
int main(void)
{
    show("icon", icon, sizeof icon);
    show("my_logo", my_logo, sizeof my_logo);
    return 0;
}
`);
  r = run("cc", ["-std=c99", "-Wall", "-Wextra", "-pedantic", "-Werror", "-o", "show", "show.c"], dir);
  if (r.status !== 0) problems.push(`cc: ${r.out}`);
  else problems.push(...differ(["the program's bytes", run("./show", [], dir).stdout, "icon 3c 42\nmy_logo ff\n"]));
  record(`${name}: the C export compiles with -pedantic -Werror into a program that prints the bytes`, problems);

  problems = [];
  fs.writeFileSync(path.join(dir, "icons.zip"), await download(page, "export-zip"));
  r = run("unzip", ["-t", "icons.zip"], dir);
  if (r.status !== 0) problems.push(`unzip -t: ${r.out}`);
  const members = run("unzip", ["-Z1", "icons.zip"], dir).stdout.trim().split("\n");
  problems.push(...differ(["the members", members, ["icon.bmp", "icon.out", "icon.txt", "my_logo.bmp", "my_logo.out", "my_logo.txt"]]));
  run("unzip", ["-o", "-d", "x", "icons.zip"], dir);
  const x = (f) => fs.readFileSync(path.join(dir, "x", f));
  problems.push(...differ(["icon.out", [...x("icon.out")], [0x3c, 0x42]], ["icon.txt", x("icon.txt").toString(), "$3c,$42\r\n"],
    ["my_logo.bmp's drawing mark", x("my_logo.bmp").includes(Buffer.from("draw")), true]));
  // The command lists the zip's bitmap as the page did, and, marked as drawn, warns of nothing, --strict though it is.
  fs.copyFileSync(path.join(dir, "x", "my_logo.bmp"), path.join(dir, "check.bmp"));
  r = run(bmplist, ["--strict", "check.bmp"], dir);
  problems.push(...differ(["bmplist --strict my_logo.bmp", [r.status, r.out, fs.readFileSync(path.join(dir, "check.txt"), "latin1")], [0, "", "$ff\r\n"]]));
  record(`${name}: the zip passes unzip -t and holds each icon's NAME.bmp, NAME.out and NAME.txt, a paste's marked as drawn`, problems);

  // Two pictures opened at once: an icon each, after the one shown, each with its command line.
  const a = path.join(dir, "arrow.png"), b = path.join(dir, "bar.png");
  fs.writeFileSync(a, drawnPng(["...##...", "..####..", ".######."]));
  fs.writeFileSync(b, drawnPng(["########"]));
  await settle(page, async () => (await page.$("#file")).uploadFile(a, b));
  await exportsMade(page);
  record(`${name}: two pictures opened at once are an icon each`, differ(["the icons", await listed(page), ["icon", "arrow*", "bar", "my_logo"]],
    ["the listing", await page.evaluate(() => document.getElementById("listing").textContent.replaceAll("\u200b", "")), "$18,$3c,$7e"],
    ["the command lines", await page.evaluate(() => [...document.querySelectorAll("#icons .icon-command")].map((c) => c.textContent)),
      ["", "bmplist arrow.png", "bmplist bar.png", ""]]));

  record(`${name}: no error in the console`, errors);
  await page.evaluate(() => localStorage.clear());
  await browser.close();
}

// The picture icon as the page shows it: its controls, the display's bytes, the list.
const pictureShown = (page) => page.evaluate(() => {
  const $ = (id) => document.getElementById(id);
  return {
    controls: !$("picture-controls").hidden, threshold: $("threshold").value, shownThreshold: $("threshold-value").textContent,
    invert: $("invert").checked, listing: $("listing").textContent.replaceAll("\u200b", ""), opened: $("opened").textContent,
    commands: [...document.querySelectorAll("#icons .icon-command")].map((c) => c.textContent),
  };
});

// The page with nothing kept in the browser. The page stores a change not yet stored as it goes, so the storage is
// cleared once a page has stored all it will (its project's exports made, or no project), then the page is loaded.
async function freshPage(page) {
  await page.goto(url);
  await page.waitForFunction(() => document.body.dataset.ready === "loaded");
  await page.waitForFunction(() => document.getElementById("exports").dataset.current === "true" ||
    !document.getElementById("project-empty").hidden, { timeout: 20000 }).catch(() => {});
  await page.evaluate(() => localStorage.clear());
  await page.goto(url);
  await page.waitForFunction(() => document.body.dataset.ready === "loaded");
}

const loaded = async (page) => {
  await page.waitForFunction(() => document.body.dataset.ready === "loaded");
  // No project kept shows nothing to wait for: the case says so, not a timeout.
  await page.waitForFunction(() => /listed\.$/.test(document.getElementById("status").textContent), { timeout: 10000 }).catch(() => {});
};

async function pictureCases(name) {
  const { browser, page, errors } = await opened(name);
  await page.goto(url);
  await freshPage(page);
  const dir = fs.mkdtempSync(path.join(work, `${name}-picture-`));

  // Greys from dark to light across, so that the threshold moves the bytes: darker than 200 and inverted, the two lightest are set.
  const rgba = new Uint8Array(4 * 8 * 3);
  for (let i = 0; i < 24; ++i) rgba.set([32 * (i % 8) + 16, 32 * (i % 8) + 16, 32 * (i % 8) + 16, 255], 4 * i);
  const picture = path.join(dir, "greys.png");
  fs.writeFileSync(picture, png(8, 3, rgba));
  await upload(page, picture);
  await setControls(page, { threshold: 200, invert: true });
  await exportsMade(page);
  const before = await pictureShown(page);
  let problems = differ(["the picture's bytes", before.listing, "$3,$3,$3"],
    ["its command line", before.commands, ["bmplist --threshold 200 --invert greys.png"]]);
  await page.goto(url);
  await loaded(page);
  await exportsMade(page);
  problems.push(...differ(["after a reload", await pictureShown(page), before],
    ["the icons", await listed(page), ["greys*"]]));
  record(`${name}: a picture comes back after a reload with its controls and its bytes`, problems);

  const saved = (await download(page, "project-save")).toString("utf8");
  const file = path.join(dir, "greys.bmplist.json");
  fs.writeFileSync(file, saved);
  await page.evaluate(() => localStorage.clear());
  await page.goto(url);
  await loaded(page);
  await settle(page, async () => (await page.$("#project-open")).uploadFile(file));
  await exportsMade(page);
  const kept = JSON.parse(saved).icons[0].picture ?? {};
  record(`${name}: a picture saved in the project file opens again in a fresh page with its controls and its bytes`,
    differ(["opened", await pictureShown(page), before], ["saved again", (await download(page, "project-save")).toString("utf8"), saved],
      ["the file's picture", [kept.file, Buffer.from(kept.data ?? "", "base64").equals(fs.readFileSync(picture)), kept.controls?.threshold,
        kept.controls?.invert], ["greys.png", true, 200, true]]));

  // Rows that are not the picture's: opened from the file, and kept in the storage, they are the rows, and the message names the icon.
  const edited = saved.replace('"rows":[3,3,3]', '"rows":[3,1,3]');
  problems = differ(["the rows edited", edited !== saved, true]);
  fs.writeFileSync(path.join(dir, "edited.json"), edited);
  const message = "greys opens as its rows: its picture greys.png by its controls gives other rows than the project holds.";
  const asRows = async (what) => {
    const got = await pictureShown(page);
    problems.push(...differ([`${what}: the bytes`, got.listing, "$3,$1,$3"], [`${what}: the picture's controls shown`, got.controls, false],
      [`${what}: the message`, await page.evaluate(() => document.getElementById("project-message").textContent), message]));
  };
  await settle(page, async () => (await page.$("#project-open")).uploadFile(path.join(dir, "edited.json")));
  await asRows("opened");
  // Stored first, so that the page going stores nothing over the text put in its place.
  await exportsMade(page);
  await page.evaluate((text) => localStorage.setItem("bmplist-project", text), edited);
  await page.goto(url);
  await loaded(page);
  await asRows("reloaded");
  record(`${name}: a picture whose rows kept are not its own opens as those rows, saying so`, problems);

  // A picture over the 1 MiB kept is kept as its rows, and the note says so.
  const big = path.join(dir, "big.png");
  fs.writeFileSync(big, png(8, 3, rgba, { prVt: Buffer.alloc(1100000, 7) }));
  await freshPage(page);
  await upload(page, big);
  await exportsMade(page);
  const size = fs.statSync(big).size.toLocaleString("en");
  problems = differ(["the note", await page.evaluate(() => document.getElementById("project-message").textContent),
    `Kept as rows, without the picture and its controls, after a reload or in the project file: big (its picture is ${size} bytes, over 1 MiB).`],
  ["the project kept", JSON.parse(await page.evaluate(() => localStorage.getItem("bmplist-project"))).icons, [{ name: "big", rows: [0xf0, 0xf0, 0xf0] }]]);
  await page.goto(url);
  await loaded(page);
  problems.push(...differ(["reloaded: the picture's controls shown", (await pictureShown(page)).controls, false]));
  record(`${name}: a picture over 1 MiB is kept as its rows, saying so`, problems);

  // Drawn on by hand, a picture keeps its picture and controls too: after a reload its pixels are the drawing's,
  // and a control moved asks before it replaces them, as it did before the reload.
  await freshPage(page);
  await upload(page, picture);
  await setControls(page, { threshold: 200, invert: true });
  await page.click("#draw-start");
  const cell = await page.evaluate(() => {
    const e = document.getElementById("editor"), r = e.getBoundingClientRect(), z = Number(e.dataset.zoom);
    return { x: r.left + z / 2, y: r.top + z / 2 };
  });
  await settle(page, () => page.mouse.click(cell.x, cell.y));
  await exportsMade(page);
  const drawn = await pictureShown(page);
  await page.goto(url);
  await loaded(page);
  await exportsMade(page);
  const again = await pictureShown(page);
  problems = differ(["drawn on", drawn.listing, "$83,$3,$3"], ["after a reload", [again.listing, again.controls, again.threshold, again.invert], ["$83,$3,$3", true, "200", true]]);
  await page.evaluate(() => { const t = document.getElementById("threshold"); t.value = "100"; t.dispatchEvent(new Event("input", { bubbles: true })); });
  problems.push(...differ(["a control moved after the reload asks", await page.evaluate(() => !document.getElementById("replace-edits").hidden), true]));
  record(`${name}: a picture drawn on comes back after a reload as the drawing, its picture and controls with it`, problems);

  record(`${name}: no error in the console, with pictures`, errors);
  await page.evaluate(() => localStorage.clear());
  await browser.close();
}

// The icons' work kept as files are opened and pasted, a failure no step, and the icon shown marked.
async function workCases(name) {
  const { browser, page, errors } = await opened(name);
  const dir = fs.mkdtempSync(path.join(work, `${name}-work-`));
  const fresh = () => freshPage(page);
  const listing = () => page.evaluate(() => document.getElementById("listing").textContent.replaceAll("\u200b", ""));
  const pixel = async (row, col) => {
    const p = await page.evaluate((row, col) => {
      const e = document.getElementById("editor");
      const r = e.getBoundingClientRect(), z = Number(e.dataset.zoom);
      return { x: r.left + z * col + z / 2, y: r.top + z * row + z / 2 };
    }, row, col);
    await settle(page, () => page.mouse.click(p.x, p.y));
  };
  const smile = path.join(dir, "smile.png");
  fs.writeFileSync(smile, drawnPng(["..####..", ".#....#.", "#.#..#.#", "#......#", "#.#..#.#", "#..##..#", ".#....#.", "..####.."]));

  // A file opened or a listing pasted after drawing by hand is an icon of its own; the same file again,
  // not drawn on, takes its own place; Draw's blank surface gives its place to what comes first.
  await fresh();
  await page.evaluate(() => { document.getElementById("rows").value = "2"; });
  await settle(page, () => click(page, "draw-start"));
  let problems = differ(["Draw's blank surface", await listed(page), ["display*"]]);
  await pixel(0, 0);
  await upload(page, smile);
  problems.push(...differ(["a picture opened after drawing", await listed(page), ["display", "smile*"]]));
  await upload(page, smile);
  problems.push(...differ(["the same picture again", await listed(page), ["display", "smile*"]]));
  await paste(page, "keep: .byte 1,2,3");
  problems.push(...differ(["a paste after it", await listed(page), ["display", "smile", "keep*"]]));
  await paste(page, "keep: .byte 4,5");
  problems.push(...differ(["the same label again", await listed(page), ["display", "smile", "keep*"], ["its listing", await listing(), "$4,$5"]]));
  await settle(page, () => page.evaluate(() => document.querySelector("#icons li .icon-pick").click()));
  problems.push(...differ(["the drawing kept", await listing(), "$80,$0"]));
  await paste(page, "Keep: .byte 6");
  problems.push(...differ(["a name that differs by case alone", await listed(page), ["display", "Keep_2*", "smile", "keep"]]));
  record(`${name}: a file opened or a listing pasted is an icon of its own, and replaces none drawn by hand`, problems);

  // The icon shown stands out in the list, not only for a screen reader.
  const looks = await page.evaluate(() => [...document.querySelectorAll("#icons .icon-pick")].map((b) => getComputedStyle(b).backgroundColor));
  record(`${name}: the icon shown stands out in the list`, differ(["the others look alike", new Set(looks.filter((_, i) => i !== 1)).size, 1],
    ["the one shown looks otherwise", looks.filter((c) => c === looks[1]).length, 1]));

  // A control's bad value: the display and the project as they were, and no step for Ctrl+Z to land on.
  await fresh();
  await upload(page, smile);
  await setControls(page, { fit: true });
  await setControls(page, { "fit-rows": "" });
  problems = differ(["after the empty rows to fit", [await listing(), await listed(page)], ["$3c,$42,$a5,$81,$a5,$99,$42,$3c", ["smile*"]]],
    ["its message", await page.evaluate(() => document.getElementById("picture-message").textContent), "Rows must be a whole number from 1 to 65,535."]);
  await key(page, "z");
  await page.waitForFunction(() => /listed\.$/.test(document.getElementById("status").textContent));
  problems.push(...differ(["one Ctrl+Z: Scale to fit unticked", await page.evaluate(() => document.getElementById("fit").checked), false]));
  record(`${name}: a control's value that cannot be shown is no step: one Ctrl+Z takes back the change before it`, problems);

  // The first thing put into an empty project is undone to none.
  await fresh();
  await paste(page, "first: .byte 1");
  await key(page, "z");
  // Not a timeout of the run where Ctrl+Z does nothing: the case then fails alone.
  await page.waitForFunction(() => !document.getElementById("project-empty").hidden, { timeout: 5000 }).catch(() => {});
  problems = differ(["the icons", await listed(page), []],
    ["the way back, with the display and its Redo gone", await page.evaluate(() => !document.getElementById("project-undone").hidden), true]);
  await settle(page, () => click(page, "project-redo"));
  problems.push(...differ(["redone", await listed(page), ["first*"]]));
  // Undone to none again, then reloaded: the storage kept what was undone, so nothing is lost.
  await exportsMade(page);
  await key(page, "z");
  await page.waitForFunction(() => !document.getElementById("project-empty").hidden, { timeout: 5000 }).catch(() => {});
  await new Promise((r) => setTimeout(r, 400));
  await page.goto(url);
  await loaded(page);
  problems.push(...differ(["reloaded after undoing to none", await listed(page), ["first*"]]));
  record(`${name}: the first paste into an empty project is undone, Redo at hand, and a reload brings it back`, problems);

  // A WebP, which the browser decodes, opened with a PNG: an icon each, the WebP's bytes as when opened alone.
  const webp = Buffer.from(await page.evaluate(async () => {
    const c = new OffscreenCanvas(8, 2);
    const g = c.getContext("2d");
    g.fillStyle = "#fff";
    g.fillRect(0, 0, 8, 2);
    g.fillStyle = "#000";
    g.fillRect(0, 0, 4, 1);
    g.fillRect(4, 1, 4, 1);
    const blob = await c.convertToBlob({ type: "image/webp", quality: 1 });
    return blob.type === "image/webp" ? Array.from(new Uint8Array(await blob.arrayBuffer())) : [];
  }));
  if (webp.length) {
    const w = path.join(dir, "halves.webp");
    fs.writeFileSync(w, webp);
    await fresh();
    await upload(page, w);
    const alone = await listing();
    await fresh();
    await settle(page, async () => (await page.$("#file")).uploadFile(w, smile));
    await exportsMade(page);
    problems = differ(["the icons", await listed(page), ["halves*", "smile"]], ["the WebP's listing", await listing(), alone],
      ["the message", await page.evaluate(() => document.getElementById("project-message").textContent),
        "Kept as rows, without the picture and its controls, after a reload or in the project file: halves (the browser decoded its WebP picture)."]);
    record(`${name}: a WebP opened with a PNG at once is an icon too, its bytes as when opened alone`, problems);
  } else console.log(`skip ${name}: a WebP opened with a PNG: this browser's canvas writes none`);

  // A change the page has not yet stored (it waits for a burst of changes to end) is stored as the page goes.
  await fresh();
  await paste(page, "quick: .byte 1,2");
  await upload(page, smile);
  await page.goto(url);
  await loaded(page);
  record(`${name}: a paste and a picture opened just before a reload are there after it`, differ(["the icons", await listed(page), ["quick", "smile*"]]));

  // A file whose name is no label: its icon is named by the label, so that the project kept opens again; its downloads by the file.
  const spaced = path.join(dir, "my logo.png");
  fs.writeFileSync(spaced, drawnPng(["########", "..####.."]));
  await fresh();
  await upload(page, spaced);
  await exportsMade(page);
  await page.goto(url);
  await loaded(page);
  problems = differ(["after a reload", await listed(page), ["my_logo*"]],
    ["the project's note", await page.evaluate(() => document.getElementById("project-message").textContent), ""]);
  await upload(page, spaced);
  problems.push(...differ(["the downloads", await page.evaluate(() => document.getElementById("download-out").download), "my logo.out"]));
  record(`${name}: a file named "my logo.png" is the icon my_logo, kept over a reload; its downloads are named by the file`, problems);

  record(`${name}: no error in the console, keeping the icons' work`, errors);
  await page.evaluate(() => localStorage.clear());
  await browser.close();
}

await each(browsers, cases, pictureCases, workCases);
fs.rmSync(work, { recursive: true, force: true });
finish();
