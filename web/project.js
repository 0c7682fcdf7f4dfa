// The project: many icons, each a state of its own with its name (its
// label), listed in #icons; added, duplicated, renamed, deleted and moved as
// steps of the page's one history (state.js's changeProject); opened from a
// paste of several labels or several files at once; exported whole (one
// assembler file, one C header, a zip of each icon's three files, the
// project file) and kept in the browser's storage as it changes, so that a
// reload finds it again. Every byte of an export is the core's, asked aside
// (worker.js), so that making them leaves the display shown as it is.
import { commandGives, commandLine } from "./command.js";
import { $, say } from "./dom.js";
import { browserDecodes, decodeInBrowser } from "./decode.js";
import { setDrawing, stroking } from "./editor.js";
import { assemblerFile, cHeader } from "./exporting.js";
import { MAX_FILE, MAX_ROWS } from "./limits.js";
import { freeName, nameTaken, readProject, writeProject } from "./projectfile.js";
import { fail } from "./result.js";
import { canRedo, changeProject, onProject, project, redo, reopenProject, showIcon } from "./state.js";
import { ask, askHere, coreReady, names as coreNames } from "./talk.js";
import { baseName, count, labelOf, rowsFrom, shownName } from "./text.js";
import { zip } from "./zip.js";

const STORED = "bmplist-project"; // the project file, in localStorage
const STORED_AT = "bmplist-project-shown"; // the index of the icon shown
const UNREAD = "bmplist-project-unread"; // a project kept that could not be opened, kept aside
const EXPORTS = ["export-asm", "export-c", "export-zip", "project-save"];
const REFRESH_MS = 120; // a burst of changes (a slider dragged) makes the exports once
// The most rows, all icons together, whose files are made and kept at every
// change: a display's icons are a few thousand, and a bitmap of a million
// rows made into JSON and stored at every step would hold the page up for seconds.
const MOST_ROWS = 65536;
// The picture files kept with the project, so that the storage (about 5 MB a
// site, in UTF-16 and with base64's third more) holds them: one up to 1 MiB,
// and all of them together up to 2 MiB; any other picture is kept as its rows.
const KEPT_PICTURE = 1024 * 1024;
const KEPT_PICTURES = 2 * 1024 * 1024;

// The core's answer for each state, asked once: {bmp, out, txt, plan}.
const answers = new WeakMap();
let urls = [];
let generation = 0;
let tooBig = false; // the project's note says it is too big for its files to be made
let failed = false; // the project's note says its files cannot be made
let unstored = false; // a change to the project is not yet in the storage
const rowsOf = new WeakMap(); // each icon's rows as the core answered them, for storeNow
let cleared = false; // the user asked for no icon (New project, the last one deleted): the storage is emptied too
let timer = 0;
let pictureKeys = 2 ** 31; // above the keys picture.js gives, so that the core never takes one picture for another
let keptNote = ""; // what the project's note last said of the pictures kept as rows

const names = () => new Set((project?.icons ?? []).map((s) => s.name));

// A picture's controls as the command's defaults have them, its rows to fit from its proportions.
const defaultControls = (fitRows) => ({
  threshold: 128, invert: false, background: "#ffffff", placement: "layout", fit: false, fitRows: String(fitRows),
  flipH: false, flipV: false, rotate: 0, columnsFrom: 0, windowChosen: false,
});

function pictureFields(s) {
  const c = s.controls, p = s.picture;
  const hex = c.background.replace("#", "");
  const fields = p.rgba ? { rgba: p.rgba.slice(), width: p.width, height: p.height } : { bytes: p.bytes.slice(), key: p.key };
  return {
    fields: {
      ...fields, background: [0, 2, 4].map((i) => parseInt(hex.slice(i, i + 2), 16)), threshold: c.threshold, invert: c.invert,
      fit: c.fit, fitRows: rowsFrom(c.fitRows, coreNames.maxPictureRows), rotate: c.rotate, flipH: c.flipH, flipV: c.flipV, placement: c.placement,
      columnsFrom: c.columnsFrom, windowChosen: c.windowChosen,
    },
    transfer: [(fields.rgba ?? fields.bytes).buffer],
  };
}

