// The result and its downloads: the status, the warnings' lines (made by
// hints.js from the core's data), the listing, the ready line for the user's
// source, NAME.bmp, NAME.out and NAME.txt to download, the command line, the
// summary beside the control that acted, and the result marked not current
// while a newer action is under way. The views of the display beside it are
// the editor's: it is told when the result is cleared (onClear).
import { commandGives, commandLine, commandNote } from "./command.js";
import { $, clearMessages, say } from "./dom.js";
import { warningLines, warningsSummary } from "./hints.js";
import { ask } from "./talk.js";
import { LISTING_SHOWN, count, listingShown, number, readyLine as readyText, shownName } from "./text.js";

const SUMMARY_ENTRIES = 8;

// The result on the page: {state, name, out, txt, bmp, warnings: [{kind, text, hint}]}.
export let shown = null;
let urls = [];
let cleared = () => {};
let shownStatus = ""; // the status of the result shown, for when a newer action fails

// fn() is called whenever the result is cleared.
export const onClear = (fn) => (cleared = fn);

// ---- the result marked not current, the downloads withdrawn

function setDownloadsLive(live) {
  for (const id of ["download-bmp", "download-out", "download-txt"]) {
    const a = $(id);
    if (live) {
      if (a.dataset.href) a.href = a.dataset.href;
      a.removeAttribute("aria-disabled");
    } else {
      if (a.href) a.dataset.href = a.href;
      a.removeAttribute("href");
      a.setAttribute("aria-disabled", "true");
    }
  }
}

export function markStale(text) {
  $("result").classList.add("stale");
  setDownloadsLive(false);
  $("status").textContent = text;
}

export function clearResult() {
  shown = null;
  urls.forEach((u) => URL.revokeObjectURL(u));
  urls = [];
  $("result").hidden = true;
  $("listing").textContent = "";
  $("ready").textContent = "";
  $("warnings").textContent = "";
  clearSummaries();
  cleared();
}

// An error for the newest action, beside its control; an earlier error, of
// any control, is no longer current. The result shown stays, current again,
// so that a typo or a bad file never takes the user's display away.
export function fail(id, text) {
  if (shown && !$("result").hidden) {
    $("result").classList.remove("stale");
    setDownloadsLive(true);
    $("status").textContent = shownStatus;
  } else clearResult();
  clearMessages();
  say(id, text);
}

// ---- the listing and the ready line

// Text into element, with a break opportunity after each comma and nowhere
// else inside an entry: a zero-width space, which copying leaves out
// (stripCopy). One text node: Firefox lays out thousands of <wbr> a hundred times slower.
const BREAK = "\u200b";
function setBreakable(element, text) {
  element.textContent = text.replaceAll(",", `,${BREAK}`);
}

export function stripCopy(e) {
  const text = getSelection().toString();
  if (!text.includes(BREAK)) return;
  e.clipboardData.setData("text/plain", text.replaceAll(BREAK, ""));
  e.preventDefault();
}

// ---- the label made an identifier of the form chosen, by the core's rule for each

const identifiers = new Map(); // label: {c, assembler}, as the core made them
let used = "display"; // the identifier the ready line holds

// The identifier of label for C (c) or an assembler, where known without asking the core, else null.
function identifierOf(label, c) {
  const known = identifiers.get(label);
  if (known) return c ? known.c : known.assembler;
  // What the assembler's rule leaves as it is; C's would still add a _ to a keyword.
  return !c && /^[A-Za-z_][A-Za-z0-9_]*$/.test(label) ? label : null;
}

async function learn(label) {
  if (identifiers.has(label)) return;
  if (identifiers.size > 256) identifiers.clear();
  identifiers.set(label, await ask("identifier", { label }));
}

// The ready line for the label and directive chosen; all entries where whole, else those shown.
export const readyLine = (whole) => readyText({ label: used, directive: $("directive").value, out: shown.out, txt: shown.txt }, whole);

// The ready line, with the label as it is written; once the core has said, where it had not yet.
export function showReady() {
  const label = $("label").value, c = $("directive").value === "c";
  const identifier = identifierOf(label, c);
  const asked = learn(label).catch(() => {});
  if (identifier === null) {
    asked.then(() => identifiers.has(label) && label === $("label").value && showReady());
    return;
  }
  used = identifier;
  $("label-used").textContent = identifier === label ? "" : `Written as ${identifier}, a name ${c ? "C" : "an assembler"} takes.`;
  if (shown) setBreakable($("ready"), readyLine(false));
}

export const fullListing = () => new TextDecoder().decode(shown.txt).replace(/\r\n$/, "");

// ---- downloads and copying

function setDownload(id, name, bytes, type) {
  const url = URL.createObjectURL(new Blob([bytes], { type }));
  urls.push(url);
  const a = $(id);
  a.href = url;
  a.dataset.href = url;
  a.removeAttribute("aria-disabled");
  a.download = name;
  a.textContent = name;
}

