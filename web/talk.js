// The talk to the worker that runs the core: starting it with the
// WebAssembly (#wasm-source, inlined by the build, in base64) as soon as the
// page loads, and ask(op, fields), which resolves to the named parts of the
// core's answer. An ask made before the core has loaded waits for it, so that
// an action taken meanwhile is answered once it has loaded. A second core,
// on the page's own thread, answers askHere at once: an answer from the
// worker comes no sooner than the frame after the event that asked (Chromium
// holds its message until then), and a stroke's listing belongs in that frame.
import { $ } from "./dom.js";
import { openCore } from "./core.js";
import { makeOps } from "./ops.js";

const pending = new Map();
let nextId = 0;
let worker = null;
let here = null; // ops.js's on the page's own core, once it has loaded
let reachHere = false; // the bitmap last converted was converted here, so its pixels' reach is asked here
const CONVERTS = new Set(["bmp", "rows", "display", "picture"]);

export let coreLoaded = false;
// The core's names of its warning kinds, hint kinds and header fixes, and its limit of a picture's rows, once loaded.
export let names = null;

function answered({ data }) {
  const p = pending.get(data.id);
  pending.delete(data.id);
  if (data.error !== undefined) p.reject(new Error(data.error));
  else p.resolve(data.result);
}

function post(op, fields, transfer) {
  return new Promise((resolve, reject) => {
    const id = ++nextId;
    pending.set(id, { resolve, reject });
    worker.postMessage({ id, op, ...fields }, transfer);
  });
}

// The core's WebAssembly, as the build inlined it.
const wasmBytes = () => Uint8Array.from(atob($("wasm-source").textContent.trim()), (c) => c.charCodeAt(0));

// Resolves to the core's names once it has loaded.
export const coreReady = (async () => {
  worker = new Worker(URL.createObjectURL(new Blob([$("worker-source").textContent], { type: "text/javascript" })));
  worker.addEventListener("message", answered);
  worker.addEventListener("error", (e) => {
    for (const p of pending.values()) p.reject(new Error(e.message || "the converter stopped"));
    pending.clear();
  });
  const wasm = wasmBytes();
  ({ names } = await post("start", { wasm: wasm.slice() }, []));
  coreLoaded = true;
  openHere(wasm);
  return names;
})();

// The page's own core, loaded after the worker's so that it delays no first answer; a failure leaves every ask to the worker.
function openHere(wasm) {
  openCore(wasm).then((core) => (here = makeOps(core)), () => {});
}

export async function ask(op, fields = {}, transfer = []) {
  try {
    await coreReady;
  } catch (e) {
    throw new Error(`This browser cannot run the converter: ${e.message}`);
  }
  if (op === "reach" && reachHere && here) return here.reach(fields);
  if (CONVERTS.has(op)) reachHere = false;
  return post(op, fields, transfer);
}

// The op answered at once by the page's own core, or null before it has loaded.
// For small jobs only: the page waits on it.
export function askHere(op, fields) {
  if (!here) return null;
  try {
    const result = here[op](fields);
    if (CONVERTS.has(op)) reachHere = true;
    return result;
  } catch (e) {
    if (!(e instanceof WebAssembly.RuntimeError)) throw e;
    // Its memory is in no known state: the worker answers until a fresh one has loaded.
    here = null;
    reachHere = false;
    openHere(wasmBytes());
    throw new Error("the converter ran out of memory");
  }
}