// The core's files of the icon s, as its own downloads hold them.
function answerOf(s) {
  if (!answers.has(s)) {
    let asked;
    if (s.kind === "bmp") {
      const bytes = s.bytes.slice();
      asked = ask("aside", { of: "bmp", bytes }, [bytes.buffer]);
    } else if (s.kind === "picture") {
      const { fields, transfer } = pictureFields(s);
      asked = ask("aside", { of: "picture", ...fields }, transfer).then((r) => {
        if (r.refused !== undefined) throw new Error(r.refused);
        return r;
      });
    } else {
      const bytes = s.bytes.slice();
      asked = ask("aside", { of: "display", bytes }, [bytes.buffer]);
    }
    answers.set(s, asked.then((r) => {
      rowsOf.set(s, r.out);
      return { bmp: r.bmp, out: r.out, txt: r.txt, plan: r.picture ?? null };
    }));
  }
  return answers.get(s);
}

// The core's answer for s, had already.
function answered(s, answer) {
  rowsOf.set(s, answer.out);
  answers.set(s, Promise.resolve(answer));
}

// A state made from another with the same bytes: its answer is the other's.
function derived(from, next) {
  if (answers.has(from)) answers.set(next, answers.get(from));
  return next;
}

const iconOf = (name, rows) => ({ kind: "drawing", name, title: name, label: name, bytes: rows });

// ---- the list

function showList() {
  const list = $("icons");
  const icons = project?.icons ?? [];
  const items = icons.map((s, i) => {
    const li = document.createElement("li");
    li.dataset.name = s.name;
    const pick = document.createElement("button");
    pick.type = "button";
    pick.className = "icon-pick";
    pick.textContent = s.name;
    if (i === project.at) pick.setAttribute("aria-current", "true");
    pick.addEventListener("click", () => showIcon(i));
    const command = document.createElement("code");
    command.className = "icon-command";
    li.append(pick, " ", command);
    return li;
  });
  list.replaceChildren(...items);
  $("project-empty").hidden = icons.length > 0;
  // Undone back to no icon, the display and its Undo and Redo are gone: the way back is here.
  $("project-undone").hidden = icons.length > 0 || !canRedo();
  for (const id of ["icon-duplicate", "icon-rename", "icon-delete"]) $(id).disabled = icons.length === 0;
  $("icon-up").disabled = !project || project.at === 0;
  $("icon-down").disabled = !project || project.at === icons.length - 1;
  if (project && document.activeElement !== $("icon-name")) $("icon-name").value = icons[project.at].name;
}

// ---- the exports and the storage

function withdraw() {
  $("exports").dataset.current = "false";
  for (const id of EXPORTS) {
    $(id).removeAttribute("href");
    $(id).setAttribute("aria-disabled", "true");
  }
}

function offer(id, name, bytes, type) {
  const url = URL.createObjectURL(new Blob([bytes], { type }));
  urls.push(url);
  const a = $(id);
  a.href = url;
  a.download = name;
  a.textContent = name;
  a.removeAttribute("aria-disabled");
}

function store(text) {
  try {
    if (text === null) {
      localStorage.removeItem(STORED);
      localStorage.removeItem(STORED_AT);
    } else {
      localStorage.setItem(STORED, text);
      localStorage.setItem(STORED_AT, String(project.at));
    }
    return true;
  } catch (e) {
    say("project-message", `This browser did not keep the project (${e.message}): save it as a file (${$("project-save").download}).`);
    return false;
  }
}

// The rows the icons hold, all together, as near as can be told without the core: a bitmap's by its size, a picture's by its height.
const rowsIn = (icons) => icons.reduce((n, s) => n + (s.kind === "bmp" ? Math.max(0, (s.bytes.length - 62) >> 2) : s.bytes?.length ?? 0) +
  (s.picture?.height ?? 0), 0);

