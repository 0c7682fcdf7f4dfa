// The talk to the worker that runs the core: starting it with the
// WebAssembly (#wasm-source, inlined by the build, in base64) as soon as the
// page loads, and ask(op, fields), which resolves to the named parts of the
// core's answer. An ask made before the core has loaded waits for it, so that
// an action taken meanwhile is answered once it has loaded.
import { $ } from "./dom.js";

const pending = new Map();
let nextId = 0;
let worker = null;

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

// Resolves to the core's names once it has loaded.
export const coreReady = (async () => {
  worker = new Worker(URL.createObjectURL(new Blob([$("worker-source").textContent], { type: "text/javascript" })));
  worker.addEventListener("message", answered);
  worker.addEventListener("error", (e) => {
    for (const p of pending.values()) p.reject(new Error(e.message || "the converter stopped"));
    pending.clear();
  });
  const wasm = Uint8Array.from(atob($("wasm-source").textContent.trim()), (c) => c.charCodeAt(0));
  ({ names } = await post("start", { wasm }, [wasm.buffer]));
  coreLoaded = true;
  return names;
})();

export async function ask(op, fields = {}, transfer = []) {
  try {
    await coreReady;
  } catch (e) {
    throw new Error(`This browser cannot run the converter: ${e.message}`);
  }
  return post(op, fields, transfer);
}
