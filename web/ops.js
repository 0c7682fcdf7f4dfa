// The ops the page asks of bmplist's core (core.js), each taking {op's fields}
// and answering the named parts of the core's result: the worker's (worker.js),
// and the page's own for a drawing small enough to list within the event that
// changed it (talk.js). Each set of ops has the core it was made with and the
// bitmap that core last converted, for the reach of its pixels.
//
// The ops:
// - bmp {bytes}, rows {rows} (32-pixel rows, 4 bytes each, top first),
//   display {bytes} (row bytes, laid out; a drawing's or a paste's, so its
//   bitmap carries the drawing mark): convert() the bitmap, answering {bmp,
//   out, txt, messages, warnings} (warnings: the core's data of them, in JSON).
// - picture {bytes, key, ...} (a picture file, decoded by the core's
//   decode_picture; key names its bytes, and the core keeps the pixels of the
//   last it decoded, so a control changed decodes nothing again) or {rgba,
//   width, height, ...} (pixels the browser decoded, straight alpha), with
//   background: [r, g, b], threshold (1 to 255), invert, fit, fitRows (1 to
//   65,535, or 0 for the rows its proportions give at 8 columns), rotate (0,
//   90, 180 or 270, clockwise), flipH, flipV, placement ("layout" or
//   "drawn"), columnsFrom, windowChosen (the user moved the window): made
//   one bit by the core alone; answers what convert() does, picture (the
//   plan, as bmplist_picture in exports.cpp writes it: {source: {width,
//   height}, across, down, columns, wider, fitted: {width, height, rows},
//   width, height, columnsFrom, rows, view: {width, height}, warnings:
//   the core's data of them}) and view (the picture turned and
//   flipped, small, RGBA); or {refused},
//   why the core will not read it, in the command's words. A wrong option is
//   refused, naming it.
// - size {width, height, turned}: {refused}, "" where the core takes a picture of that size.
// - parse {text}: {bytes, error, label}; error and label "" where there is none.
// - identifier {label}: {c, assembler}, the label made an identifier of each form.
// - reach {first, count}: the pixel_reach of the last bitmap converted.
// - icons {text}: {icons: [{label, c, assembler, bytes}], error}: a paste read into its icons.
// - identifiers {names}: {c: [...], assembler: [...]}, each name as the exports name it.
// - aside {of, ...}: the op of (bmp, display or picture), answered the same,
//   but the bitmap kept for reach left as it was, so that the project's
//   exports, made beside the display shown, change nothing of its views.