// The exports and the stored project made again for the project as it stands, unless it changed meanwhile.
async function refresh() {
  const g = ++generation;
  if (stroking()) return later();
  const began = performance.now();
  const icons = project?.icons ?? [];
  const rows = rowsIn(icons);
  if (rows > MOST_ROWS) {
    tooBig = true;
    say("project-message", `The icons hold ${count(rows, "row")}: this page makes the project's files and keeps it in the browser for at most ` +
      `${count(MOST_ROWS, "row")} (the browser keeps the project as it was before). The display's own downloads hold the icon shown.`);
    return;
  }
  if (tooBig) say("project-message", "");
  tooBig = false;
  let done;
  try {
    done = await Promise.all(icons.map(answerOf));
  } catch (e) {
    if (g === generation) say("project-message", `The project's files cannot be made: ${e.message}`);
    failed = true;
    return;
  }
  // Made again, they are current: what the failure said is no longer so.
  if (failed) say("project-message", "");
  failed = false;
  const ids = await ask("identifiers", { names: icons.map((s) => s.name) });
  if (g !== generation) return;
  urls.forEach((u) => URL.revokeObjectURL(u));
  urls = [];
  const { sources, note } = pictureSources(icons);
  const text = writeProject(icons.map((s, i) => ({ name: s.name, rows: done[i].out, picture: sources[i] })));
  // Said once, as it changes: every step after would say it again over what the user did next.
  if (note !== keptNote && note) say("project-message", note);
  keptNote = note;
  const decoder = new TextDecoder();
  const listing = (txt) => decoder.decode(txt).replace(/\r\n$/, "");
  offer("export-asm", "icons.s", assemblerFile(icons.map((s, i) => ({ assembler: ids.assembler[i], listing: listing(done[i].txt) })),
    $("directive").value), "text/plain");
  offer("export-c", "icons.h", cHeader(icons.map((s, i) => ({ c: ids.c[i], rows: done[i].out }))), "text/plain");
  offer("export-zip", "icons.zip", zip(icons.flatMap((s, i) => [
    { name: `${s.name}.bmp`, bytes: done[i].bmp }, { name: `${s.name}.out`, bytes: done[i].out }, { name: `${s.name}.txt`, bytes: done[i].txt },
  ])), "application/zip");
  offer("project-save", "icons.bmplist.json", text, "application/json");
  // No icon left by New project or the last one deleted empties the storage; undone back to none, it keeps the project
  // undone, so that a reload then brings it back rather than nothing.
  if (icons.length) store(text);
  else if (cleared) store(null);
  cleared = false;
  unstored = false;
  [...$("icons").children].forEach((li, i) => {
    const s = icons[i];
    li.querySelector(".icon-command").textContent = commandGives(s) ? commandLine(s, done[i].plan) : "";
  });
  $("exports").dataset.current = "true";
  // For the benchmark: the files of every icon made, from the core's answers to the links.
  performance.measure("bmplist-exports", { start: began });
}

// The picture file each icon keeps in the project file ({file, bytes,
// controls}, or undefined where it is kept as its rows), and a note that
// names each picture kept as rows and why; "" where every one is kept.
function pictureSources(icons) {
  let total = 0;
  const left = [];
  const sources = icons.map((s) => {
    // A picture drawn on by hand keeps its picture too, its rows the drawing's: a control moved after a reload asks, as before it.
    if (s.kind !== "picture" && !(s.kind === "drawing" && s.picture)) return undefined;
    const p = s.picture;
    // The browser's pixels are not the file's, nor the same in every browser: the rows are what it gave.
    if (p.browser) return void left.push(`${s.name} (the browser decoded its ${p.browser} picture)`);
    if (p.bytes.length > KEPT_PICTURE) return void left.push(`${s.name} (its picture is ${count(p.bytes.length, "byte")}, over 1 MiB)`);
    if (total + p.bytes.length > KEPT_PICTURES) return void left.push(`${s.name} (with it the pictures kept would be over 2 MiB)`);
    total += p.bytes.length;
    return { file: s.title, bytes: p.bytes, controls: { ...s.controls, fitRows: Math.floor(Number(s.controls.fitRows)) }, edited: s.kind === "drawing" };
  });
  const note = left.length ? `Kept as rows, without the picture and its controls, after a reload or in the project file: ${left.join(", ")}.` : "";
  return { sources, note };
}

