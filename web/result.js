// The result and its downloads: the status, the warnings (the core's, as data,
// each with the page's own hint naming the page's controls), the listing, the
// ready line for the user's source, NAME.bmp, NAME.out and NAME.txt to
// download, the summary beside the control that acted, and the result marked
// not current while a newer action is under way.

const LISTING_SHOWN = 4096; // entries shown; Copy and the downloads hold them all
const SUMMARY_ENTRIES = 8;

let shown = null; // the result on the page: {state, name, title, out, txt, bmp, warnings: [lines]}
let urls = [];

// ---- hints that name this page's controls

const AS_PICTURE = 'click "Take this BMP as a picture instead"';

// The page's hint for the core's warning w ({kind, numbers, hint, narrow}) about the bitmap made from source kind.
function pageHint(w, kind) {
  const picture = kind === "picture";
  const drawn = kind === "drawing" || kind === "listing";
  switch (w.hint) {
    case "fix_header": {
      const fixes = w.numbers[0];
      if (fixes & 16) return `${AS_PICTURE}: the page then scales it to fit the display, rotates it, or keeps 8 of its columns`;
      if (fixes & 1) return `open the picture itself here (PNG, GIF, JPEG, WebP or BMP), or ${AS_PICTURE}`;
      if (fixes === 128) return `save it again from the program that drew it, or ${AS_PICTURE}`;
      return `${AS_PICTURE}, which reads it as this browser does`;
    }
    case "invert":
      if (picture) return 'tick "Invert"; where the background was transparent, set "Background for transparent pixels" to white';
      if (drawn) return 'click "Draw", then "Invert all", to list the drawing light on dark';
      return `${AS_PICTURE}, then tick "Invert"`;
    case "lay_out_narrow":
      if (picture) return 'choose the placement "An 8-column picture"';
      return `${AS_PICTURE}: it lays the 8 columns out in pixels 6, 7 and 26 to 31, so that they show as drawn`;
    case "draw_in_layout":
      if (picture) return 'choose the placement "An 8-column picture"';
      return `${AS_PICTURE} and keep its 8 columns with "Columns from", or scale it with "Scale to fit"`;
    case "save_from_drawing":
      return `${AS_PICTURE}, which reads only the pixels within its width`;
    case "check_colours":
      if (picture) return 'move "Threshold", untick "Invert", or change "Background for transparent pixels"';
      if (kind === "drawing") return 'draw on the display: click or drag with the Pencil';
      if (kind === "listing") return 'paste a listing with pixels set, or click "Draw" and draw on the display';
      return `${AS_PICTURE}, which sets its dark pixels, or save it with its set pixels as colour 1 of the colour table`;
    default:
      return null;
  }
}

// The page's hint for a warning of the picture made one bit ({kind, numbers}), with its plan.
function pictureHint(w, plan) {
  if (w.kind === "columns_cut")
    return `tick "Scale to fit" (it is then ${plan.fitted.width} x ${plan.fitted.height} pixels), choose "Rotate", ` +
      'or move "Columns from" to keep other columns';
  if (w.kind === "rows_cut") return 'tick "Scale to fit", or choose another "Rotate"';
  return null;
}

// The warning lines, in the command's form: "bmplist: NAME: warning: ..."
// with the core's text, "bmplist: NAME: hint: ..." with the page's.
function warningLines(title, kind, result, plan) {
  const name = shownName(title);
  const lines = [];
  for (const w of plan?.warnings ?? []) {
    lines.push(`bmplist: ${name}: warning: ${w.text} [${w.name}]`);
    const hint = pictureHint(w, plan);
    if (hint) lines.push(`bmplist: ${name}: hint: ${hint}`);
  }
  const texts = new TextDecoder().decode(result.messages).split("\n").filter((l) => l.startsWith("warning: "));
  const data = result.warnings ? JSON.parse(new TextDecoder().decode(result.warnings)) : [];
  texts.forEach((text, i) => {
    lines.push(`bmplist: ${name}: ${text}`);
    const w = data[i];
    const hint = w && !w.repeated ? pageHint(w, kind) : null;
    if (hint) lines.push(`bmplist: ${name}: hint: ${hint}`);
  });
  return lines;
}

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

function markStale(text) {
  $("result").classList.add("stale");
  setDownloadsLive(false);
  $("status").textContent = text;
}

function clearResult() {
  shown = null;
  urls.forEach((u) => URL.revokeObjectURL(u));
  urls = [];
  $("result").hidden = true;
  $("listing").textContent = "";
  $("ready").textContent = "";
  $("warnings").textContent = "";
  clearSummaries();
  clearViews();
}

// An error for the newest action: it replaces the result, and an earlier error, of any control, is no longer current.
function fail(id, text) {
  clearResult();
  clearMessages();
  say(id, text);
}

// ---- the listing and the ready line

// The first LISTING_SHOWN entries of the listing txt, without its line end.
function listingShown(txt) {
  const cut = txt.length > 4 * LISTING_SHOWN + 2;
  let text = new TextDecoder().decode(txt.subarray(0, cut ? 4 * LISTING_SHOWN + 2 : txt.length)).replace(/\r\n$/, "");
  if (cut) text = `${text.slice(0, text.lastIndexOf(","))},…`;
  return text;
}

// Text into element, with a break opportunity after each comma and nowhere
// else inside an entry: a zero-width space, which copying leaves out
// (stripCopy). One text node: Firefox lays out thousands of <wbr> a hundred times slower.
const BREAK = "\u200b";
function setBreakable(element, text) {
  element.textContent = text.replaceAll(",", `,${BREAK}`);
}

function stripCopy(e) {
  const text = getSelection().toString();
  if (!text.includes(BREAK)) return;
  e.clipboardData.setData("text/plain", text.replaceAll(BREAK, ""));
  e.preventDefault();
}

