// The talk to the worker that runs the core: starting it with the
// WebAssembly (WASM, inlined by the build) as soon as the page loads, and
// ask(op, fields), which resolves to the named parts of the core's answer.
// An ask made before the core has loaded waits for it, so that an action
// taken meanwhile is answered once it has loaded.

const pending = new Map();
let nextId = 0;
let worker = null;
let coreLoaded = false;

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

const coreReady = (async () => {
  worker = new Worker(URL.createObjectURL(new Blob([$("worker-source").textContent], { type: "text/javascript" })));
  worker.addEventListener("message", answered);
  worker.addEventListener("error", (e) => {
    for (const p of pending.values()) p.reject(new Error(e.message || "the converter stopped"));
    pending.clear();
  });
  await post("start", { wasm: Uint8Array.from(atob(WASM), (c) => c.charCodeAt(0)) }, []);
  coreLoaded = true;
})();

async function ask(op, fields = {}, transfer = []) {
  try {
    await coreReady;
  } catch (e) {
    throw new Error(`This browser cannot run the converter: ${e.message}`);
  }
  return post(op, fields, transfer);
}
