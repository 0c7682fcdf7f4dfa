// The editor's tools on the display's row bytes (bit 7 the left pixel), with
// nothing of the page: a pixel read and set, a line, a rectangle and a fill.

export const pixel = (bytes, row, col) => Boolean(bytes[row] & (0x80 >> col));

export function put(bytes, row, col, value) {
  if (row < 0 || row >= bytes.length || col < 0 || col > 7) return;
  bytes[row] = value ? bytes[row] | (0x80 >> col) : bytes[row] & ~(0x80 >> col);
}

export function line(bytes, a, b, value) {
  const dr = Math.abs(b.row - a.row), dc = Math.abs(b.col - a.col);
  const sr = a.row < b.row ? 1 : -1, sc = a.col < b.col ? 1 : -1;
  let r = a.row, c = a.col, err = dc - dr;
  for (;;) {
    put(bytes, r, c, value);
    if (r === b.row && c === b.col) return;
    const e2 = 2 * err;
    if (e2 > -dr) { err -= dr; c += sc; }
    if (e2 < dc) { err += dc; r += sr; }
  }
}

export function rectangle(bytes, a, b, value, filled) {
  const [r0, r1] = [Math.min(a.row, b.row), Math.max(a.row, b.row)];
  const [c0, c1] = [Math.min(a.col, b.col), Math.max(a.col, b.col)];
  for (let r = r0; r <= r1; ++r)
    for (let c = c0; c <= c1; ++c) if (filled || r === r0 || r === r1 || c === c0 || c === c1) put(bytes, r, c, value);
}

// Sets the region of pixels like the one at start, joined by their sides, to the other value; returns the rows it spans.
export function fill(bytes, start) {
  const from = pixel(bytes, start.row, start.col);
  const todo = [[start.row, start.col]];
  let lo = start.row, hi = start.row;
  while (todo.length) {
    const [r, c] = todo.pop();
    if (r < 0 || r >= bytes.length || c < 0 || c > 7 || pixel(bytes, r, c) !== from) continue;
    put(bytes, r, c, !from);
    lo = Math.min(lo, r);
    hi = Math.max(hi, r);
    todo.push([r + 1, c], [r - 1, c], [r, c + 1], [r, c - 1]);
  }
  return [lo, hi + 1];
}

// The ellipse that fits the box from a to b. A pixel is in it when its centre
// is within radii a quarter pixel over half the box, so that a 3-pixel box is
// a plus and a 5-pixel one a round disc rather than a square; the outline is
// the pixels in it with a side outside.
export function ellipse(bytes, a, b, value, filled) {
  const [r0, r1] = [Math.min(a.row, b.row), Math.max(a.row, b.row)];
  const [c0, c1] = [Math.min(a.col, b.col), Math.max(a.col, b.col)];
  const cr = (r0 + r1) / 2, cc = (c0 + c1) / 2;
  const rr = (r1 - r0) / 2 + 0.25, rc = (c1 - c0) / 2 + 0.25;
  const inside = (r, c) => r >= r0 && r <= r1 && c >= c0 && c <= c1 && ((r - cr) / rr) ** 2 + ((c - cc) / rc) ** 2 <= 1;
  for (let r = r0; r <= r1; ++r)
    for (let c = c0; c <= c1; ++c)
      if (inside(r, c) && (filled || !inside(r - 1, c) || !inside(r + 1, c) || !inside(r, c - 1) || !inside(r, c + 1))) put(bytes, r, c, value);
}

// The whole icon moved a pixel (rows down by dr, columns right by dc, each -1,
// 0 or 1); what leaves one edge comes back at the other, so that no pixel is
// lost and the opposite shift undoes it.
export function shifted(bytes, dr, dc) {
  const n = bytes.length;
  const out = new Uint8Array(n);
  for (let i = 0; i < n; ++i) {
    const v = bytes[(i - dr + n) % n];
    out[i] = dc > 0 ? (v >> 1) | ((v & 1) << 7) : dc < 0 ? ((v << 1) | (v >> 7)) & 0xff : v;
  }
  return out;
}

// The icon mirrored left to right (each byte's bits reversed) or top to bottom (the rows reversed).
export function mirrored(bytes, across) {
  if (!across) return bytes.slice().reverse();
  return bytes.map((v) => {
    let r = 0;
    for (let k = 0; k < 8; ++k) r |= ((v >> k) & 1) << (7 - k);
    return r;
  });
}
