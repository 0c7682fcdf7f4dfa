// The page's core for the unit tests: the WebAssembly the build made
// (BMPLIST_WASM, which the CTest page.unit sets), opened through web/core.js
// as the worker opens it; null where it is not given.
import fs from "node:fs";
import { openCore } from "../../../web/core.js";

export const core = process.env.BMPLIST_WASM ? await openCore(fs.readFileSync(process.env.BMPLIST_WASM)) : null;
export const skip = core ? false : "BMPLIST_WASM names no core (the CTest page.unit sets it where the page is built)";