function later() {
  clearTimeout(timer);
  timer = setTimeout(refresh, REFRESH_MS);
}

function changed() {
  ++generation;
  unstored = true;
  showList();
  withdraw();
  later();
}

// The project stored at once, as the page goes (a reload, the tab closed) with a
// change not yet stored: each icon's rows from what the core answered, or
// asked of the page's own core now. Nothing is stored where any cannot be had.
function storeNow() {
  if (!unstored || !project || stroking()) return;
  const icons = project.icons;
  if (rowsIn(icons) > MOST_ROWS) return;
  const rows = [];
  for (const s of icons) {
    let out = rowsOf.get(s);
    if (!out && (s.kind === "drawing" || s.kind === "listing")) out = s.bytes;
    if (!out && s.kind === "bmp") out = askHere("aside", { of: "bmp", bytes: s.bytes.slice() })?.out;
    if (!out && s.kind === "picture") {
      const answer = askHere("aside", { of: "picture", ...pictureFields(s).fields });
      out = answer && answer.refused === undefined ? answer.out : null;
    }
    if (!out) return;
    rows.push(out);
  }
  const { sources } = pictureSources(icons);
  store(writeProject(icons.map((s, i) => ({ name: s.name, rows: rows[i], picture: sources[i] }))));
}

// ---- the actions

// A change to the project by the user: what an earlier one said is no longer current.
function act(fn) {
  return () => {
    say("project-message", "");
    fn();
  };
}

// The project with the states added after the icon shown, the first of them shown.
function added(states) {
  const icons = project?.icons ?? [];
  const at = project ? project.at + 1 : 0;
  return { icons: [...icons.slice(0, at), ...states, ...icons.slice(at)], at };
}

function named(wanted, taken = names()) {
  const name = freeName(wanted, taken);
  taken.add(name);
  return name;
}

function addIcon() {
  let rows;
  try {
    rows = rowsFrom($("rows").value, MAX_ROWS);
  } catch (e) {
    return say("project-message", e.message);
  }
  say("project-message", "");
  changeProject(added([iconOf(named("icon"), new Uint8Array(rows))]));
}

function duplicate() {
  const s = project.icons[project.at];
  const name = named(s.name);
  const copy = derived(s, { ...s, name, label: name, download: name, title: s.kind === "bmp" || s.kind === "picture" ? s.title : name });
  changeProject(added([copy]));
}

function rename() {
  const s = project.icons[project.at];
  const wanted = $("icon-name").value.trim();
  if (!wanted) return say("project-message", "A name is needed: letters, digits and _.");
  const name = labelOf(wanted);
  if (name === s.name) return;
  if (nameTaken(name, [...names()].filter((n) => n !== s.name))) return say("project-message", `Another icon is named ${name}, case aside.`);
  say("project-message", "");
  const next = derived(s, { ...s, name, label: name, download: name, title: s.kind === "bmp" || s.kind === "picture" ? s.title : name });
  changeProject({ icons: project.icons.map((t, i) => (i === project.at ? next : t)), at: project.at });
}

function remove() {
  const icons = project.icons.filter((_, i) => i !== project.at);
  cleared = icons.length === 0;
  changeProject(icons.length ? { icons, at: Math.min(project.at, icons.length - 1) } : null);
}

function move(by) {
  const to = project.at + by;
  if (to < 0 || to >= project.icons.length) return;
  const icons = [...project.icons];
  [icons[project.at], icons[to]] = [icons[to], icons[project.at]];
  changeProject({ icons, at: to });
}

function startAnew() {
  if (!project) return;
  if (!confirm(`Start a new project? Its ${count(project.icons.length, "icon")} are discarded (Undo brings them back until the page is closed).`)) return;
  setDrawing(false);
  cleared = true;
  changeProject(null);
}

