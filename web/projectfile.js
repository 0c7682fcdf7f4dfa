// The project file, with nothing of the page: a project of icons written as
// JSON and read back, every field checked, so that a file from elsewhere (an
// older page, a hand edit, a wrong file chosen) is refused with what is wrong
// rather than opened as half a project.
//
// {"format": "bmplist-project", "version": 1, "icons": [{"name": "smiley", "rows": [60, 66, ...]}, ...]}
// name: the icon's label (ASCII letters, digits and _, not starting with a
// digit), unique in the project, case aside; rows: the row bytes, top row first, 0 to 255 each.
// An icon made from a picture may also hold "picture": {"file": its file's
// name, "data": the file's bytes in base64, "controls": {...}}, so that it
// opens again as the picture with its controls; the rows stay beside it, so
// that a reader that ignores it (an older page) still opens the icon; and
// "edited": true where the rows are the picture's drawn on by hand.

export const FORMAT = "bmplist-project";
export const VERSION = 1;
export const MAX_ICONS = 4096;

// Whether name is a name an icon may have: its own label, so that it names its files and its identifiers alike.
export const isIconName = (name) => typeof name === "string" && /^[A-Za-z_][A-Za-z0-9_]*$/.test(name) && name.length <= 255;

// The controls a picture keeps, each a check of its value and what it must be.
const CONTROLS = {
  threshold: [(v) => Number.isInteger(v) && v >= 1 && v <= 255, "a whole number from 1 to 255"],
  invert: [(v) => typeof v === "boolean", "true or false"],
  background: [(v) => typeof v === "string" && /^#[0-9A-Fa-f]{6}$/.test(v), 'a colour "#rrggbb"'],
  placement: [(v) => v === "layout" || v === "drawn", '"layout" or "drawn"'],
  fit: [(v) => typeof v === "boolean", "true or false"],
  fitRows: [(v) => Number.isInteger(v) && v >= 1, "a whole number from 1"],
  flipH: [(v) => typeof v === "boolean", "true or false"],
  flipV: [(v) => typeof v === "boolean", "true or false"],
  rotate: [(v) => [0, 90, 180, 270].includes(v), "0, 90, 180 or 270"],
  columnsFrom: [(v) => Number.isInteger(v) && v >= 0, "a whole number from 0"],
  windowChosen: [(v) => typeof v === "boolean", "true or false"],
};

// In pieces, as String.fromCharCode takes only so many arguments at once.
function toBase64(bytes) {
  let text = "";
  for (let at = 0; at < bytes.length; at += 0x8000) text += String.fromCharCode(...bytes.subarray(at, at + 0x8000));
  return btoa(text);
}

function fromBase64(data) {
  if (typeof data !== "string" || data.length % 4 !== 0 || !/^[A-Za-z0-9+/]*={0,2}$/.test(data)) return null;
  return Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
}

const pictureOf = ({ file, bytes, controls, edited }) =>
  ({ file, data: toBase64(bytes), controls: Object.fromEntries(Object.keys(CONTROLS).map((k) => [k, controls[k]])), ...(edited ? { edited: true } : {}) });

// The project file of icons [{name, rows, picture?: {file, bytes, controls, edited?}}], one icon a line so that a change to one shows as one line changed.
export function writeProject(icons) {
  const lines = icons.map(({ name, rows, picture }) =>
    `  ${JSON.stringify({ name, rows: Array.from(rows), ...(picture ? { picture: pictureOf(picture) } : {}) })}`);
  return `{"format": "${FORMAT}", "version": ${VERSION}, "icons": [\n${lines.join(",\n")}\n]}\n`;
}

// The picture {file, bytes, controls} an icon keeps, where is the icon's words; a RangeError that says what is wrong where it is not one.
function readPicture(picture, where) {
  if (picture === null || typeof picture !== "object" || Array.isArray(picture)) throw new RangeError(`${where}: its "picture" is not an object`);
  const { file, controls } = picture;
  if (typeof file !== "string" || file.length === 0 || file.length > 255)
    throw new RangeError(`${where}: its picture's "file" is ${JSON.stringify(file)}, not the name of a file`);
  const bytes = fromBase64(picture.data);
  if (!bytes) throw new RangeError(`${where}: its picture's "data" is not the file's bytes in base64`);
  if (controls === null || typeof controls !== "object" || Array.isArray(controls))
    throw new RangeError(`${where}: its picture's "controls" is not an object`);
  for (const [k, [good, what]] of Object.entries(CONTROLS))
    if (!good(controls[k])) throw new RangeError(`${where}: its picture's control "${k}" is ${JSON.stringify(controls[k]) ?? "missing"}, not ${what}`);
  if (picture.edited !== undefined && picture.edited !== true) throw new RangeError(`${where}: its picture's "edited" is ${JSON.stringify(picture.edited)}, not true`);
  return { file, bytes, controls: Object.fromEntries(Object.keys(CONTROLS).map((k) => [k, controls[k]])), ...(picture.edited ? { edited: true } : {}) };
}

// The icons [{name, rows: Uint8Array, picture?}] of a project file's text; a RangeError that says what is wrong where it is not one.
export function readProject(text, maxRows) {
  let data;
  try {
    data = JSON.parse(text);
  } catch (e) {
    throw new RangeError(`it is not a project file: it is not JSON (${e.message})`);
  }
  if (data === null || typeof data !== "object" || data.format !== FORMAT)
    throw new RangeError(`it is not a project file: it has no "format": "${FORMAT}"`);
  if (data.version !== VERSION)
    throw new RangeError(`it is a project file of version ${JSON.stringify(data.version)}: this page reads version ${VERSION}`);
  if (!Array.isArray(data.icons)) throw new RangeError('its "icons" is not a list');
  if (data.icons.length > MAX_ICONS) throw new RangeError(`it has ${data.icons.length} icons: this page takes at most ${MAX_ICONS}`);
  const seen = new Set();
  return data.icons.map((icon, i) => {
    const where = `icon ${i + 1}`;
    if (icon === null || typeof icon !== "object") throw new RangeError(`${where} is not an object`);
    if (!isIconName(icon.name))
      throw new RangeError(`${where}'s name ${JSON.stringify(icon.name)} is not a label (letters, digits and _, not first a digit)`);
    if (seen.has(icon.name.toLowerCase())) throw new RangeError(`${where}'s name ${icon.name} is another icon's too, case aside`);
    seen.add(icon.name.toLowerCase());
    const { rows } = icon;
    if (!Array.isArray(rows)) throw new RangeError(`${where} (${icon.name}) has no list of rows`);
    if (rows.length > maxRows) throw new RangeError(`${where} (${icon.name}) has ${rows.length} rows: this page takes at most ${maxRows}`);
    const bad = rows.findIndex((b) => !Number.isInteger(b) || b < 0 || b > 255);
    if (bad >= 0) throw new RangeError(`${where} (${icon.name}): row ${bad + 1} is ${JSON.stringify(rows[bad])}, not a byte (0 to 255)`);
    const read = { name: icon.name, rows: Uint8Array.from(rows) };
    if (icon.picture !== undefined) read.picture = readPicture(icon.picture, `${where} (${icon.name})`);
    return read;
  });
}

// Whether name is one of taken's, case aside: icons x and X would name files
// that overwrite each other where names are folded (Windows, macOS, a zip unpacked there).
export function nameTaken(name, taken) {
  const folded = name.toLowerCase();
  for (const t of taken) if (t.toLowerCase() === folded) return true;
  return false;
}

// name, or, where taken holds it, name_2, name_3 and on: a name no other icon has.
export function freeName(name, taken) {
  if (!nameTaken(name, taken)) return name;
  const base = name.replace(/_\d+$/, "");
  for (let n = 2; ; ++n) if (!nameTaken(`${base}_${n}`, taken)) return `${base}_${n}`;
}
