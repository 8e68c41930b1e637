// The reference loops of bench/loops.md in the page (bench.html in headless Chromium, the
// WebAssembly build) and in the native ravo-run, timed in the same rounds: each round runs every
// loop once in each, the two one after the other and the order turned every round. Prints each
// one's median instruction rate, the page's median divided by the native one, and the median of
// the rounds' ratios.
//
//   node bench/web-side-by-side.mjs [RUNS]          (default 7 rounds)
//
// Environment: WEB_DIR (default build/web, from scripts/build.sh web), RAVO_RUN (default
// build/bench/ravo-run, link-time optimised as shipped), SCALE (multiplies every outer count;
// default 1, about 10^8 instructions a loop; 0.1 for a quick look), WEB_BASE (a second page
// folder timed in the same rounds, for a before and after). Build both from one commit.
//
// ravo-run runs each loop as bench/side-by-side.sh does (the working folders come from loops.sh:
// a stub in ROM copies the loop into RAM; --steps ends the run with PC on the HALT, checked), its
// start-up (--steps 0, timed in every round) subtracted. The page runs the same words at the same
// addresses on the benchmarks' bare machine and times the steps alone with its own clock. An
// untimed round comes first (the page's loops at a tenth of the count, ravo-run's start-up), so
// that the page runs its optimised code (the browser compiles a hot WebAssembly function again,
// better, while it runs) and the files ravo-run reads are in the host's cache.
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir, cpus, loadavg } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

import { Browser, serve } from '../tests/web/cdp.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const runs = Number(process.argv[2] || 7);
const webDir = resolve(process.env.WEB_DIR || join(root, 'build/web'));
const ravoRun = resolve(process.env.RAVO_RUN || join(root, 'build/bench/ravo-run'));
const scale = Number(process.env.SCALE || 1);
const webBase = process.env.WEB_BASE ? resolve(process.env.WEB_BASE) : '';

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

// One run of ravo-run in a loop's folder: the processor seconds it took (user and system, as
// /usr/bin/time reports them).
function runNative(loop, steps) {
  const times = join(scratch, 'times');
  const r = spawnSync('/usr/bin/time', ['-f', '%U %S', '-o', times, ravoRun,
                                        '--steps', String(steps), '--regs'],
                      { cwd: join(scratch, `ravo-${loop.name}`), encoding: 'utf8' });
  if (r.status !== 0) throw new Error(`ravo-run failed on ${loop.name}: ${r.stderr}`);
  if (steps !== 0 && !r.stdout.includes(`PC=${loop.haltPc} `)) {
    throw new Error(`ravo-run did not stop on the HALT of ${loop.name}: ${r.stdout}`);
  }
  const [user, system] = readFileSync(times, 'utf8').trim().split(' ').map(Number);
  return user + system;
}

const median = (values) => {
  const v = [...values].sort((a, b) => a - b);
  const h = v.length >> 1;
  return v.length % 2 ? v[h] : (v[h - 1] + v[h]) / 2;
};

// The pages: this build's, and WEB_BASE's (another build, say of flags being tried or of an
// earlier commit) when given, each served from its folder in a tab of its own.
const servers = [];
const browser = await Browser.launch();
try {
  const pages = {};
  for (const [tag, dir] of [['page', webDir], ['base', webBase]]) {
    if (!dir) continue;
    const server = await serve(dir);
    servers.push(server);
    const page = await browser.newPage();
    await page.goto(`${server.url}/bench.html?hold=1`, 'window.ravoBench !== undefined');
    pages[tag] = page;
  }
  const version = await pages.page.eval('navigator.userAgent.match(/Chrome\\/[\\d.]+/)?.[0]');
  console.log(`Page: ${webDir} in ${version}`);
  if (webBase) console.log(`Baseline page: ${webBase}`);
  console.log(`Native: ${ravoRun}`);
  console.log(`${new Date().toISOString().slice(0, 16).replace('T', ' ')} UTC, ${cpus().length} cores, ` +
              `load ${loadavg().map((l) => l.toFixed(2)).join(' ')}, ${runs} rounds`);

  // Processor seconds of the renderers (the pages' processes; the one not running is idle).
  const rendererSeconds = async () => {
    const { processInfo } = await browser.send('SystemInfo.getProcessInfo');
    return processInfo.filter((p) => p.type === 'renderer').reduce((t, p) => t + p.cpuTime, 0);
  };

  // One timed run of a loop in a page: M instructions per processor second. The page in front
  // first: Chromium lowers the priority of a tab in the background.
  const pageRate = async (tag, loop, outer) => {
    await pages[tag].send('Page.bringToFront');
    const before = await rendererSeconds();
    const t = await pages[tag].eval(`window.ravoBench.run(${JSON.stringify(loop.name)}, ${outer})`);
    const seconds = (await rendererSeconds()) - before;
    return t.instructions / seconds / 1e6;
  };

  // The untimed round: the pages at a tenth of the count, ravo-run's start-up.
  for (const loop of loops) {
    runNative(loop, 0);
    for (const tag of Object.keys(pages)) {
      await pageRate(tag, loop, Math.max(1, Math.round(loop.outer / 10)));
    }
  }

  const tags = ['native', ...Object.keys(pages)];
  const startup = [];
  const samples = Object.fromEntries(loops.map((l) => [l.name, Object.fromEntries(
    tags.map((t) => [t, []]))]));
  for (let round = 0; round < runs; ++round) {
    startup.push(runNative(loops[0], 0));
    for (const loop of loops) {
      // The order turns with every round, so that none always runs first.
      for (let i = 0; i < tags.length; ++i) {
        const tag = tags[(i + round) % tags.length];
        samples[loop.name][tag].push(tag === 'native' ? runNative(loop, loop.nativeSteps)
                                                      : await pageRate(tag, loop, loop.outer));
      }
    }
    process.stderr.write('.');
  }
  process.stderr.write('\n');

  // The native start-up, the median of the rounds', comes off every native run.
  const start = median(startup);
  console.log(`ravo-run's start-up (median, subtracted): ${(start * 1e3).toFixed(0)} ms`);
  // Beside the ratio of the medians, the median of each round's ratio: the load of a shared
  // host moves both runs of a round alike.
  const names = { page: 'page', base: 'baseline', native: 'native' };
  console.log(`\n${'loop'.padEnd(5)} ${'program'.padEnd(8)} ${'instructions'.padStart(12)} | ` +
              `M/s median | to native | per round`);
  for (const loop of loops) {
    const s = samples[loop.name];
    const nativeRates = s.native.map((t) => loop.nativeSteps / (t - start) / 1e6);
    const native = median(nativeRates);
    for (const tag of [...Object.keys(pages), 'native']) {
      const rate = tag === 'native' ? native : median(s[tag]);
      const steps = tag === 'native' ? loop.nativeSteps : 1 + loop.outer * loop.perOuter;
      const paired = tag === 'native' ? '' : median(s[tag].map((r, i) => r / nativeRates[i]))
        .toFixed(2).padStart(9);
      console.log(`${loop.name.padEnd(5)} ${names[tag].padEnd(8)} ${String(steps).padStart(12)} | ` +
                  `${rate.toFixed(1).padStart(10)} | ${(rate / native).toFixed(2).padStart(9)} | ` +
                  paired);
    }
  }
} finally {
  await browser.close();
  for (const server of servers) await server.close();
  rmSync(scratch, { recursive: true, force: true });
}