// The clipboard API where the browser allows it to a file:// page, else the copy command on a selection.
function copyBySelection(text) {
  const area = document.createElement("textarea");
  area.value = text;
  area.setAttribute("readonly", "");
  area.style.position = "fixed";
  area.style.opacity = "0";
  document.body.append(area);
  area.select();
  const done = document.execCommand("copy");
  area.remove();
  return done;
}

export async function copy(text) {
  let done = false;
  try {
    await navigator.clipboard.writeText(text);
    done = true;
  } catch {
    done = copyBySelection(text);
  }
  say("copied", done ? "Copied." : "This browser did not let the page copy: select the text and copy it.");
  setTimeout(() => say("copied", ""), 4000);
}

// ---- showing a result

const WHAT = { bmp: (t) => t, picture: (t) => `${t}, made one bit`, listing: () => "The pasted listing", drawing: () => "The drawing" };

// Shows the core's result for state, the newest action's, with its warnings as
// the page shows them (hints.js's pageWarnings) and the picture's plan, if any.
// The display's downloads are named as the command names its files: a file's
// by the file ("my logo.png" gives "my logo.out"), though its icon's name is a label.
const downloadName = (state) => state.download ?? state.name;

export function present({ state, result, plan, warnings }) {
  const first = shown === null || $("result").hidden;
  if (first || shown.state.name !== state.name || shown.state.kind !== state.kind) $("label").value = state.label;
  const lines = warningLines(state.title, warnings);
  shown = { state, name: state.name, out: result.out, txt: result.txt, bmp: result.bmp, warnings };
  const rows = result.out.length;
  $("result").hidden = false;
  $("result").dataset.kind = state.kind;
  $("result").classList.remove("stale");
  $("warnings").textContent = lines.length ? `${lines.join("\n")}\n` : "";
  $("warnings-box").hidden = lines.length === 0;
  $("no-warnings").hidden = lines.length > 0;
  setBreakable($("listing"), listingShown(result.txt));
  $("listing-note").hidden = rows <= LISTING_SHOWN;
  $("listing-note").textContent = `The first ${number(LISTING_SHOWN)} of ${count(rows, "entry", "entries")}; Copy and ${downloadName(state)}.txt hold them all.`;
  showReady();
  urls.forEach((u) => URL.revokeObjectURL(u));
  urls = [];
  const base = downloadName(state);
  setDownload("download-bmp", `${base}.bmp`, result.bmp, "image/bmp");
  setDownload("download-out", `${base}.out`, result.out, "application/octet-stream");
  setDownload("download-txt", `${base}.txt`, result.txt, "text/plain");
  const line = commandGives(state) ? commandLine(state, plan) : "";
  $("command").hidden = !line;
  $("command-line").textContent = line;
  say("decode-note", commandNote(state, line));
}

// Says what the result shown is: the status, and the summary beside the
// control that acted (in section from); a picture wider than the display has
// its ways said at once, beside the picture's controls.
export function announce({ plan = null, from = null, near = null, reveal = false }) {
  const status = `${WHAT[shown.state.kind](shownName(shown.state.title))}: ${count(shown.out.length, "row")}, listed.`;
  $("status").textContent = status;
  shownStatus = status;
  const wide = plan?.wider && reveal;
  summarize(wide ? "picture" : from, status, wide ? "wide" : near);
  // A wide picture's ways are said beside its controls, which follow the display on a phone and sit beside it elsewhere.
  if (wide) $("result").scrollIntoView({ block: "start" });
  else if (reveal) {
    $("result-heading").focus({ preventScroll: true });
    $("result").scrollIntoView({ block: "start" });
  }
}

// Empties the summaries of every section but keep's.
export function clearSummaries(keep = null) {
  for (const s of document.querySelectorAll(".summary")) if (s.id !== `${keep}-summary`) s.textContent = "";
}

// The summary beside the control that acted, in its section from, right after
// the control near where given (shown where the result is not beside the controls).
function summarize(from, status, near = null) {
  clearSummaries(from);
  const s = from && $(`${from}-summary`);
  if (!s) return;
  // Moved from above the control to below it, the summary would move the control: the page scrolls with it.
  const place = near && $(near).closest("section > p, section > fieldset, section > div");
  const top = place?.getBoundingClientRect().top;
  if (place && place.nextElementSibling !== s) {
    place.after(s);
    const moved = place.getBoundingClientRect().top - top;
    if (moved) scrollBy(0, moved);
  }
  const entries = listingShown(shown.txt).split(",");
  const start = entries.slice(0, SUMMARY_ENTRIES).join(",") + (entries.length > SUMMARY_ENTRIES ? ",…" : "");
  s.textContent = `${status} ${warningsSummary(shown.warnings)} Listing: ${start}`;
}
