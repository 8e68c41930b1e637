// The reference loops of bench/loops.md in the page (bench.html in headless Chromium, the
// WebAssembly build) and in the native ravo-run, timed in the same rounds: each round runs every
// loop once in each, the two one after the other and the order turned every round. Prints each
// one's median instruction rate and the page's median divided by the native one.
//
//   node bench/web-side-by-side.mjs [RUNS]          (default 7 rounds)
//
// Environment: WEB_DIR (default build/web, from scripts/build.sh web), RAVO_RUN (default
// build/bench/ravo-run, link-time optimised as shipped), SCALE (multiplies every outer count;
// default 1, about 10^8 instructions a loop; 0.1 for a quick look). Build both from one commit.
//
// ravo-run runs each loop as bench/side-by-side.sh does (the working folders come from loops.sh:
// a stub in ROM copies the loop into RAM; --steps ends the run with PC on the HALT, checked), its
// start-up (--steps 0, timed in every round) subtracted. The page runs the same words at the same
// addresses on the benchmarks' bare machine and times the steps alone with its own clock. An
// untimed round comes first (the page's loops at a tenth of the count, ravo-run's start-up), so
// that the page runs its optimised code (the browser compiles a hot WebAssembly function again,
// better, while it runs) and the files ravo-run reads are in the host's cache.
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir, cpus, loadavg } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

import { Browser, serve } from '../tests/web/cdp.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const runs = Number(process.argv[2] || 7);
const webDir = resolve(process.env.WEB_DIR || join(root, 'build/web'));
const ravoRun = resolve(process.env.RAVO_RUN || join(root, 'build/bench/ravo-run'));
const scale = Number(process.env.SCALE || 1);

// The loops (loops.sh reads them from loops.md): name, start address (octal), outer count,
// instructions per outer pass; then ravo-run's working folders with the scaled outer counts.
const scratch = mkdtempSync(join(tmpdir(), 'ravo-web-side-'));
const bashEnv = { ...process.env, SCRATCH: scratch, SCALE: '1' };
const listed = execFileSync('bash', ['-c', `
  set -euo pipefail
  source bench/loops.sh
  for name in "\${LOOPS[@]}"; do
    echo "$name \${LOOP_START[$name]} \${LOOP_M[$name]} \${LOOP_K[$name]}"
  done`], { cwd: root, env: bashEnv });
const loops = listed.toString().trim().split('\n').map((line) => {
  const [name, start, outer, perOuter] = line.split(' ');
  return { name, start, outer: Math.max(1, Math.round(Number(outer) * scale)),
           perOuter: Number(perOuter) };
});
for (const loop of loops) {
  const words = execFileSync('bash', ['-c', `
    set -euo pipefail
    source bench/loops.sh
    read -ra words <<<"$(loop_words_with "$1" "$3")"
    make_ravo_folder "$1" "$2" "\${words[@]}"
    echo "\${#words[@]}"`, '-', loop.name, loop.start, String(loop.outer)],
  { cwd: root, env: bashEnv });
  const n = Number(words.toString().trim());
  // The stub's steps (3 + 2 n + 1), the loop's first, then its passes: PC ends on the HALT.
  loop.nativeSteps = 3 + 2 * n + 1 + 1 + loop.outer * loop.perOuter;
  loop.haltPc = (parseInt(loop.start, 8) + 2 * (n - 1)).toString(16).toUpperCase().padStart(4, '0');
}

// One run of ravo-run in a loop's folder: nanoseconds of wall time.
function runNative(loop, steps) {
  const t0 = process.hrtime.bigint();
  const r = spawnSync(ravoRun, ['--steps', String(steps), '--regs'],
                      { cwd: join(scratch, `ravo-${loop.name}`), encoding: 'utf8' });
  const ns = Number(process.hrtime.bigint() - t0);
  if (r.status !== 0) throw new Error(`ravo-run failed on ${loop.name}: ${r.stderr}`);
  if (steps !== 0 && !r.stdout.includes(`PC=${loop.haltPc} `)) {
    throw new Error(`ravo-run did not stop on the HALT of ${loop.name}: ${r.stdout}`);
  }
  return ns;
}

const median = (values) => {
  const v = [...values].sort((a, b) => a - b);
  const h = v.length >> 1;
  return v.length % 2 ? v[h] : (v[h - 1] + v[h]) / 2;
};

const server = await serve(webDir);
const browser = await Browser.launch();
try {
  const page = await browser.newPage();
  await page.goto(`${server.url}/bench.html?hold=1`, 'window.ravoBench !== undefined');
  const version = await page.eval('navigator.userAgent.match(/Chrome\\/[\\d.]+/)?.[0]');
  console.log(`Page: ${webDir} in ${version}`);
  console.log(`Native: ${ravoRun}`);
  console.log(`${new Date().toISOString().slice(0, 16).replace('T', ' ')} UTC, ${cpus().length} cores, ` +
              `load ${loadavg().map((l) => l.toFixed(2)).join(' ')}, ${runs} rounds`);

  const pageRun = (loop, outer) =>
    page.eval(`window.ravoBench.run(${JSON.stringify(loop.name)}, ${outer})`);

  // The untimed round: the page at a tenth of the count, ravo-run's start-up.
  for (const loop of loops) {
    runNative(loop, 0);
    await pageRun(loop, Math.max(1, Math.round(loop.outer / 10)));
  }

  const startup = [];
  const rates = Object.fromEntries(loops.map((l) => [l.name, { page: [], native: [] }]));
  for (let round = 0; round < runs; ++round) {
    startup.push(runNative(loops[0], 0));
    for (const loop of loops) {
      const order = round % 2 ? ['page', 'native'] : ['native', 'page'];
      for (const which of order) {
        if (which === 'native') {
          rates[loop.name].native.push({ ns: runNative(loop, loop.nativeSteps) });
        } else {
          const t = await pageRun(loop, loop.outer);
          rates[loop.name].page.push(t.instructions / (t.ms / 1000) / 1e6);
        }
      }
    }
    process.stderr.write('.');
  }
  process.stderr.write('\n');

  // The native start-up, the median of the rounds', comes off every native run.
  const start = median(startup);
  console.log(`ravo-run's start-up (median, subtracted): ${(start / 1e6).toFixed(1)} ms`);
  console.log(`\n${'loop'.padEnd(5)} ${'instructions'.padStart(12)} | ${'page M/s'.padStart(9)} ` +
              `${'native M/s'.padStart(10)} | page / native`);
  for (const loop of loops) {
    const r = rates[loop.name];
    const native = r.native.map(({ ns }) => loop.nativeSteps / ((ns - start) / 1e9) / 1e6);
    const p = median(r.page);
    const n = median(native);
    console.log(`${loop.name.padEnd(5)} ${String(1 + loop.outer * loop.perOuter).padStart(12)} | ` +
                `${p.toFixed(1).padStart(9)} ${n.toFixed(1).padStart(10)} | ${(p / n).toFixed(2)}`);
  }
} finally {
  await browser.close();
  await server.close();
  rmSync(scratch, { recursive: true, force: true });
}
