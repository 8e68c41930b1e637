// Figures of the page in headless Chromium, printed, never asserted: the processor time the page
// takes while the firmware idles at the default speed, and the benchmark page's instruction
// rates.
//
//   node bench/web-measure.mjs WEB_DIR [SECONDS]     (default 20 seconds of idling)
import { resolve } from 'node:path';

import { Browser, serve } from '../tests/web/cdp.mjs';

const webDir = resolve(process.argv[2] || 'build/web');
const seconds = Number(process.argv[3] || 20);

// Processor seconds each kind of Chromium process has used so far.
async function cpuTimes(browser) {
  const { processInfo } = await browser.send('SystemInfo.getProcessInfo');
  const times = {};
  for (const p of processInfo) times[p.type] = (times[p.type] || 0) + p.cpuTime;
  return times;
}

const server = await serve(webDir);
const browser = await Browser.launch();
try {
  const page = await browser.newPage();
  await page.goto(`${server.url}/index.html`, 'document.body.dataset.ready === "1"');
  await new Promise((r) => setTimeout(r, 3000)); // past the start-up
  const before = await cpuTimes(browser);
  await new Promise((r) => setTimeout(r, seconds * 1000));
  const after = await cpuTimes(browser);
  console.log(`Idle at the default speed, ${seconds} s (share of one core):`);
  for (const type of Object.keys(after)) {
    const share = (after[type] - (before[type] || 0)) / seconds;
    console.log(`  ${type.padEnd(10)} ${(100 * share).toFixed(1)} %`);
  }

  await page.goto(`${server.url}/bench.html`, 'window.benchResults !== undefined', 600000);
  console.log('The benchmark page (best of 3 runs):');
  for (const r of await page.eval('window.benchResults')) {
    console.log(`  ${r.loop.padEnd(5)} ${(r.rate / 1e6).toFixed(1)} million instructions a second ` +
                `(${r.instructions} in ${r.ms.toFixed(0)} ms)`);
  }
} finally {
  await browser.close();
  await server.close();
}
