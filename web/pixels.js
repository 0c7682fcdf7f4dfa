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