const hex2 = (b) => `0x${b.toString(16).padStart(2, "0")}`;

// The ready line for the label and directive chosen; all entries where whole, else those shown.
function readyLine(whole) {
  const label = $("label").value;
  if ($("directive").value === "c") {
    const bytes = whole ? shown.out : shown.out.subarray(0, LISTING_SHOWN);
    let entries = Array.from(bytes, hex2).join(", ");
    if (bytes.length < shown.out.length) entries += ", …";
    return `const unsigned char ${label}[] = { ${entries} };`;
  }
  const listing = whole ? new TextDecoder().decode(shown.txt).replace(/\r\n$/, "") : listingShown(shown.txt);
  return `${label}: ${$("directive").value} ${listing}`;
}

function showReady() {
  if (shown) setBreakable($("ready"), readyLine(false));
}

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

async function copy(text) {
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

const fullListing = () => new TextDecoder().decode(shown.txt).replace(/\r\n$/, "");

// ---- showing a result

const WHAT = { bmp: (t) => t, picture: (t) => `${t}, made one bit`, listing: () => "The pasted listing", drawing: () => "The drawing" };

// Shows the core's result for state, the newest action's; from is the
// section whose control acted, whose summary then says what changed.
function present({ state, result, plan = null, from = null, near = null, reveal = false }) {
  const first = shown === null || $("result").hidden;
  if (first || shown.state.name !== state.name || shown.state.kind !== state.kind) $("label").value = state.label;
  const lines = warningLines(state.title, state.kind, result, plan);
  const before = growPad();
  shown = { state, name: state.name, out: result.out, txt: result.txt, bmp: result.bmp, lines };
  const rows = result.out.length;
  $("result").hidden = false;
  $("result").classList.remove("stale");
  $("warnings").textContent = lines.length ? `${lines.join("\n")}\n` : "";
  $("warnings-box").hidden = lines.length === 0;
  $("no-warnings").hidden = lines.length > 0;
  setBreakable($("listing"), listingShown(result.txt));
  $("listing-note").hidden = rows <= LISTING_SHOWN;
  $("listing-note").textContent = `The first ${number(LISTING_SHOWN)} of ${count(rows, "entry", "entries")}; Copy and ${state.name}.txt hold them all.`;
  showReady();
  urls.forEach((u) => URL.revokeObjectURL(u));
  urls = [];
  setDownload("download-bmp", `${state.name}.bmp`, result.bmp, "image/bmp");
  setDownload("download-out", `${state.name}.out`, result.out, "application/octet-stream");
  setDownload("download-txt", `${state.name}.txt`, result.txt, "text/plain");
  showViews();
  trimPad(before);
  showCommand(state, plan);
  const status = `${WHAT[state.kind](shownName(state.title))}: ${count(rows, "row")}, listed.`;
  $("status").textContent = status;
  // A picture wider than the display: its ways are said at once, beside the picture's controls.
  const wide = plan?.wider && reveal;
  summarize(wide ? "picture" : from, status, wide ? "wide" : near);
  if (wide) $("picture-controls").scrollIntoView({ block: "start" });
  else if (reveal) {
    $("result-heading").focus({ preventScroll: true });
    $("result").scrollIntoView({ block: "start" });
  }
}

// The command line that gives the bytes shown, for a BMP or a picture the
// core decoded; for a picture the browser decoded, that its pixels are the
// browser's; where the name has no ending the command takes, that it needs one.
function showCommand(state, plan) {
  const browser = state.kind === "picture" ? state.picture.browser : null;
  const line = state.kind === "bmp" || (state.kind === "picture" && !browser) ? commandLine(state, plan) : "";
  $("command").hidden = !line;
  $("command-line").textContent = line;
  let note = "";
  if (browser)
    note = `This browser decoded the ${browser} picture, as the command does not read ${browser}: another browser may decode its ` +
      "pixels a level apart, and so give other bytes. Saved as PNG, it gives the same bytes everywhere.";
  else if (line && !/\.(png|gif|jpe?g|tga|p[bgpn]m|bmp)$/i.test(state.title))
    note = "The command takes a picture by its name's ending: name the file for its kind (.png, .gif, .jpg, .tga, .pbm, .pgm or .ppm) first.";
  say("decode-note", note);
}

// While drawing, the page grows but never shrinks, so that no scroll position
// is cut back and the surface stays put under the pointer: the pad at the
// result's end grows before the result changes (a layout in between would
// cut the scroll back) and is trimmed to what keeps the heights after.
function growPad() {
  const pad = $("result-pad");
  const before = { result: $("result").scrollHeight };
  pad.style.height = drawing ? `${(parseFloat(pad.style.height) || 0) + document.documentElement.scrollHeight}px` : "0px";
  return before;
}

function trimPad(before) {
  if (!drawing) return;
  const pad = $("result-pad");
  // The page's height follows the result's, which the pad changes one for one.
  const spare = $("result").scrollHeight - before.result;
  pad.style.height = `${Math.max(0, (parseFloat(pad.style.height) || 0) - spare)}px`;
}

// Empties the summaries of every section but keep's.
function clearSummaries(keep = null) {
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
  const warnings = shown.lines.filter((l) => l.includes(": warning: "));
  const first = warnings[0]?.replace(/^.*?: warning: /, "");
  const entries = listingShown(shown.txt).split(",");
  const start = entries.slice(0, SUMMARY_ENTRIES).join(",") + (entries.length > SUMMARY_ENTRIES ? ",…" : "");
  s.textContent = `${status} ${warnings.length ? `${count(warnings.length, "warning")}: ${first}${warnings.length > 1 ? ` (and ${warnings.length - 1} more)` : ""}.` : "No warnings."} Listing: ${start}`;
}
