// Runs one reference loop of bench/loops.md in the page's WebAssembly build under Node (the same
// kind of engine as Chromium's, without a browser), for web-callgrind.sh to count host
// instructions. The loop's words come in as arguments, as loops.sh gives them.
//
//   node bench/web-count.mjs RAVO_WASM RUNS START_OCTAL STEPS WORD...
//
// RAVO_WASM is build/web/ravo.wasm; ravo.js beside it names the minified entries. The module is
// instantiated with every import a stub: the benchmark's entries reach none of them.
import { readFileSync } from 'node:fs';

const [wasmPath, runs, start, steps, ...words] = process.argv.slice(2);
const module = new WebAssembly.Module(readFileSync(wasmPath));
const glue = readFileSync(wasmPath.replace(/\.wasm$/, '.js'), 'utf8');
const entry = (name) => {
  const m = glue.match(new RegExp(`${name}=Module\\["${name}"\\]=Module\\["asm"\\]\\["([\\w$]+)"\\]`));
  if (!m) throw new Error(`no ${name} in ravo.js`);
  return m[1];
};
const ctors = glue.match(/addOnInit\(Module\["asm"\]\["([\w$]+)"\]\)/)[1];

const imports = {};
for (const i of WebAssembly.Module.imports(module)) {
  imports[i.module] ??= {};
  if (i.kind === 'function') imports[i.module][i.name] = () => 0;
  else throw new Error(`an import the stubs do not cover: ${i.module}.${i.name} (${i.kind})`);
}
const e = new WebAssembly.Instance(module, imports).exports;
e[ctors]();
const [reset, put, run] = ['_ravo_bench_reset', '_ravo_bench_put', '_ravo_bench_run'].map(
  (n) => e[entry(n)]);

const at = parseInt(start, 8);
const halt = at + 2 * (words.length - 1);
for (let r = 0; r < Number(runs); ++r) {
  reset();
  words.forEach((w, i) => put(at + 2 * i, parseInt(w, 8)));
  const pc = run(at, Number(steps));
  if (pc !== halt) throw new Error(`ended at ${pc.toString(8)}, not at the HALT`);
}
