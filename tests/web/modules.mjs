// The page's modules: from each entry (web/main.js, the page's; web/worker.js,
// the worker's) the imports are walked, and it fails where one module comes
// back to itself through its imports, where an import names no module of
// web/, or where a module of web/ is imported by no entry. With --graph it
// prints which module imports which.
// usage: node modules.mjs [--graph]
import fs from "node:fs";
import path from "node:path";

const web = new URL("../../web/", import.meta.url).pathname;
const entries = ["main.js", "worker.js"];
const problems = [];

// The modules a module imports, by their names in web/, in its order.
function importsOf(name) {
  const text = fs.readFileSync(path.join(web, name), "utf8");
  const found = [...text.matchAll(/^\s*(?:import|export)\s[^;]*?from\s+"([^"]+)"|^\s*import\s+"([^"]+)"/gms)].map((m) => m[1] ?? m[2]);
  return found.map((named) => {
    const to = path.relative(web, path.resolve(web, path.dirname(name), named));
    if (!named.startsWith("./") || !fs.existsSync(path.join(web, to))) problems.push(`${name} imports ${named}, which is no module of web/`);
    return to;
  });
}

const graph = new Map();
const state = new Map(); // a module being walked (its imports under way) or walked
function walk(name, trail) {
  if (state.get(name) === "walked") return;
  if (state.get(name) === "walking") {
    problems.push(`a circle of imports: ${[...trail.slice(trail.indexOf(name)), name].join(" -> ")}`);
    return;
  }
  state.set(name, "walking");
  if (!graph.has(name)) graph.set(name, fs.existsSync(path.join(web, name)) ? importsOf(name) : []);
  for (const to of graph.get(name)) walk(to, [...trail, name]);
  state.set(name, "walked");
}
for (const e of entries) walk(e, []);

for (const f of fs.readdirSync(web).filter((f) => f.endsWith(".js")).sort())
  if (!graph.has(f)) problems.push(`${f} is imported by neither ${entries.join(" nor ")}`);

if (process.argv.includes("--graph"))
  for (const [name, to] of [...graph].sort()) console.log(`${name} -> ${to.join(", ") || "(nothing)"}`);
for (const p of problems) console.log(`FAIL ${p}`);
if (problems.length === 0) console.log(`ok   ${graph.size} modules from ${entries.join(" and ")}, no circle of imports`);
process.exit(problems.length === 0 ? 0 : 1);
