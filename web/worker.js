// The worker that runs bmplist's core, so that the page never waits on it. It
// takes {id, op, ...} and answers {id, result} or {id, error}; every result's
// parts are named by the core. A trap in the core (it ran out of memory, say)
// leaves its memory in no known state, so the core is started afresh.
//
// The ops:
// - bmp {bytes}, rows {rows} (32-pixel rows, 4 bytes each, top first),
//   display {bytes} (row bytes, laid out): convert() the bitmap, answering
//   {bmp, out, txt, messages, warnings} (warnings: the core's, in JSON).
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
//   width, height, columnsFrom, rows, view?: {width, height}, warnings:
//   [{kind, name, numbers, text}]}) and view (the picture turned and
//   flipped, small, RGBA, where it is wider and not fitted); or {refused},
//   why the core will not read it, in the command's words. A wrong option is
//   refused, naming it.
// - size {width, height, turned}: {refused}, "" where the core takes a picture of that size.
// - parse {text}: {bytes, error, label}; error and label "" where there is none.
// - reach {first, count}: the pixel_reach of the last bitmap converted.
let wasm = null;
let core = null;
let kept = null; // the bitmap last converted, in the core's memory, for its pixels' reach: {p, n}

async function start() {
  const { instance } = await WebAssembly.instantiate(wasm, {});
  instance.exports._initialize();
  core = instance.exports;
  kept = null;
}

function put(bytes) {
  const p = core.bmplist_alloc(bytes.length);
  if (p === 0) throw new RangeError(`there is no memory for ${bytes.length} bytes`);
  new Uint8Array(core.memory.buffer, p, bytes.length).set(bytes);
  return p;
}

function cString(p) {
  const memory = new Uint8Array(core.memory.buffer);
  let end = p;
  while (memory[end] !== 0) ++end;
  return new TextDecoder().decode(memory.subarray(p, end));
}

// The named parts of the core's result r, copied out; r is given back in any case.
function take(r, what) {
  if (r === 0) throw new RangeError(`there is no memory for ${what}`);
  try {
    const parts = {};
    for (let i = 0; i < core.bmplist_part_count(r); ++i)
      parts[cString(core.bmplist_part_name(r, i))] =
        new Uint8Array(core.memory.buffer, core.bmplist_part_data(r, i), core.bmplist_part_size(r, i)).slice();
    return parts;
  } finally {
    core.bmplist_release(r);
  }
}

function call(name, input, what) {
  const p = put(input);
  try {
    return take(core[name](p, input.length), what);
  } finally {
    core.bmplist_free(p);
  }
}

// Converts bmp, keeping it in the core's memory for the reach of its pixels.
function convert(bmp) {
  if (kept) core.bmplist_free(kept.p);
  kept = null;
  const p = put(bmp);
  let parts;
  try {
    parts = take(core.bmplist_convert(p, bmp.length), "the listing");
  } catch (e) {
    core.bmplist_free(p);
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
    !whole(o.fitRows, 0, 65535) && "fitRows",
    ![0, 90, 180, 270].includes(o.rotate) && "rotate",
    !["layout", "drawn"].includes(o.placement) && "placement",
    !whole(o.columnsFrom, 0, 2 ** 31 - 1) && "columnsFrom",
  ].filter(Boolean);
  if (wrong.length) throw new RangeError(`the picture op was given a wrong ${wrong.join(", ")}`);
  const [r, g, b] = o.background;
  const options = [(r << 16) | (g << 8) | b, o.threshold, o.invert ? 1 : 0, o.fit ? 1 : 0, o.fitRows, o.rotate, o.flipH ? 1 : 0,
    o.flipV ? 1 : 0, o.placement === "layout" ? 1 : 0, o.columnsFrom, o.windowChosen ? 1 : 0];
  const p = put(file ? o.bytes : o.rgba);
  let parts;
  try {
    parts = take(file ? core.bmplist_picture_file(p, o.bytes.length, o.key, ...options)
      : core.bmplist_picture(p, o.width, o.height, ...options), "the picture");
  } finally {
    core.bmplist_free(p);
  }
  if (parts.error) return { refused: new TextDecoder().decode(parts.error) };
  const plan = JSON.parse(new TextDecoder().decode(parts.picture));
  return { ...convert(parts.bmp), picture: plan, ...(parts.view ? { view: parts.view } : {}) };
}

const ops = {
  bmp: ({ bytes }) => convert(bytes),
  rows: ({ rows }) => convert(call("bmplist_bitmap", rows, "the bitmap").bmp),
  display: ({ bytes }) => convert(call("bmplist_bitmap", call("bmplist_lay_out", bytes, "the rows").rows, "the bitmap").bmp),
  parse: ({ text }) => {
    const { bytes, error, label } = call("bmplist_parse", new TextEncoder().encode(text), "the listing");
    return { bytes, error: new TextDecoder().decode(error), label: new TextDecoder().decode(label) };
  },
  picture,
  size: ({ width, height, turned }) =>
    ({ refused: new TextDecoder().decode(take(core.bmplist_picture_size(width, height, turned ? 1 : 0), "the size").error) }),
  reach: ({ first, count }) => (kept ? take(core.bmplist_reach(kept.p, kept.n, first, count), "the pixels") : { reach: new Uint8Array(0) }),
};

onmessage = async ({ data }) => {
  if (data.op === "start") {
    wasm = data.wasm;
    try {
      await start();
      postMessage({ id: data.id, result: {} });
    } catch (e) {
      postMessage({ id: data.id, error: String(e.message || e) });
    }
    return;
  }
  try {
    const result = ops[data.op](data);
    const buffers = Object.values(result).filter((v) => v instanceof Uint8Array).map((v) => v.buffer);
    postMessage({ id: data.id, result }, [...new Set(buffers)]);
  } catch (e) {
    if (e instanceof WebAssembly.RuntimeError) await start();
    postMessage({ id: data.id, error: e instanceof WebAssembly.RuntimeError ? "the converter ran out of memory" : String(e.message || e) });
  }
};
