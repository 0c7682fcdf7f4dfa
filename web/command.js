// The command line that gives the bytes the page shows, from the state alone:
// for a picture only the options that differ from the command's defaults, in
// the order of its usage, and the name as one word of a POSIX shell.

// name as one word of a POSIX shell: as it is where nothing in it is special,
// else in single quotes, or, where it holds a control character, as $'...'
// with \xHH for each such byte, so that the line stays one line.
export function shellWord(name) {
  if (/^[A-Za-z0-9_.,+@%=:/-]+$/.test(name)) return name;
  if (!/[\x00-\x1f\x7f]/.test(name)) return `'${name.replaceAll("'", "'\\''")}'`;
  const escaped = name.replace(/[\x00-\x1f\x7f'\\]/g, (ch) => (ch === "'" || ch === "\\" ? `\\${ch}` : `\\x${ch.charCodeAt(0).toString(16).padStart(2, "0")}`));
  return `$'${escaped}'`;
}

// The line for the state s ({kind, title, controls?}: a BMP, or a picture with its plan).
export function commandLine(s, plan) {
  const c = s.controls;
  const args = [];
  if (s.kind !== "picture") return ["bmplist", ...(s.title.startsWith("-") ? ["--"] : []), shellWord(s.title)].join(" ");
  if (/\.bmp$/i.test(s.title)) args.push("--as-picture");
  if (c.threshold !== 128) args.push("--threshold", String(c.threshold));
  if (c.invert) args.push("--invert");
  if (c.background.toLowerCase() !== "#ffffff") args.push("--background", c.background.replace("#", "").toLowerCase());
  if (c.fit) args.push("--fit", String(plan.fitted.rows));
  if (c.rotate) args.push("--rotate", String(c.rotate));
  if (c.flipH) args.push("--flip-h");
  if (c.flipV) args.push("--flip-v");
  // Fitted or as narrow as the placement, the window keeps every column whatever it is.
  if (c.windowChosen && plan.wider && !c.fit) args.push("--columns-from", String(plan.columnsFrom));
  if (c.placement !== "layout") args.push("--placement", c.placement);
  if (s.title.startsWith("-")) args.push("--");
  return ["bmplist", ...args, shellWord(s.title)].join(" ");
}

// Why the page shows no line, or what the line needs, for the state s: a
// picture the browser decoded is the browser's pixels; the command takes a
// picture by its name's ending. "" where there is nothing to say.
export function commandNote(s, line) {
  const browser = s.kind === "picture" ? s.picture.browser : null;
  if (browser)
    return `This browser decoded the ${browser} picture, as the command does not read ${browser}: another browser may decode its ` +
      "pixels a level apart, and so give other bytes. Saved as PNG, it gives the same bytes everywhere.";
  if (line && !/\.(png|gif|jpe?g|tga|p[bgpn]m|bmp)$/i.test(s.title))
    return "The command takes a picture by its name's ending: name the file for its kind (.png, .gif, .jpg, .tga, .pbm, .pgm or .ppm) first.";
  return "";
}

// Whether the command gives the bytes of state s: a BMP, or a picture the core decoded.
export const commandGives = (s) => s.kind === "bmp" || (s.kind === "picture" && !s.picture.browser);