// The ops on core (openCore's).
export function makeOps(core) {
  let kept = null; // the bitmap last converted, in the core's memory, for its pixels' reach: {p, n}

  // Converts bmp, keeping it in the core's memory for the reach of its pixels.
  function convert(bmp) {
    if (kept) core.exports.bmplist_free(kept.p);
    kept = null;
    const p = core.put(bmp);
    let parts;
    try {
      parts = core.take(core.exports.bmplist_convert(p, bmp.length), "the listing");
    } catch (e) {
      core.exports.bmplist_free(p);
      throw e;
    }
    kept = { p, n: bmp.length };
    return { bmp, ...parts };
  }

  // The picture op: every option checked here, so that the core sees only what it takes.
  function picture(o) {
    const whole = (v, from, to) => Number.isInteger(v) && v >= from && v <= to;
    const file = o.bytes !== undefined;
    const wrong = [
      file && !(o.bytes instanceof Uint8Array) && "bytes",
      file && !whole(o.key, 1, 2 ** 32 - 1) && "key",
      !file && !(o.rgba instanceof Uint8Array) && "rgba",
      !file && !(whole(o.width, 1, 2 ** 31) && whole(o.height, 1, 2 ** 31) && o.rgba?.length === 4 * o.width * o.height) && "width and height",
      !(Array.isArray(o.background) && o.background.length === 3 && o.background.every((c) => whole(c, 0, 255))) && "background",
      !whole(o.threshold, 1, 255) && "threshold",
      !whole(o.fitRows, 0, core.names.maxPictureRows) && "fitRows",
      ![0, 90, 180, 270].includes(o.rotate) && "rotate",
      !["layout", "drawn"].includes(o.placement) && "placement",
      !whole(o.columnsFrom, 0, 2 ** 31 - 1) && "columnsFrom",
    ].filter(Boolean);
    if (wrong.length) throw new RangeError(`the picture op was given a wrong ${wrong.join(", ")}`);
    const [r, g, b] = o.background;
    const options = [(r << 16) | (g << 8) | b, o.threshold, o.invert ? 1 : 0, o.fit ? 1 : 0, o.fitRows, o.rotate, o.flipH ? 1 : 0,
      o.flipV ? 1 : 0, o.placement === "layout" ? 1 : 0, o.columnsFrom, o.windowChosen ? 1 : 0];
    const p = core.put(file ? o.bytes : o.rgba);
    let parts;
    try {
      parts = core.take(file ? core.exports.bmplist_picture_file(p, o.bytes.length, o.key, ...options)
        : core.exports.bmplist_picture(p, o.width, o.height, ...options), "the picture");
    } finally {
      core.exports.bmplist_free(p);
    }
    if (parts.error) return { refused: new TextDecoder().decode(parts.error) };
    const plan = JSON.parse(new TextDecoder().decode(parts.picture));
    return { ...convert(parts.bmp), picture: plan, ...(parts.view ? { view: parts.view } : {}) };
  }

  // A drawing's or a paste's rows (drawing 1) carry the core's drawing_mark: their lit pixels are the user's choice.
  const bitmap = (rows, drawing) => core.call("bmplist_bitmap", rows, "the bitmap", drawing ? 1 : 0).bmp;

  const ops = {
    bmp: ({ bytes }) => convert(bytes),
    rows: ({ rows }) => convert(bitmap(rows, false)),
    display: ({ bytes }) => convert(bitmap(core.call("bmplist_lay_out", bytes, "the rows").rows, true)),
    parse: ({ text }) => {
      const { bytes, error, label } = core.call("bmplist_parse", new TextEncoder().encode(text), "the listing");
      return { bytes, error: new TextDecoder().decode(error), label: new TextDecoder().decode(label) };
    },
    picture,
    identifier: ({ label }) => {
      const { c, assembler } = core.call("bmplist_identifiers", new TextEncoder().encode(label), "the label");
      return { c: new TextDecoder().decode(c), assembler: new TextDecoder().decode(assembler) };
    },
    size: ({ width, height, turned }) =>
      ({ refused: new TextDecoder().decode(core.take(core.exports.bmplist_picture_size(width, height, turned ? 1 : 0), "the size").error) }),
    icons: ({ text }) => {
      const { icons, error } = core.call("bmplist_parse_icons", new TextEncoder().encode(text), "the listing");
      const decode = (b) => new TextDecoder().decode(b);
      return { icons: decode(error) ? [] : JSON.parse(decode(icons)), error: decode(error) };
    },
    identifiers: ({ names }) => {
      const c = [], assembler = [];
      for (const name of names) {
        const parts = core.call("bmplist_identifiers", new TextEncoder().encode(name), "the names");
        c.push(new TextDecoder().decode(parts.c));
        assembler.push(new TextDecoder().decode(parts.assembler));
      }
      return { c, assembler };
    },
    aside: (o) => {
      const before = kept;
      kept = null;
      try {
        if (!["bmp", "display", "picture"].includes(o.of)) throw new RangeError(`the aside op was given a wrong of`);
        return ops[o.of](o);
      } finally {
        if (kept) core.exports.bmplist_free(kept.p);
        kept = before;
      }
    },
    reach: ({ first, count }) =>
      (kept ? core.take(core.exports.bmplist_reach(kept.p, kept.n, first, count), "the pixels") : { reach: new Uint8Array(0) }),
  };
  return ops;
}