async function openProject() {
  const file = $("project-open").files[0];
  if (!file) return;
  $("project-open").value = "";
  try {
    const icons = readProject(await file.text(), MAX_ROWS);
    if (!icons.length) throw new RangeError("it holds no icon");
    say("project-message", "");
    const { states, notes } = await statesOf(icons);
    setDrawing(false);
    changeProject({ icons: states, at: 0 });
    say("project-message", notes);
  } catch (e) {
    say("project-message", `${shownName(file.name)} cannot be opened: ${e.message}`);
  }
}

// Icons [{label, bytes}] read from a paste, added after the icon shown, each named by its label.
export function addPasted(icons) {
  say("project-message", "");
  const taken = names();
  const big = icons.find((i) => i.bytes.length > MAX_ROWS);
  if (big) return fail("paste-message", `${big.label || "An icon"} has ${count(big.bytes.length, "entry", "entries")}: this page shows at most ${MAX_ROWS}.`);
  setDrawing(false);
  const states = icons.map((i) => {
    const name = named(i.label ? labelOf(i.label) : "display", taken);
    return { kind: "listing", name, title: name, label: name, bytes: Uint8Array.from(i.bytes) };
  });
  changeProject(added(states));
}

// Files chosen or dropped together: one icon each, in their order, a BMP
// taken as it is and any other picture made one bit by the controls'
// defaults; those that cannot be read are named, the rest added.
export async function addFiles(files) {
  say("project-message", "");
  const taken = names();
  const states = [], refused = [];
  for (const file of files) {
    const name = named(labelOf(baseName(file.name)), taken);
    try {
      const bytes = new Uint8Array(await file.arrayBuffer());
      if (/\.bmp$/i.test(file.name)) {
        if (file.size > MAX_FILE) throw new Error(`${count(file.size, "byte")}: this page converts bitmaps of at most 8 MiB`);
        states.push({ kind: "bmp", name, title: file.name, label: name, file, bytes });
        continue;
      }
      const browser = browserDecodes(bytes);
      const picture = { key: ++pictureKeys, bytes, browser };
      if (browser) Object.assign(picture, await decodeInBrowser(file, browser, async (width, height) => (await ask("size", { width, height, turned: false })).refused));
      const source = browser ? { rgba: picture.rgba.slice(), width: picture.width, height: picture.height } : { bytes: bytes.slice(), key: picture.key };
      const answer = await ask("aside", { of: "picture", ...source, background: [255, 255, 255], threshold: 128,
        invert: false, fit: false, fitRows: 0, rotate: 0, flipH: false, flipV: false, placement: "layout", columnsFrom: 0, windowChosen: false });
      if (answer.refused !== undefined) throw new Error(answer.refused);
      picture.width = answer.picture.source.width;
      picture.height = answer.picture.source.height;
      const s = { kind: "picture", name, title: file.name, label: name, file, picture, controls: defaultControls(answer.picture.fitted.rows) };
      answered(s, { bmp: answer.bmp, out: answer.out, txt: answer.txt, plan: answer.picture });
      states.push(s);
    } catch (e) {
      taken.delete(name);
      refused.push(`bmplist: ${shownName(file.name)}: cannot read the picture: ${e.message}`);
    }
  }
  if (states.length) {
    setDrawing(false);
    changeProject(added(states));
  }
  say("project-message", refused.join("\n"));
}

