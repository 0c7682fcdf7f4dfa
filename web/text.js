// Words and names as the page shows them, with nothing of the page's document:
// counting in words, the names of the downloads and labels, a name quoted as
// the command's messages quote it, a rows field read, and the listing shown.

export const number = (n) => n.toLocaleString("en");
export const count = (n, word, words = `${word}s`) => `${number(n)} ${n === 1 ? word : words}`;

export const baseName = (name) => name.replace(/\.[^.]*$/, "") || "display";
export const labelOf = (name) => name.replace(/[^A-Za-z0-9_]/g, "_").replace(/^(?=[0-9])/, "_");

// A name as the command's messages show it: as it is, or, where it holds a
// control character (C0, DEL or C1), in double quotes with each control
// character's UTF-8 bytes as \xHH and with \" and \\, so that a message is one line.
export function shownName(name) {
  const bytes = new TextEncoder().encode(name);
  const control = (i) => {
    const c = bytes[i], before = i > 0 ? bytes[i - 1] : 0;
    return c < 0x20 || c === 0x7f || (c === 0xc2 && bytes[i + 1] >= 0x80 && bytes[i + 1] < 0xa0) ||
      (c >= 0x80 && c < 0xa0 && before === 0xc2);
  };
  const out = [];
  let quoted = false;
  for (let i = 0; i < bytes.length; ++i) {
    if (control(i)) {
      quoted = true;
      out.push(...new TextEncoder().encode(`\\x${bytes[i].toString(16).padStart(2, "0")}`));
    } else {
      if (bytes[i] === 0x22 || bytes[i] === 0x5c) out.push(0x5c);
      out.push(bytes[i]);
    }
  }
  return quoted ? `"${new TextDecoder().decode(new Uint8Array(out))}"` : name;
}

// What a rows field's value asks for, or a RangeError that says why it cannot be.
export function rowsFrom(value, most) {
  const n = Number(value);
  if (!Number.isInteger(n) || n < 1) throw new RangeError(`Rows must be a whole number from 1 to ${number(most)}.`);
  if (n > most) throw new RangeError(`${number(n)} rows: this page takes at most ${number(most)}.`);
  return n;
}

export const LISTING_SHOWN = 4096; // entries shown; Copy and the downloads hold them all

// The first LISTING_SHOWN entries of the listing txt (its bytes), without its line end.
export function listingShown(txt) {
  const cut = txt.length > 4 * LISTING_SHOWN + 2;
  let text = new TextDecoder().decode(txt.subarray(0, cut ? 4 * LISTING_SHOWN + 2 : txt.length)).replace(/\r\n$/, "");
  if (cut) text = `${text.slice(0, text.lastIndexOf(","))},…`;
  return text;
}

const hex2 = (b) => `0x${b.toString(16).padStart(2, "0")}`;

// The ready line for label and directive ("c" for a line of C) of the listing
// (out and txt, its bytes and text): all entries where whole, else those shown.
export function readyLine({ label, directive, out, txt }, whole) {
  if (directive === "c") {
    const bytes = whole ? out : out.subarray(0, LISTING_SHOWN);
    let entries = Array.from(bytes, hex2).join(", ");
    if (bytes.length < out.length) entries += ", …";
    return `const unsigned char ${label}[] = { ${entries} };`;
  }
  const listing = whole ? new TextDecoder().decode(txt).replace(/\r\n$/, "") : listingShown(txt);
  return `${label}: ${directive} ${listing}`;
}

// Whether text holds two places where an icon could start (a label, a label
// before a directive, a C array's "{"): only such a paste is read for its
// icons first, so that a listing of a million lines is read once. A place
// starts only where a word does: tried from inside one, a long word no colon
// follows was read again from each of its letters (400,000 letters took minutes).
export function maybeSeveral(text) {
  const starts = /(?<![\w.])[A-Za-z_][\w.]*\s*:|(?<!\w)[A-Za-z_]\w*[ \t]+[.!]?(?:byte|byt|db|defb|dc\.b)\b|\{/gi;
  let n = 0;
  while (starts.exec(text)) if (++n === 2) return true;
  return false;
}
