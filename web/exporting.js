// The project's exports as text, with nothing of the page: one assembler
// file (a label and a line of bytes for each icon, in the form the page's
// "form" offers) and one C header (an array for each icon, as the command's
// NAME.h writes one). Each icon comes with the identifiers the core gives
// its name (identifier_for), made unique here, as two names may give one.

const HEAD = "made by bmplist: one byte a row, top row first, bit 7 the leftmost column";

// Each of names made distinct: a later one that would repeat an earlier gets _2, _3 and on.
function distinct(names) {
  const taken = new Set();
  return names.map((n) => {
    let name = n;
    for (let k = 2; taken.has(name); ++k) name = `${n}_${k}`;
    taken.add(name);
    return name;
  });
}

// The assembler file of icons [{assembler, listing}] (listing: the core's
// one-line listing, "$3c,$42", without its line end) behind directive
// (.byte, dc.b, db, !byte; C's "c" gives .byte). A label on a line of its
// own, at the start, as every one of those assemblers takes it; no directive
// for an icon of no rows, as none takes a line of no bytes.
export function assemblerFile(icons, directive) {
  const form = directive === "c" ? ".byte" : directive;
  const labels = distinct(icons.map((i) => i.assembler));
  const lines = [`; ${HEAD}`];
  icons.forEach((icon, k) => {
    lines.push(`${labels[k]}:`);
    if (icon.listing) lines.push(`    ${form} ${icon.listing}`);
  });
  return `${lines.join("\n")}\n`;
}

// The C header of icons [{c, rows}]: each array static, so that it may be
// included in two translation units, 12 entries a line; no array for an icon
// of no rows, as C takes no empty one.
export function cHeader(icons, guard = "BMPLIST_ICONS_H") {
  const names = distinct(icons.map((i) => i.c));
  // An icon named as the guard would be the macro's name, and its array no C.
  while (names.includes(guard)) guard += "_";
  const hex = (b) => `0x${b.toString(16).padStart(2, "0")}`;
  const lines = [`/* ${HEAD} */`, `#ifndef ${guard}`, `#define ${guard}`];
  icons.forEach((icon, k) => {
    if (icon.rows.length === 0) {
      lines.push(`/* ${names[k]}: the listing is empty: no array */`);
      return;
    }
    lines.push(`static const unsigned char ${names[k]}[${icon.rows.length}] = {`);
    const entries = Array.from(icon.rows, hex);
    const rows = [];
    for (let i = 0; i < entries.length; i += 12) rows.push(`    ${entries.slice(i, i + 12).join(", ")}`);
    lines.push(rows.join(",\n"), "};");
  });
  lines.push("#endif");
  return `${lines.join("\n")}\n`;
}
