// The benchmark page: reads bench/loops.md as bench/side-by-side.sh does (each section's outer
// count, the instructions one outer pass executes, and the listing's octal words, M standing for
// the outer count), puts each loop's words into the bare machine, runs exactly the loop's
// instructions up to its HALT and times them with the browser's clock.
//
// ?scale=F multiplies every outer count (default 1: about 10^8 instructions a loop); ?runs=N.
// ?hold=1 runs nothing by itself: a script drives window.ravoBench (bench/web-side-by-side.mjs
// times the loops here and in ravo-run in the same rounds).

// Inside a function of its own: ravo.js declares its names at the top level too.
(() => {
  'use strict';

  const params = new URLSearchParams(location.search);
  const Scale = Number(params.get('scale') || 1);
  const Runs = Math.max(1, Number(params.get('runs') || 3));
  const Hold = params.get('hold') === '1';

  function parseLoops(text) {
    const loops = [];
    let loop = null;
    let inListing = false;
    for (const line of text.split('\n')) {
      const title = /^## (\w+)$/.exec(line);
      if (title) {
        loop = { name: title[1], outer: 0, perOuter: 0, words: [] };
        if (title[1] !== 'SIMH') loops.push(loop);
        continue;
      }
      if (!loop) continue;
      let m;
      if ((m = /^- outer count: (\d+)/.exec(line))) loop.outer = Number(m[1]);
      else if ((m = /^- instructions per outer pass: (\d+)/.exec(line))) {
        loop.perOuter = Number(m[1]);
      }
      else if (line.startsWith('```')) inListing = !inListing;
      else if (inListing) {
        // The address, then words up to the first column that is neither octal nor M.
        const columns = line.trim().split(/\s+/);
        let address = parseInt(columns[0], 8);
        for (const c of columns.slice(1)) {
          if (c !== 'M' && !/^[0-7]{6}$/.test(c)) break;
          loop.words.push({ address, word: c });
          address += 2;
        }
      }
    }
    return loops.filter((l) => l.outer && l.perOuter && l.words.length);
  }

  // The loop with its outer count in place; the instructions to its HALT and where it starts and
  // ends.
  function place(loop, outer) {
    Module._ravo_bench_reset();
    for (const { address, word } of loop.words) {
      Module._ravo_bench_put(address, word === 'M' ? outer : parseInt(word, 8));
    }
    const start = loop.words[0].address;
    const halt = loop.words[loop.words.length - 1].address;
    // Every instruction up to the HALT, which is left unexecuted: PC ends on it.
    return { start, halt, steps: 1 + outer * loop.perOuter };
  }

  // One timed run of a loop with the given outer count: its instructions and milliseconds.
  function timeLoop(loop, outer) {
    const p = place(loop, outer);
    const t0 = performance.now();
    const pc = Module._ravo_bench_run(p.start, p.steps);
    const ms = performance.now() - t0;
    if (pc !== p.halt) throw new Error(`${loop.name} ended at ${pc.toString(8)}, not at its HALT`);
    return { instructions: p.steps, ms };
  }

  async function runAll() {
    const status = document.getElementById('status');
    const body = document.querySelector('#rates tbody');
    body.textContent = '';
    document.getElementById('runs').textContent = Runs;
    const loops = parseLoops(await (await fetch('loops.md')).text());
    const results = [];
    for (const loop of loops) {
      const outer = Math.max(1, Math.round(loop.outer * Scale));
      let best = Infinity;
      let steps = 0;
      for (let run = 0; run < Runs; ++run) {
        status.textContent = `Running ${loop.name}, run ${run + 1} of ${Runs}…`;
        await new Promise((r) => setTimeout(r, 0)); // let the page show it
        const t = timeLoop(loop, outer);
        best = Math.min(best, t.ms);
        steps = t.instructions;
      }
      const rate = steps / (best / 1000);
      results.push({ loop: loop.name, instructions: steps, ms: best, rate });
      const row = body.insertRow();
      row.insertCell().textContent = loop.name;
      row.insertCell().textContent = steps.toLocaleString('en');
      row.insertCell().textContent = `${best.toFixed(0)} ms`;
      row.insertCell().textContent = `${(rate / 1e6).toFixed(1)} million a second`;
    }
    status.textContent = 'Done.';
    window.benchResults = results;
  }

  window.Module = {
    async onRuntimeInitialized() {
      document.getElementById('run').addEventListener('click', () => runAll());
      if (!Hold) {
        runAll().catch((e) => { document.getElementById('status').textContent = String(e); });
        return;
      }
      const loops = parseLoops(await (await fetch('loops.md')).text());
      document.getElementById('status').textContent = 'Held for a script.';
      // The loops by name, each run once with an outer count (the file's when none is given).
      window.ravoBench = {
        loops: loops.map((l) => ({ name: l.name, outer: l.outer, perOuter: l.perOuter })),
        run(name, outer) {
          const loop = loops.find((l) => l.name === name);
          if (!loop) throw new Error(`no loop ${name}`);
          return timeLoop(loop, outer ?? loop.outer);
        },
      };
    },
  };
})();
