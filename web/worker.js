// The worker that runs bmplist's core, so that the page never waits on it. It
// takes {id, op, ...} and answers {id, result} or {id, error}: start {wasm}
// answers {names}, the core's names (core.js); every other op is ops.js's. A
// trap in the core (it ran out of memory, say) leaves its memory in no known
// state, so the core is started afresh.
import { openCore } from "./core.js";
import { makeOps } from "./ops.js";

let wasm = null;
let core = null;
let ops = null;

async function start() {
  core = await openCore(wasm);
  ops = makeOps(core);
}

onmessage = async ({ data }) => {
  if (data.op === "start") {
    wasm = data.wasm;
    try {
      await start();
      postMessage({ id: data.id, result: { names: core.names } });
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
