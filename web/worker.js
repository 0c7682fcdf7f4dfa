// The worker that runs bmplist's core, so that the page never waits on it. It
// takes {id, op, ...} and answers {id, result} or {id, error}; every result's
// parts are named by the core. A trap in the core (it ran out of memory, say)
// leaves its memory in no known state, so the core is started afresh.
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

const ops = {
  bmp: ({ bytes }) => convert(bytes),
  rows: ({ rows }) => convert(call("bmplist_bitmap", rows, "the bitmap").bmp),
  display: ({ bytes }) => convert(call("bmplist_bitmap", call("bmplist_lay_out", bytes, "the rows").rows, "the bitmap").bmp),
  parse: ({ text }) => {
    const { bytes, error } = call("bmplist_parse", new TextEncoder().encode(text), "the listing");
    return { bytes, error: new TextDecoder().decode(error) };
  },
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
