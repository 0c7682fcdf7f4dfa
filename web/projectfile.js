// The project file, with nothing of the page: a project of icons written as
// JSON and read back, every field checked, so that a file from elsewhere (an
// older page, a hand edit, a wrong file chosen) is refused with what is wrong
// rather than opened as half a project.
//
// {"format": "bmplist-project", "version": 1, "icons": [{"name": "smiley", "rows": [60, 66, ...]}, ...]}
// name: the icon's label (ASCII letters, digits and _, not starting with a
// digit), unique in the project; rows: the row bytes, top row first, 0 to 255 each.

export const FORMAT = "bmplist-project";
export const VERSION = 1;
export const MAX_ICONS = 4096;

// Whether name is a name an icon may have: its own label, so that it names its files and its identifiers alike.
export const isIconName = (name) => typeof name === "string" && /^[A-Za-z_][A-Za-z0-9_]*$/.test(name) && name.length <= 255;

// The project file of icons [{name, rows}], one icon a line so that a change to one shows as one line changed.
export function writeProject(icons) {
  const lines = icons.map(({ name, rows }) => `  ${JSON.stringify({ name, rows: Array.from(rows) })}`);
  return `{"format": "${FORMAT}", "version": ${VERSION}, "icons": [\n${lines.join(",\n")}\n]}\n`;
}

// The icons [{name, rows: Uint8Array}] of a project file's text; a RangeError that says what is wrong where it is not one.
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
    if (seen.has(icon.name)) throw new RangeError(`${where}'s name ${icon.name} is another icon's too`);
    seen.add(icon.name);
    const { rows } = icon;
    if (!Array.isArray(rows)) throw new RangeError(`${where} (${icon.name}) has no list of rows`);
    if (rows.length > maxRows) throw new RangeError(`${where} (${icon.name}) has ${rows.length} rows: this page takes at most ${maxRows}`);
    const bad = rows.findIndex((b) => !Number.isInteger(b) || b < 0 || b > 255);
    if (bad >= 0) throw new RangeError(`${where} (${icon.name}): row ${bad + 1} is ${JSON.stringify(rows[bad])}, not a byte (0 to 255)`);
    return { name: icon.name, rows: Uint8Array.from(rows) };
  });
}

// name, or, where taken holds it, name_2, name_3 and on: a name no other icon has.
export function freeName(name, taken) {
  if (!taken.has(name)) return name;
  const base = name.replace(/_\d+$/, "");
  for (let n = 2; ; ++n) if (!taken.has(`${base}_${n}`)) return `${base}_${n}`;
}