// The picture icon {name, rows, picture: {file, bytes, controls, edited}} opened
// again: a picture state where the core gives its rows from the picture by
// its controls (edited, a drawing on the picture, its rows as they are), else (a file edited by hand, a decoder changed) its rows as a
// drawing and why, so that what was kept is never shown as other bytes.
async function pictureState({ name, rows, picture: { file, bytes, controls, edited } }) {
  const picture = { key: ++pictureKeys, bytes, browser: null };
  const s = { kind: "picture", name, title: file, label: name, file: new File([bytes], file), picture,
    controls: { ...controls, fitRows: String(controls.fitRows) } };
  let answer;
  try {
    await coreReady;
    const { fields, transfer } = pictureFields(s);
    answer = await ask("aside", { of: "picture", ...fields }, transfer);
  } catch (e) {
    return { state: iconOf(name, rows), note: `${name} opens as its rows: its picture ${shownName(file)} cannot be read (${e.message}).` };
  }
  if (answer.refused !== undefined)
    return { state: iconOf(name, rows), note: `${name} opens as its rows: its picture ${shownName(file)} cannot be read (${answer.refused}).` };
  const out = answer.out;
  // Drawn on by hand, its rows are the drawing's: the picture and its controls come back with them, to ask before they replace them.
  if (edited) {
    picture.width = answer.picture.source.width;
    picture.height = answer.picture.source.height;
    return { state: { ...s, kind: "drawing", bytes: rows }, note: "" };
  }
  if (out.length !== rows.length || out.some((b, i) => b !== rows[i])) {
    const note = `${name} opens as its rows: its picture ${shownName(file)} by its controls gives other rows than the project holds.`;
    return { state: iconOf(name, rows), note };
  }
  picture.width = answer.picture.source.width;
  picture.height = answer.picture.source.height;
  answered(s, { bmp: answer.bmp, out, txt: answer.txt, plan: answer.picture });
  return { state: s, note: "" };
}

// The states of the icons read from a project file, and a note of those that open as their rows though they kept a picture.
async function statesOf(icons) {
  const opened = await Promise.all(icons.map((i) => (i.picture ? pictureState(i) : { state: iconOf(i.name, i.rows), note: "" })));
  return { states: opened.map((o) => o.state), notes: opened.map((o) => o.note).filter(Boolean).join("\n") };
}

// The project kept in the browser's storage, if any: the project as it was, its icon shown again.
async function reopen() {
  let text = null;
  try {
    text = localStorage.getItem(STORED);
  } catch {
    return;
  }
  if (text === null) return;
  try {
    const icons = readProject(text, MAX_ROWS);
    if (!icons.length) return;
    const at = Math.min(Math.max(0, Number(localStorage.getItem(STORED_AT)) || 0), icons.length - 1);
    // Rows alone open at once, as before the core has loaded; pictures wait for it to check them.
    // What the storage holds already: nothing to store as the page goes, unless it changes.
    if (!icons.some((i) => i.picture)) {
      reopenProject({ icons: icons.map((i) => iconOf(i.name, i.rows)), at });
      unstored = false;
      return;
    }
    const { states, notes } = await statesOf(icons);
    // A project the user began meanwhile stays as it is, the icons kept added after its own: neither is lost.
    if (project) {
      const taken = names();
      const kept = states.map((s) => {
        const name = named(s.name, taken);
        return name === s.name ? s : { ...s, name, label: name, title: s.kind === "picture" ? s.title : name };
      });
      changeProject({ icons: [...project.icons, ...kept], at: project.at });
    } else {
      reopenProject({ icons: states, at });
      unstored = false;
    }
    say("project-message", notes);
  } catch (e) {
    // Kept aside, not overwritten by the next change: the text may still be mended, or read by a later page.
    try {
      localStorage.setItem(UNREAD, text);
    } catch {}
    say("project-message", `The project this browser kept cannot be opened: ${e.message}. Its text is kept in this browser's storage as ${UNREAD}.`);
  }
}

export function startProject() {
  onProject(changed);
  $("icon-add").addEventListener("click", addIcon);
  $("icon-duplicate").addEventListener("click", act(duplicate));
  $("icon-rename").addEventListener("click", rename);
  $("icon-name").addEventListener("keydown", (e) => e.key === "Enter" && (e.preventDefault(), rename()));
  $("icon-delete").addEventListener("click", act(remove));
  $("icon-up").addEventListener("click", act(() => move(-1)));
  $("icon-down").addEventListener("click", act(() => move(1)));
  $("project-new").addEventListener("click", act(startAnew));
  $("project-redo").addEventListener("click", redo);
  addEventListener("pagehide", storeNow);
  $("project-open").addEventListener("change", openProject);
  $("directive").addEventListener("input", () => project && (withdraw(), later()));
  showList();
  reopen().then(() => project || refresh());
}
