// bmplist's core compiled to WebAssembly, as JavaScript calls it: the
// worker's way in, and the unit tests' under node. Inputs are copied into
// the core's memory; each result's named parts are copied out and the result
// given back, so no pointer into the core outlives a call.

// The core started from its WebAssembly bytes: {exports, put, take, call, names}.
export async function openCore(wasm) {
  const { instance } = await WebAssembly.instantiate(wasm, {});
  instance.exports._initialize();
  const core = instance.exports;

  const put = (bytes) => {
    const p = core.bmplist_alloc(bytes.length);
    if (p === 0) throw new RangeError(`there is no memory for ${bytes.length} bytes`);
    new Uint8Array(core.memory.buffer, p, bytes.length).set(bytes);
    return p;
  };

  const cString = (p) => {
    const memory = new Uint8Array(core.memory.buffer);
    let end = p;
    while (memory[end] !== 0) ++end;
    return new TextDecoder().decode(memory.subarray(p, end));
  };

  // The named parts of the core's result r, copied out; r is given back in any case.
  const take = (r, what) => {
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
  };

  // The core's call name on a copy of input, and further numbers after it.
  const call = (name, input, what, ...more) => {
    const p = put(input);
    try {
      return take(core[name](p, input.length, ...more), what);
    } finally {
      core.bmplist_free(p);
    }
  };

  // {kinds, hints, fixes, maxPictureRows}: the core's names of its warning kinds, hint kinds and header fixes.
  const names = JSON.parse(new TextDecoder().decode(take(core.bmplist_names(), "the names").names));

  return { exports: core, put, take, call, names };
}
