// The web page in headless Chromium, end to end, in the page's test mode (a fixed start time,
// machine time advanced by the test): the firmware boots to the clock, and again after a click on
// the reset key; a click and a touch on keys and typed keys reach the machine; the saved line
// survives a reload through the browser's storage; a downloaded state and cartridge run on in the
// native ravo-run, and a state the native runner saved loads back into the page; a damaged state
// is refused; a ROM of one's own runs and ours comes back; the cartridge buttons reach the machine
// in either slot; F5 and F4 keep a state over a reload; F12, Pause, Tab held and Ctrl+V do what
// the help says; F2 swaps the labels and the keys the page takes stay from the browser; every host
// key of the window's map reaches the machine as the map says, the map read from the native
// ravo-tables beside RAVO_RUN, never from the page's own copy. Then what a visitor meets: a
// warning stays beside the message that follows it, Escape leaves the face and the zoom keys stay
// the browser's, the page runs without IndexedDB, the phone layout's keys and text field, dropped
// files, and a freeze caught up; touch taps shorter than the machine's time between two
// beats reach it every time; Cyrillic typed on a Russian layout and pasted with signs types
// the machine's letters and signs. Then the workbench: share links of a ROM and of a program,
// the assembler on an example and on an error, the debugger's console against ravo-run
// --commands, the machine kept over a reload (outside the test mode), and the service worker
// with the server stopped and after a rebuild. Screens are the desktop end-to-end tests' golden
// pictures or the native runner's.
//
//   node tests/web/browser-test.mjs WEB_DIR RAVO_RUN GOLDEN_DIR
//
// Prints one line per test and "N passed, M failed" last; exits 1 when any failed.
import { execFileSync } from 'node:child_process';
import {
  copyFileSync, cpSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync,
  truncateSync, writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';

import { Browser, serve } from './cdp.mjs';

const [webDir, ravoRun, goldenDir] = process.argv.slice(2).map((p) => p && resolve(p));
if (!webDir || !ravoRun || !goldenDir) {
  console.error('usage: node browser-test.mjs WEB_DIR RAVO_RUN GOLDEN_DIR');
  process.exit(2);
}

const Boot = '2024-03-15T13:45:30';
const Reboot = '2024-03-16T08:00:00';
const TypeDelayMs = 1000; // as ravo-run: the first key after a second, each held 50 ms, 50 ms apart
const KeyMs = 50;
// Keys 22 and 38 of the face are E and H (the host keyboard's map,
// "12345:;67890/-ABWGDEVZIJKLMNOPRSTUFH...", from key 3 on).
const ResetKey = 2;
const KeyE = 22;
const KeyH = 38;

const downloads = mkdtempSync(join(tmpdir(), 'ravo-downloads-'));
const scratch = mkdtempSync(join(tmpdir(), 'ravo-native-'));
const results = [];

const repo = resolve(dirname(new URL(import.meta.url).pathname), '../..');
const examples = join(repo, 'examples');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function golden(name) { return readFileSync(join(goldenDir, name), 'utf8'); }

function assert(condition, message) {
  if (!condition) throw new Error(message);
}

function sameScreen(actual, expected, what) {
  if (actual === expected) return;
  const a = actual.split('\n');
  const e = expected.split('\n');
  const row = a.findIndex((line, i) => line !== e[i]);
  throw new Error(`${what}: the LCD differs from row ${row} on\n  got:  ${a[row]}\n  want: ${e[row]}`);
}

async function test(name, body) {
  try {
    await body();
    results.push([name, null]);
    console.log(`ok    ${name}`);
  } catch (e) {
    results.push([name, e]);
    console.log(`FAIL  ${name}\n      ${String(e.stack || e).split('\n').join('\n      ')}`);
  }
}

// A key of the host keyboard as CDP sends it: its KeyboardEvent key and code, and the text it
// types.
const Named = {
  enter: { key: 'Enter', code: 'Enter', text: '\r', vk: 13 },
  backspace: { key: 'Backspace', code: 'Backspace', vk: 8 },
  pageup: { key: 'PageUp', code: 'PageUp', vk: 33 },
  pagedown: { key: 'PageDown', code: 'PageDown', vk: 34 },
  left: { key: 'ArrowLeft', code: 'ArrowLeft', vk: 37 },
  f8: { key: 'F8', code: 'F8', vk: 119 },
  tab: { key: 'Tab', code: 'Tab', vk: 9 },
  space: { key: ' ', code: 'Space', text: ' ', vk: 32 },
  up: { key: 'ArrowUp', code: 'ArrowUp', vk: 38 },
  f7: { key: 'F7', code: 'F7', vk: 118 },
};

function charKey(c) {
  const upper = c.toUpperCase();
  const code = /[A-Z]/.test(upper) ? 'Key' + upper : /[0-9]/.test(c) ? 'Digit' + c
    : { ' ': 'Space', ':': 'Semicolon', ',': 'Comma', '.': 'Period' }[c];
  return { key: c, code, text: c, vk: upper.charCodeAt(0) };
}

async function pressKey(page, k, modifiers = 0) {
  await page.send('Input.dispatchKeyEvent', {
    type: k.text && !modifiers ? 'keyDown' : 'rawKeyDown', key: k.key, code: k.code,
    text: modifiers ? undefined : k.text, windowsVirtualKeyCode: k.vk, modifiers,
  });
}

async function releaseKey(page, k, modifiers = 0) {
  await page.send('Input.dispatchKeyEvent',
                  { type: 'keyUp', key: k.key, code: k.code, windowsVirtualKeyCode: k.vk, modifiers });
}

async function advance(page, ms) { await page.eval(`ravoTest.advance(${ms})`); }

// The LCD after ms more of machine time.
async function lcdAfter(page, ms) {
  await advance(page, ms);
  return page.eval('ravoTest.lcdText()');
}

// A key typed as ravo-run types it: pressed, held KeyMs of machine time, let go, KeyMs more.
async function typeKey(page, k) {
  await pressKey(page, k);
  await advance(page, KeyMs);
  await releaseKey(page, k);
  await advance(page, KeyMs);
}

// The middle of key n of the face, in the page's coordinates.
function keyMiddle(page, n) {
  return page.eval(`(() => {
    const k = ravoTest.keyPlace(${n});
    const face = document.getElementById('face');
    const r = face.getBoundingClientRect();
    return [r.left + (k.x + k.width / 2) * r.width / face.width,
            r.top + (k.y + k.height / 2) * r.height / face.height];
  })()`);
}

// A finger on key n, held as a typed key is.
async function touchKey(page, n) {
  const [x, y] = await keyMiddle(page, n);
  await page.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x, y }] });
  await advance(page, KeyMs);
  await page.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await advance(page, KeyMs);
}

// A real click of the mouse on key n of the face, held as a typed key is.
async function clickKey(page, n) {
  const [x, y] = await keyMiddle(page, n);
  await page.send('Input.dispatchMouseEvent', { type: 'mouseMoved', x, y });
  await page.send('Input.dispatchMouseEvent',
                  { type: 'mousePressed', x, y, button: 'left', buttons: 1, clickCount: 1 });
  const held = await page.eval('document.getElementById("face") === document.activeElement');
  assert(held, 'a click on the face gives it the focus');
  await advance(page, KeyMs);
  await page.send('Input.dispatchMouseEvent',
                  { type: 'mouseReleased', x, y, button: 'left', buttons: 0, clickCount: 1 });
  await advance(page, KeyMs);
}

async function open(page, base, time) {
  await page.goto(`${base}/index.html?test=1&time=${time}`, 'document.body.dataset.ready === "1"');
}

async function downloaded(page, name, click) {
  const file = join(downloads, name);
  rmSync(file, { force: true });
  await page.eval(`document.getElementById('${click}').click()`);
  const end = Date.now() + 15000;
  while (!existsSync(file) && Date.now() < end) await new Promise((r) => setTimeout(r, 50));
  assert(existsSync(file), `${name} was not downloaded`);
  return readFileSync(file);
}

// Loads a file into the page through its file picker, as a person choosing it would.
async function chooseFile(page, button, path) {
  await page.send('Page.setInterceptFileChooserDialog', { enabled: true });
  const chooser = page.event('Page.fileChooserOpened');
  await page.eval(`document.getElementById('${button}').click()`, true);
  const { backendNodeId } = await chooser;
  await page.send('DOM.setFileInputFiles', { files: [path], backendNodeId });
  await page.send('Page.setInterceptFileChooserDialog', { enabled: false });
}

// The C++ tables as the native build writes them (what the page's tables.json must hold).
function nativeTables() {
  return execFileSync(join(dirname(ravoRun), 'ravo-tables'), { encoding: 'utf8' });
}

// A host key of the map as CDP sends it, from its KeyboardEvent.code and virtual key.
function hostKey(code, vk) {
  const key = { Space: ' ', NumpadEnter: 'Enter' }[code] || code;
  const text = { Space: ' ', Enter: '\r', NumpadEnter: '\r' }[code];
  return { key, code, text, vk };
}

function nativeScreen(args, cwd = scratch) {
  return execFileSync(ravoRun, ['--lcd-text', ...args], { cwd, encoding: 'utf8' });
}

// The page's last message once it starts with start.
function said(page, start) {
  const last = "((window.ravoMessages || []).at(-1) || '')";
  return page.until(`${last}.startsWith(${JSON.stringify(start)})`);
}

// The screen TypedScreenMs after a boot, the keys typed from TypeDelayMs on.
const TypedScreenMs = 4000;
async function typedScreen(page, base, keys) {
  await open(page, base, Boot);
  await advance(page, TypeDelayMs);
  for (const k of keys) await typeKey(page, k);
  return lcdAfter(page, TypedScreenMs - TypeDelayMs - keys.length * 2 * KeyMs);
}

async function pressAndRelease(page, k) {
  await pressKey(page, k);
  await releaseKey(page, k);
}

// The one file a click or key downloads, whatever its name.
async function downloadedAny(page, act) {
  rmSync(downloads, { recursive: true, force: true });
  mkdirSync(downloads);
  await act();
  const end = Date.now() + 15000;
  let names = [];
  while (Date.now() < end) {
    names = readdirSync(downloads).filter((n) => !n.endsWith('.crdownload'));
    if (names.length) break;
    await new Promise((r) => setTimeout(r, 50));
  }
  assert(names.length === 1, `downloaded ${names.length} files`);
  return { name: names[0], bytes: readFileSync(join(downloads, names[0])) };
}

async function main() {
  const server = await serve(webDir);
  const browser = await Browser.launch();
  try {
    await browser.send('Browser.setDownloadBehavior',
                       { behavior: 'allow', downloadPath: downloads, eventsEnabled: true });
    const page = await browser.newPage();
    const base = server.url;

    await test('the firmware boots and the LCD shows the clock, the loading sign till then',
               async () => {
      await open(page, base, Boot);
      const loading = () => page.eval(`!document.getElementById('loading').hidden`);
      assert(await loading(), 'no loading sign before the machine has run');
      sameScreen(await lcdAfter(page, 1500), golden('boot.txt'), 'boot');
      assert(!await loading(), 'the loading sign stays over the clock');
    });

    await test('a click on the reset key boots the machine again', async () => {
      await open(page, base, Boot);
      await advance(page, TypeDelayMs);
      await typeKey(page, charKey('x'));
      await clickKey(page, ResetKey);
      sameScreen(await lcdAfter(page, 1500), golden('boot.txt'), 'after the reset');
    });

    await test('a click and a touch on keys and typed keys reach the machine', async () => {
      await open(page, base, Boot);
      await advance(page, TypeDelayMs);
      // As the desktop test types it; the first letter clicked on the face, the second touched.
      await clickKey(page, KeyH);
      await touchKey(page, KeyE);
      for (const c of 'llo 12:30, x') await typeKey(page, charKey(c));
      for (const k of ['backspace', 'pageup']) await typeKey(page, Named[k]);
      for (const c of 'priet') await typeKey(page, charKey(c));
      for (const k of ['left', 'left']) await typeKey(page, Named[k]);
      await typeKey(page, charKey('w'));
      for (const k of ['pagedown', 'f8']) await typeKey(page, Named[k]);
      await typeKey(page, charKey('.'));
      await typeKey(page, Named.enter);
      const spent = TypeDelayMs + 28 * 2 * KeyMs;
      sameScreen(await lcdAfter(page, 4000 - spent), golden('typed.txt'), 'typed');
    });

    await test('the saved line survives a reload and the cartridge downloads', async () => {
      await page.eval('ravoTest.store()');
      await open(page, base, Reboot);
      sameScreen(await lcdAfter(page, 1500), golden('reboot.txt'), 'reboot');
      const image = await downloaded(page, 'smp0.bin', 'cart-download');
      const text = 'HELLO 12:30, \x70\x72\x69\x77\x65\x74.';
      assert(image.length === 8192, `the cartridge has ${image.length} bytes`);
      assert(image.subarray(0, 3).equals(Buffer.from([0x52, 0x56, text.length])),
             'the cartridge starts with RV and the length');
      assert(image.subarray(3, 3 + text.length).toString('latin1') === text,
             'the cartridge holds the line');
      writeFileSync(join(scratch, 'smp0.bin'), image);
      copyFileSync(join(webDir, 'rom.bin'), join(scratch, 'rom.bin'));
    });

    await test('a downloaded state runs on in the native runner as in the page', async () => {
      const state = await downloaded(page, 'ravo.state', 'state-download');
      writeFileSync(join(scratch, 'page.state'), state);
      const inPage = await lcdAfter(page, 1000);
      const native = nativeScreen(['--load-state', 'page.state', '--ms', '1000']);
      sameScreen(inPage, native, 'the page against ravo-run');
    });

    await test('a state saved by the native runner loads back into the page', async () => {
      // Two seconds on from the page's state, typed into: a different screen from the page's.
      const native = nativeScreen(['--load-state', 'page.state', '--ms', '2000', '--type-delay',
                                   '100', '--type', 'ok', '--save-state', 'native.state']);
      await chooseFile(page, 'state-load', join(scratch, 'native.state'));
      await page.until('(window.ravoMessages || []).at(-1) === "State loaded from native.state"');
      sameScreen(await page.eval('ravoTest.lcdText()'), native, 'the loaded state');
    });

    await test('a damaged state is refused and changes nothing', async () => {
      const before = await page.eval('ravoTest.lcdText()');
      const bytes = readFileSync(join(scratch, 'native.state'));
      bytes[bytes.length - 1] ^= 0x40;
      writeFileSync(join(scratch, 'damaged.state'), bytes);
      await chooseFile(page, 'state-load', join(scratch, 'damaged.state'));
      await page.until('(window.ravoMessages || []).at(-1).startsWith("Cannot load the state")');
      const message = await page.eval('window.ravoMessages.at(-1)');
      assert(message.includes('checksum is wrong'), message);
      sameScreen(await page.eval('ravoTest.lcdText()'), before, 'after the refused state');
    });

    await test('a ROM of ones own runs, stays over a reload, and ours comes back', async () => {
      // The greeting example, assembled here, against the native runner on the same image.
      const own = join(scratch, 'own');
      mkdirSync(own);
      execFileSync(join(dirname(ravoRun), 'ravo-asm'),
                   [join(examples, 'hello.s'), '-o', join(own, 'rom.bin'), '--range', '8000:FEFF']);
      const native = nativeScreen(['--time', Boot, '--ms', '500', '--no-save'], own);
      await open(page, base, Boot);
      const ours = await lcdAfter(page, 1500);
      await open(page, base, Boot);
      await chooseFile(page, 'rom-load', join(own, 'rom.bin'));
      await said(page, 'Running rom.bin');
      sameScreen(await lcdAfter(page, 500), native, 'the own ROM');
      await open(page, base, Boot);
      sameScreen(await lcdAfter(page, 500), native, 'the own ROM after a reload');
      // Our rom.bin cannot be fetched: the page says so and the own ROM runs on.
      await page.send('Fetch.enable', { patterns: [{ urlPattern: '*/rom.bin' }] });
      const held = page.event('Fetch.requestPaused');
      await page.eval(`document.getElementById('rom-ours').click()`);
      await page.send('Fetch.failRequest',
                      { requestId: (await held).requestId, errorReason: 'ConnectionRefused' });
      await page.send('Fetch.disable');
      await said(page, 'Cannot fetch our firmware');
      sameScreen(await lcdAfter(page, 500), native, 'the own ROM after a failed fetch');
      await page.eval(`document.getElementById('rom-ours').click()`);
      await said(page, 'Running our firmware');
      sameScreen(await lcdAfter(page, 1500), ours, 'our firmware again');
      await open(page, base, Boot);
      sameScreen(await lcdAfter(page, 1500), ours, 'ours after a reload');
    });

    await test('cartridges: out stays out, blank, an image in either slot reaches the machine',
               async () => {
      const line = readFileSync(join(scratch, 'smp0.bin'));
      await open(page, base, Boot);
      await page.eval(`document.getElementById('cart-remove').click()`);
      await said(page, 'Slot 0 is empty');
      await open(page, base, Boot);
      await page.eval(`document.getElementById('cart-download').click()`);
      await said(page, 'Slot 0 is empty');
      await advance(page, TypeDelayMs);
      for (const k of [charKey('N'), charKey('O'), Named.enter]) await typeKey(page, k);
      const outScreen = await lcdAfter(page, 2500 - TypeDelayMs - 3 * 2 * KeyMs);
      sameScreen(outScreen, golden('no-cartridge.txt'), 'taken out');

      await page.eval(`document.getElementById('cart-blank').click()`);
      await said(page, 'A blank cartridge is in slot 0');
      const blank = await downloaded(page, 'smp0.bin', 'cart-download');
      assert(blank.length === 8192 && blank.every((b) => b === 0), 'the blank is not 8 KiB of 0');

      // The saved line's image into a blank machine: the firmware shows the line at once.
      await open(page, base, Reboot);
      await chooseFile(page, 'cart-load', join(scratch, 'smp0.bin'));
      await said(page, 'smp0.bin is in slot 0');
      sameScreen(await lcdAfter(page, 1500), golden('reboot.txt'), 'the loaded image');
      assert((await downloaded(page, 'smp0.bin', 'cart-download')).equals(line),
             'slot 0 does not give back the loaded image');

      // Slot 1 keeps its own image.
      const other = Buffer.alloc(2048, 0xa5);
      writeFileSync(join(scratch, 'other.bin'), other);
      await page.eval(`document.getElementById('slot').value = '1'`);
      await chooseFile(page, 'cart-load', join(scratch, 'other.bin'));
      await said(page, 'other.bin is in slot 1');
      assert((await downloaded(page, 'smp1.bin', 'cart-download')).equals(other),
             'slot 1 does not give back its image');
      await page.eval(`document.getElementById('cart-remove').click()`);
      await said(page, 'Slot 1 is empty');

      // More than 24-bit addresses reach: refused before it is read (a sparse file, no disk).
      writeFileSync(join(scratch, 'huge.bin'), '');
      truncateSync(join(scratch, 'huge.bin'), 16 * 1024 * 1024 + 1);
      await chooseFile(page, 'cart-load', join(scratch, 'huge.bin'));
      await said(page, 'huge.bin is larger than 16 MiB');
      await page.eval(`document.getElementById('cart-download').click()`);
      await said(page, 'Slot 1 is empty');
      rmSync(join(scratch, 'huge.bin'));
      await page.eval(`document.getElementById('slot').value = '0'`);
    });

    await test('F5 keeps the state in the browser, F4 brings it back, also after a reload',
               async () => {
      const F4 = { key: 'F4', code: 'F4', vk: 115 };
      const F5 = { key: 'F5', code: 'F5', vk: 116 };
      await open(page, base, Boot);
      const first = await lcdAfter(page, 1500);
      await pressAndRelease(page, F5);
      await said(page, 'State saved in the browser');
      for (const c of 'abc') await typeKey(page, charKey(c));
      assert(await lcdAfter(page, 2000) !== first, 'typing changed nothing');
      await pressAndRelease(page, F4);
      await said(page, 'State loaded from the browser');
      sameScreen(await page.eval('ravoTest.lcdText()'), first, 'F4');
      await open(page, base, Reboot);
      await advance(page, 1500);
      await pressAndRelease(page, F4);
      await said(page, 'State loaded from the browser');
      sameScreen(await page.eval('ravoTest.lcdText()'), first, 'F4 after a reload');
    });

    await test('F12 downloads the face as a PNG, Pause stops, Tab runs ahead, Ctrl+V types',
               async () => {
      await open(page, base, Boot);
      await advance(page, 1500);
      const F12 = { key: 'F12', code: 'F12', vk: 123 };
      const shot = await downloadedAny(page, () => pressAndRelease(page, F12));
      assert(/^ravo-\d{8}-\d{6}\.png$/.test(shot.name), shot.name);
      assert(shot.bytes.subarray(0, 8).equals(Buffer.from([137, 80, 78, 71, 13, 10, 26, 10])),
             'not a PNG');
      assert(shot.bytes.readUInt32BE(16) === 790 && shot.bytes.readUInt32BE(20) === 312,
             'the PNG is not the face\'s size');

      const Pause = { key: 'Pause', code: 'Pause', vk: 19 };
      const before = await page.eval('ravoTest.lcdText()');
      await pressAndRelease(page, Pause);
      await said(page, 'Paused');
      sameScreen(await lcdAfter(page, 3000), before, 'paused');
      await pressAndRelease(page, Pause);
      assert(await lcdAfter(page, 3000) !== before, 'the clock did not go on');

      // Tab held runs the machine ahead of the browser's clock: beats in which no browser time
      // passes move the clock on, and stop doing so once Tab is let go.
      const ticked = async (times) => {
        for (let i = 0; i < times; ++i) await page.eval('ravoTest.tick(0)');
        return page.eval('ravoTest.lcdText()');
      };
      const still = await ticked(1);
      assert(await ticked(3) === still, 'beats with no time moved the machine');
      await pressKey(page, Named.tab);
      let ahead = still;
      for (let beats = 0; ahead === still && beats < 2000; beats += 10) ahead = await ticked(10);
      await releaseKey(page, Named.tab);
      assert(ahead !== still, 'Tab held did not run the machine ahead');
      const after = await ticked(1);
      assert(await ticked(3) === after, 'the machine runs ahead after Tab was let go');

      // The same text typed key by key and pasted comes out as the same screen.
      const text = 'hi 42';
      const typed = await typedScreen(page, base, [...text].map(charKey));
      await open(page, base, Boot);
      await advance(page, TypeDelayMs);
      // Ctrl+V as a person presses it, the text on the browser's clipboard.
      const permissions = ['clipboardReadWrite', 'clipboardSanitizedWrite'];
      await browser.send('Browser.grantPermissions', { origin: base, permissions });
      await page.eval(`navigator.clipboard.writeText(${JSON.stringify(text)})`, true);
      const V = { key: 'v', code: 'KeyV', vk: 86 };
      await page.send('Input.dispatchKeyEvent', { type: 'rawKeyDown', key: V.key, code: V.code,
        windowsVirtualKeyCode: V.vk, modifiers: 2, commands: ['paste'] });
      await releaseKey(page, V, 2);
      await said(page, 'Pasting');
      sameScreen(await lcdAfter(page, TypedScreenMs - TypeDelayMs), typed, 'pasted');
    });

    await test('F2 swaps the labels, and the keys the page takes do not reach the browser', async () => {
      await page.eval(`window.seen = [];
        addEventListener('keydown', (e) => seen.push(e.code + ':' + e.defaultPrevented));`);
      const keys = [[Named.tab], [Named.space], [Named.up], [Named.f7], [Named.backspace],
                    [{ key: 'd', code: 'KeyD', vk: 68 }, 2]];
      for (const [k, modifiers] of keys) {
        await pressKey(page, k, modifiers);
        await releaseKey(page, k, modifiers);
      }
      // F2 swaps the label strips on the face, and F2 again swaps them back.
      const F2 = { key: 'F2', code: 'F2', vk: 113 };
      const face = () => page.eval('document.getElementById("face").toDataURL()');
      const looks = [await face()];
      for (let i = 0; i < 2; ++i) {
        await pressKey(page, F2);
        await releaseKey(page, F2);
        looks.push(await face());
      }
      assert(looks[1] !== looks[0], 'F2 changed nothing on the face');
      assert(looks[2] === looks[0], 'F2 twice did not give the first look back');
      const seen = await page.eval('seen');
      assert(seen.length === keys.length + 2 && seen.every((s) => s.endsWith(':true')),
             `not every key was kept from the browser: ${seen.join(' ')}`);
    });

    await test('every host key of the window\'s map reaches the machine as the map gives it',
               async () => {
      const native = nativeTables();
      const served = readFileSync(join(webDir, 'tables.json'), 'utf8');
      assert(served === native, 'the page\'s tables.json is not what ravo-tables writes');
      const { hostKeys } = JSON.parse(native);
      assert(hostKeys.length > 0, 'the map is empty');
      await open(page, base, Boot);
      const face = () => page.eval('document.getElementById("face").toDataURL()');
      const held = () => page.eval('ravoTest.keyboardKey()');
      for (const h of hostKeys) {
        const k = hostKey(h.code, h.virtualKey);
        const before = h.action === 'SwapOverlay' ? await face() : null;
        await pressKey(page, k);
        const key = await held();
        if (h.action === 'MachineKey') {
          assert(key === h.key, `${h.code} holds the machine's key ${key}, the map gives ${h.key}`);
        } else {
          assert(key === 0, `${h.code} holds the machine's key ${key}, the map gives none`);
          if (h.action === 'SwapOverlay') {
            assert(await face() !== before, `${h.code} swapped no labels`);
          } else if (h.action === 'ShowDebugger') {
            await said(page, 'The debugger is open');
            await page.eval(`document.getElementById('dbg-close').click()`);
          } else {
            throw new Error(`${h.code}: the map gives the action ${h.action}`);
          }
        }
        await releaseKey(page, k);
        await advance(page, 2 * KeyMs); // each key is held at least its least hold
        assert(await held() === 0, `${h.code} let go still holds the machine's key`);
      }
    });

    await test('a warning stays on the note after the action that caused it; the list keeps ten',
               async () => {
      await open(page, base, Boot);
      await advance(page, 1500);
      await page.eval(`document.getElementById('slot').value = '1'`);
      await page.eval(`document.getElementById('cart-remove').click()`);
      await said(page, 'Slot 1 is empty');
      writeFileSync(join(scratch, 'empty1.state'), await downloaded(page, 'ravo.state',
                                                                     'state-download'));
      // Loaded with a cartridge in the slot that was empty: the core warns, then the page says
      // the state is loaded, in the same task.
      await page.eval(`document.getElementById('cart-blank').click()`);
      await said(page, 'A blank cartridge is in slot 1');
      await chooseFile(page, 'state-load', join(scratch, 'empty1.state'));
      await said(page, 'State loaded from empty1.state');
      const note = await page.eval(`document.getElementById('note').textContent`);
      assert(note.includes('The cartridge image smp1.bin differs') &&
             note.includes('State loaded from empty1.state'), `the note says: ${note}`);
      const listed = () => page.eval(`[...document.querySelectorAll('#message-list li')]
                                        .map((li) => li.textContent)`);
      assert((await listed()).some((m) => m.includes('smp1.bin differs')),
             'the warning is not in the Messages list');
      // The next action starts the note afresh; the list keeps the last ten.
      await page.eval(`document.getElementById('cart-remove').click()`);
      await said(page, 'Slot 1 is empty');
      const afresh = await page.eval(`document.getElementById('note').textContent`);
      assert(afresh === 'Slot 1 is empty; the machine was reset', `the next action left the note as: ${afresh}`);
      for (let i = 0; i < 11; ++i) {
        await page.eval(`document.getElementById('cart-download').click()`);
      }
      await page.until(`(window.ravoMessages || []).length >= 15`);
      const list = await listed();
      assert(list.length === 10 && list.every((m) => m.endsWith('Slot 1 is empty')),
             `the list holds ${list.length}: ${list.join(' | ')}`);
      await page.eval(`document.getElementById('slot').value = '0'`);
    });

    await test('Escape leaves the face, the browser keeps its zoom keys, F3 is kept but in text',
               async () => {
      await open(page, base, Boot);
      await page.eval(`window.seen = [];
        addEventListener('keydown', (e) => seen.push(e.code + ':' + e.defaultPrevented));`);
      const zoom = [{ key: '=', code: 'Equal', vk: 187 }, { key: '-', code: 'Minus', vk: 189 },
                    { key: '0', code: 'Digit0', vk: 48 }];
      for (const k of zoom) {
        await pressKey(page, k, 2);
        await releaseKey(page, k, 2);
      }
      let seen = await page.eval('seen');
      assert(seen.join(' ') === 'Equal:false Minus:false Digit0:false',
             `the zoom keys did not reach the browser: ${seen.join(' ')}`);
      assert(await page.eval('ravoTest.keyboardKey()') === 0, 'a zoom key holds a machine key');

      const focused = () => page.eval('document.activeElement.id');
      const Escape = { key: 'Escape', code: 'Escape', vk: 27 };
      await pressAndRelease(page, Escape);
      assert(await focused() === 'slot', `Escape moved the focus to "${await focused()}"`);
      // From there Tab goes on through the controls, as the browser moves it.
      await pressAndRelease(page, Named.tab);
      assert(await focused() === 'cart-load', `Tab moved the focus to "${await focused()}"`);
      // A button pressed from the keyboard keeps the focus; F3 there is the page's.
      await page.eval(`document.getElementById('pause').focus()`);
      await pressAndRelease(page, Named.enter);
      await said(page, 'Paused');
      assert(await focused() === 'pause', 'a button pressed with Enter gave the focus away');
      await pressAndRelease(page, Named.enter);
      await page.eval('seen.length = 0');
      const F3 = { key: 'F3', code: 'F3', vk: 114 };
      await pressAndRelease(page, F3);
      await said(page, 'The debugger is open');
      seen = await page.eval('seen');
      assert(seen.join(' ') === 'F3:true', `F3 on a button: ${seen.join(' ')}`);
    });

    await test('full screen shows the face alone, and its keys answer where they are shown',
               async () => {
      await open(page, base, Boot);
      await advance(page, 1500);
      await page.eval(`document.getElementById('full-screen').click()`, true);
      await page.until(`document.fullscreenElement?.id === 'machine' &&
        document.getElementById('full-screen').textContent === 'Leave full screen'`);
      // The canvas fills the screen, the face drawn in it as large as it fits (letterboxed).
      const [width, height, screenWidth, screenHeight] = await page.eval(`(() => {
        const r = document.getElementById('face').getBoundingClientRect();
        return [r.width, r.height, screen.width, screen.height];
      })()`);
      assert(width === screenWidth && height > screenHeight / 2,
             `the face is shown in ${width} x ${height} on a screen of ${screenWidth} x ${screenHeight}`);
      const [x, y] = await page.eval(`ravoTest.keyPoint(${KeyH})`);
      await page.send('Input.dispatchMouseEvent',
                      { type: 'mousePressed', x, y, button: 'left', buttons: 1, clickCount: 1 });
      const held = await page.eval('ravoTest.mouseKey()');
      await page.send('Input.dispatchMouseEvent',
                      { type: 'mouseReleased', x, y, button: 'left', buttons: 0, clickCount: 1 });
      assert(held === KeyH, `a click on H in full screen held key ${held}`);
      await page.eval('document.exitFullscreen()');
      await page.until(`!document.fullscreenElement &&
        document.getElementById('full-screen').textContent === 'Full screen'`);
    });

    await test('without IndexedDB the page runs and says that nothing will be kept', async () => {
      const { identifier } = await page.send('Page.addScriptToEvaluateOnNewDocument', {
        source: `Object.defineProperty(window, 'indexedDB', { get: () => undefined });`,
      });
      try {
        await open(page, base, Boot);
        assert(await page.eval('typeof indexedDB') === 'undefined', 'the page has IndexedDB');
        assert(await page.eval(`window.ravoMessages.some((m) =>
                 m.startsWith('This browser keeps no storage for the page'))`),
               'the page did not say that nothing will be kept');
        sameScreen(await lcdAfter(page, 1500), golden('boot.txt'), 'boot without IndexedDB');
        await pressAndRelease(page, { key: 'F5', code: 'F5', vk: 116 });
        await said(page, 'State saved in the browser');
      } finally {
        await page.send('Page.removeScriptToEvaluateOnNewDocument', { identifier });
      }
    });

    await test('a phone: the LCD above the keyboard, keys of 40 CSS px, a text field that types',
               async () => {
      await page.send('Emulation.setDeviceMetricsOverride',
                      { width: 390, height: 844, deviceScaleFactor: 2, mobile: true });
      await page.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
      try {
        await open(page, base, Boot);
        await advance(page, 1500);
        assert(await page.eval('ravoTest.narrow()'), 'the page keeps the wide layout');
        const tables = JSON.parse(readFileSync(join(webDir, 'tables.json'), 'utf8'));
        const { lcd } = tables;
        const [, lcdBottom] = await page.eval(
          `ravoTest.pagePoint(${lcd.left}, ${lcd.top + lcd.height - 1})`);
        const touch = (type, x, y) => page.send('Input.dispatchTouchEvent',
                                                { type, touchPoints: type === 'touchEnd' ? [] : [{ x, y }] });
        // A finger anywhere within 40 x 40 CSS px about a key's middle presses that key.
        const Half = 19.5;
        const missed = [];
        for (let n = 1; n <= tables.faceKeys; ++n) {
          const [x, y] = await page.eval(`ravoTest.keyPoint(${n})`);
          assert(y - Half > lcdBottom, `key ${n} is not below the LCD`);
          for (const [dx, dy] of [[-Half, -Half], [Half, -Half], [-Half, Half], [Half, Half]]) {
            await touch('touchStart', x + dx, y + dy);
            const held = await page.eval('ravoTest.mouseKey()');
            await touch('touchEnd');
            await advance(page, 2 * KeyMs);
            if (held !== n) missed.push(`${n} at (${dx}, ${dy}) held ${held}`);
          }
        }
        assert(!missed.length, `keys missed: ${missed.join(', ')}`);

        // What the phone's keyboard types into the field reaches the machine as typed keys do,
        // Backspace as its key.
        const text = 'hi 42';
        const typed = await typedScreen(page, base, [...[...text].map(charKey), Named.backspace]);
        await open(page, base, Boot);
        await advance(page, TypeDelayMs);
        await page.eval(`document.getElementById('type-in').focus()`);
        for (const c of text) await page.send('Input.insertText', { text: c });
        await pressAndRelease(page, Named.backspace);
        assert(await page.eval(`document.getElementById('type-in').value`) === '',
               'the field keeps what was typed');
        for (let ms = TypeDelayMs; ms < TypedScreenMs; ms += KeyMs) await advance(page, KeyMs);
        sameScreen(await page.eval('ravoTest.lcdText()'), typed, 'typed in the field');
        // F3 in the text field stays the field's.
        await page.eval(`window.seen = [];
          addEventListener('keydown', (e) => seen.push(e.code + ':' + e.defaultPrevented));`);
        await pressAndRelease(page, { key: 'F3', code: 'F3', vk: 114 });
        const seen = await page.eval('seen');
        assert(seen.join(' ') === 'F3:false', `F3 in the text field: ${seen.join(' ')}`);
      } finally {
        await page.send('Emulation.setTouchEmulationEnabled', { enabled: false });
        await page.send('Emulation.clearDeviceMetricsOverride');
      }
    });

    await test('dropped files: a state loads, a .bin asks where it goes, chosen by name and size',
               async () => {
      const drop = async (path) => {
        const [x, y] = await page.eval('ravoTest.pagePoint(100, 100)');
        const data = { items: [], files: [path], dragOperationsMask: 1 };
        for (const type of ['dragEnter', 'dragOver', 'drop']) {
          await page.send('Input.dispatchDragEvent', { type, x, y, data });
        }
      };
      const asked = () => page.until(`document.getElementById('drop-dialog').open &&
        document.querySelector('#drop-dialog input[name="place"]:checked').value`);
      const cancel = () => page.eval(`document.getElementById('drop-dialog').close('cancel')`);

      await open(page, base, Boot);
      await advance(page, 1500);
      const native = nativeScreen(['--load-state', 'native.state', '--ms', '1000']);
      await drop(join(scratch, 'native.state'));
      await said(page, 'State loaded from native.state');
      sameScreen(await lcdAfter(page, 1000), native, 'the dropped state');

      // Named, or by its size: a ROM fills its range or falls short of it in odd bytes,
      // cartridges come in whole kibibytes and go to the chosen slot.
      const cases = [['rom.bin', 100, 'rom'], ['smp1.bin', 8192, '1'], ['slot0.bin', 2048, '0'],
                     ['hello.bin', 700, 'rom'], ['dump.bin', 32512, 'rom'],
                     ['game.bin', 8192, '0'], ['game.bin', 65536, '0']];
      for (const [name, size, place] of cases) {
        const path = join(scratch, 'drop', name);
        mkdirSync(dirname(path), { recursive: true });
        writeFileSync(path, Buffer.alloc(size));
        await drop(path);
        const chosen = await asked();
        await cancel();
        assert(chosen === place, `${name} of ${size} bytes goes to ${chosen}, not ${place}`);
      }
      rmSync(join(scratch, 'drop'), { recursive: true });

      // The greeting example's rom.bin, dropped and put in as the ROM, runs as in ravo-run.
      const own = join(scratch, 'own');
      const greeting = nativeScreen(['--time', Boot, '--ms', '500', '--no-save'], own);
      await open(page, base, Boot);
      await drop(join(own, 'rom.bin'));
      assert(await asked() === 'rom', 'rom.bin is not offered as the ROM');
      await page.eval(`document.getElementById('drop-ok').click()`);
      await said(page, 'Running rom.bin');
      sameScreen(await lcdAfter(page, 500), greeting, 'the dropped ROM');
      await page.eval(`document.getElementById('rom-ours').click()`);
      await said(page, 'Running our firmware');
    });

    await test('a freeze of 150 s is caught up in slices; longer than an hour is said, not run',
               async () => {
      const Freeze = 150000;
      await open(page, base, Boot);
      await advance(page, 1500 + Freeze);
      const whole = await page.eval('ravoTest.lcdText()');
      await open(page, base, Boot);
      await advance(page, 1500);
      // The slices bound the browser's time a beat takes, not the machine's: the firmware waits
      // for its interrupts nearly all the time, and a wait costs next to nothing, so one beat may
      // well catch the whole freeze up. Either way it is said, and the screen comes out the same.
      await page.eval(`ravoTest.tick(${Freeze})`);
      await said(page, 'Catching up 2 min 30 s');
      let beats = 1;
      while (await page.eval('ravoTest.behind()') >= 1 && beats < 100000) {
        await page.eval('ravoTest.tick(0)');
        ++beats;
      }
      sameScreen(await page.eval('ravoTest.lcdText()'), whole, 'caught up');

      await page.eval(`ravoTest.tick(${2 * 3600000 + 20000})`);
      await said(page, 'The machine was paused for 2 h 0 min');
      assert(await page.eval('ravoTest.behind()') === 0, 'the page goes on catching up');
      sameScreen(await page.eval('ravoTest.lcdText()'), whole, 'after two hours held back');
    });

    // The line the firmware saves with Enter, read back from the downloaded cartridge.
    async function savedLine() {
      await typeKey(page, Named.enter);
      await advance(page, 500);
      const image = await downloaded(page, 'smp0.bin', 'cart-download');
      assert(image[0] === 0x52 && image[1] === 0x56, 'no line was saved');
      return image.subarray(3, 3 + image[2]).toString('latin1');
    }

    await test('40 ms touch taps reach the machine 5 of 5', async () => {
      await open(page, base, Boot);
      await advance(page, TypeDelayMs);
      await typeKey(page, { key: 'F6', code: 'F6', vk: 117 }); // the line loaded at boot cleared
      const [x, y] = await keyMiddle(page, KeyE);
      for (let i = 0; i < 5; ++i) {
        // The finger is down 40 ms of the browser's time and none of the machine's: in test mode
        // machine time passes only when the test says, as a browser holding its timers back
        // lets none pass.
        await page.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x, y }] });
        await new Promise((r) => setTimeout(r, 40));
        await page.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
        await advance(page, 2 * KeyMs);
      }
      const line = await savedLine();
      assert(line === 'EEEEE', `the taps typed "${line}"`);
    });

    await test('Cyrillic typed on a Russian layout and pasted with signs types the machine\'s letters',
               async () => {
      await open(page, base, Boot);
      await advance(page, TypeDelayMs);
      await typeKey(page, { key: 'F6', code: 'F6', vk: 117 });
      // Привет on a Russian layout: the keys' codes are the Latin places, the text Cyrillic.
      const russian = { П: 'KeyG', р: 'KeyH', и: 'KeyB', в: 'KeyD', е: 'KeyT', т: 'KeyN' };
      for (const [c, code] of Object.entries(russian)) {
        // Let go before the machine saw it: held its least hold all the same.
        await pressKey(page, { key: c, code, text: c, vk: 0 });
        await releaseKey(page, { key: c, code, vk: 0 });
        await advance(page, 10);
      }
      await advance(page, 1000);
      const permissions = ['clipboardReadWrite', 'clipboardSanitizedWrite'];
      await browser.send('Browser.grantPermissions', { origin: base, permissions });
      await page.eval(`navigator.clipboard.writeText(${JSON.stringify(', мир! 1+1=2 Ok€')})`, true);
      const V = { key: 'v', code: 'KeyV', vk: 86 };
      await page.send('Input.dispatchKeyEvent', { type: 'rawKeyDown', key: V.key, code: V.code,
        windowsVirtualKeyCode: V.vk, modifiers: 2, commands: ['paste'] });
      await releaseKey(page, V, 2);
      await said(page, 'Pasting; 1 character no key types is skipped');
      await advance(page, 4000);
      const line = await savedLine();
      const want = '\x70\x72\x69\x77\x65\x74, \x6D\x69\x72! 1+1=2 OK';
      assert(line === want, `typed "${line}", not "${want}"`);
    });

    await test('a share link holds the ROM and runs it; our firmware has none to share', async () => {
      const own = join(scratch, 'shared');
      mkdirSync(own);
      execFileSync(join(dirname(ravoRun), 'ravo-asm'),
                   [join(examples, 'hello.s'), '-o', join(own, 'rom.bin'), '--range', '8000:FEFF']);
      const native = nativeScreen(['--time', Boot, '--ms', '500', '--no-save'], own);
      await open(page, base, Boot);
      await page.eval(`document.getElementById('share').click()`);
      await said(page, 'Nothing to share');
      await chooseFile(page, 'rom-load', join(own, 'rom.bin'));
      await said(page, 'Running rom.bin');
      await page.eval(`document.getElementById('share').click()`);
      await page.until(`document.getElementById('share-link').value !== ''`);
      const link = await page.eval(`document.getElementById('share-link').value`);
      assert(/^http:\/\/[^#?]+#rom=[A-Za-z0-9_-]+$/.test(link), `the link is ${link}`);
      // Back to ours, so that only the link holds the ROM.
      await page.eval(`document.getElementById('rom-ours').click()`);
      await said(page, 'Running our firmware');
      // Opened on the page itself: only the fragment changes.
      await page.goto(link.replace('#', `?test=1&time=${Boot}#`),
                      'document.body.dataset.ready === "1"');
      await said(page, 'Running the ROM from the link');
      assert(await page.eval('location.hash') === '', 'the fragment stays in the address');
      sameScreen(await lcdAfter(page, 500), native, 'the ROM from the link');
      await page.eval(`document.getElementById('rom-ours').click()`);
      await said(page, 'Running our firmware');
    });

    await test('the assembler runs an example as the ROM, keeps the source, and shares it',
               async () => {
      const own = join(scratch, 'assembled');
      mkdirSync(own);
      execFileSync(join(dirname(ravoRun), 'ravo-asm'),
                   [join(examples, 'clock.s'), '-o', join(own, 'rom.bin'), '--range', '8000:FEFF']);
      const native = nativeScreen(['--time', Boot, '--ms', '1500', '--no-save'], own);
      const text = readFileSync(join(examples, 'clock.s'), 'utf8');
      await open(page, base, Boot);
      const options = await page.eval(`[...document.querySelectorAll('#asm-example option')]
        .map((o) => o.value).filter(Boolean).join(',')`);
      const programs = readdirSync(examples).filter((n) => n.endsWith('.s')).sort().join(',');
      assert(options === programs, `the examples listed are ${options}`);
      await page.eval(`(() => {
        const pick = document.getElementById('asm-example');
        pick.value = 'clock.s';
        pick.dispatchEvent(new Event('change'));
      })()`);
      await page.until(`document.getElementById('asm-source').value.length > 0`);
      assert(await page.eval(`document.getElementById('asm-source').value`) === text,
             'the source pane does not hold clock.s');
      await page.eval(`document.getElementById('asm-run').click()`);
      await said(page, 'Assembled and running');
      sameScreen(await lcdAfter(page, 1500), native, 'the assembled example');
      // Kept over a reload: the source in its pane, the program as the ROM.
      await open(page, base, Boot);
      assert(await page.eval(`document.getElementById('asm-source').value`) === text,
             'the source is gone after a reload');
      sameScreen(await lcdAfter(page, 1500), native, 'the assembled example after a reload');
      await page.eval(`document.getElementById('share').click()`);
      await page.until(`document.getElementById('share-link').value !== ''`);
      const link = await page.eval(`document.getElementById('share-link').value`);
      assert(/^http:\/\/[^#?]+#asm=[A-Za-z0-9_-]+$/.test(link), `the link is ${link}`);
      // Another source and our firmware: only the link holds the program.
      await page.eval(`document.getElementById('asm-source').value = '; nothing'`);
      await page.eval(`document.getElementById('asm-source').dispatchEvent(new Event('input'))`);
      await page.eval(`document.getElementById('rom-ours').click()`);
      await said(page, 'Running our firmware');
      // A new page opens it.
      await page.goto('about:blank', 'true');
      await page.goto(link.replace('#', `?test=1&time=${Boot}#`),
                      'document.body.dataset.ready === "1"');
      await said(page, 'Running the program from the link');
      assert(await page.eval(`document.getElementById('asm-source').value`) === text,
             'the source pane does not hold the linked program');
      sameScreen(await lcdAfter(page, 1500), native, 'the program from the link');
      await page.eval(`document.getElementById('rom-ours').click()`);
      await said(page, 'Running our firmware');
    });

    await test('an assembler error is listed with its line and column, and a click goes there',
               async () => {
      // The greeting example with one line it does not know.
      const lines = readFileSync(join(examples, 'hello.s'), 'utf8').split('\n');
      const at = lines.findIndex((l) => l.startsWith('Start:')) + 1;
      lines.splice(at, 0, '        bogus   r1');
      const source = lines.join('\n');
      const folder = join(scratch, 'bad');
      cpSync(join(examples, 'lib'), join(folder, 'lib'), { recursive: true });
      writeFileSync(join(folder, 'bad.s'), source);
      let nativeError = '';
      try {
        execFileSync(join(dirname(ravoRun), 'ravo-asm'),
                     ['bad.s', '-o', 'bad.bin', '--range', '8000:FEFF'],
                     { cwd: folder, stdio: ['ignore', 'ignore', 'pipe'] });
      } catch (e) {
        nativeError = e.stderr.toString().trim();
      }
      const m = /^bad\.s:(\d+):(\d+): (.*)$/.exec(nativeError);
      assert(m && Number(m[1]) === at + 1, `ravo-asm says ${nativeError}`);
      await open(page, base, Boot);
      await page.eval(`document.getElementById('asm-source').value = ${JSON.stringify(source)}`);
      await page.eval(`document.getElementById('asm-run').click()`);
      await said(page, `The program has an error, the first on line ${at + 1}`);
      const listed = await page.eval(`[...document.querySelectorAll('#asm-errors li')]
        .map((l) => l.textContent)`);
      assert(listed.length === 1 && listed[0] === `line ${m[1]}, column ${m[2]}: ${m[3]}`,
             `the errors listed are ${JSON.stringify(listed)}`);
      await page.eval(`document.querySelector('#asm-errors button').click()`);
      const caret = await page.eval(`(() => {
        const area = document.getElementById('asm-source');
        return [document.activeElement === area, area.selectionStart];
      })()`);
      const expected = lines.slice(0, at).join('\n').length + 1 + Number(m[2]) - 1;
      assert(caret[0] && caret[1] === expected, `the caret is at ${caret[1]}, not ${expected}`);
      // Nothing was run: our firmware runs on, and has nothing to share.
      await page.eval(`document.getElementById('share').click()`);
      await said(page, 'Nothing to share');
    });

    await test('the debugger: F3 opens it and pauses; console commands step the machine as ' +
               'ravo-run --commands does', async () => {
      const F3 = { key: 'F3', code: 'F3', vk: 114 };
      const commands = ['regs', 'step', 'step 2', 'over', 'mem 0400 8', 'break Idle', 'regs'];
      await open(page, base, Boot);
      await advance(page, 1500);
      await page.eval(`document.getElementById('face').focus()`);
      await pressAndRelease(page, F3);
      await page.until(`!document.getElementById('debugger').hidden`);
      // The page's clock runs the machine no more: a second of it changes no register.
      const held = await page.eval(`document.getElementById('dbg-regs').textContent`);
      await page.eval('ravoTest.tick(1000)');
      assert(await page.eval(`document.activeElement.id`) === 'console-input',
             'the console line has no focus');
      // The listing from PC with names, as the console lists it.
      const listing = await page.eval(`document.getElementById('dbg-listing').textContent`);
      assert(/^> +[0-9A-F]{4} /.test(listing) && /[A-Za-z]+:/.test(listing),
             `the listing is\n${listing}`);
      const state = await downloaded(page, 'ravo.state', 'state-download');
      const folder = join(scratch, 'debugged');
      mkdirSync(folder);
      writeFileSync(join(folder, 'page.state'), state);
      copyFileSync(join(webDir, 'rom.bin'), join(folder, 'rom.bin'));
      copyFileSync(join(webDir, 'rom.sym'), join(folder, 'rom.sym'));
      writeFileSync(join(folder, 'commands.txt'), commands.join('\n') + '\n');
      const native = execFileSync(ravoRun, ['--load-state', 'page.state', '--commands',
                                            'commands.txt', '--no-save'],
                                  { cwd: folder, encoding: 'utf8' });
      for (const line of commands) {
        await page.send('Input.insertText', { text: line });
        await pressAndRelease(page, Named.enter);
      }
      const shown = await page.eval(`document.getElementById('console-output').textContent`);
      assert(shown === native, `the console printed\n${shown}\nravo-run printed\n${native}`);
      assert(native.split('\n')[1] === held, 'the machine ran with the debugger open');
      const regs = native.trim().split('\n').at(-1);
      assert(await page.eval(`document.getElementById('dbg-regs').textContent`) === regs,
             'the register panel is not the last regs');
      const listed = await page.eval(`document.getElementById('dbg-breaks').textContent`);
      assert(listed.startsWith(/breakpoint ([0-9A-F]{4})/.exec(native)[1]),
             `the breakpoints listed are ${listed}`);
      // Up brings the last line back; the step buttons run the console's steps.
      await pressAndRelease(page, Named.up);
      assert(await page.eval(`document.getElementById('console-input').value`) === 'regs',
             'Up did not bring back the last line');
      await page.eval(`document.getElementById('dbg-step').click()`);
      assert((await page.eval(`document.getElementById('console-output').textContent`))
        .endsWith(`> step\n${execFileSync(ravoRun, ['--load-state', 'page.state', '--commands',
          '-', '--no-save'], { cwd: folder, encoding: 'utf8',
          input: commands.join('\n') + '\nstep\n' }).split('> step\n').at(-1)}`),
             'the Step button did not step as the console does');
      await page.eval(`document.getElementById('dbg-close').click()`);
      assert(await page.eval(`document.getElementById('debugger').hidden`), 'it stays open');
      await said(page, 'The machine runs');
    });

    await test('the machine is kept when the page closes and resumes next visit; not in test mode',
               async () => {
      // The keys example counts the presses: three typed in real time, the page reloaded, and the
      // resumed machine downloaded against the one downloaded before, both run on natively.
      const own = join(scratch, 'kept');
      mkdirSync(own);
      execFileSync(join(dirname(ravoRun), 'ravo-asm'),
                   [join(examples, 'keys.s'), '-o', join(own, 'rom.bin'), '--range', '8000:FEFF']);
      const plain = `${base}/index.html`;
      const ready = 'document.body.dataset.ready === "1"';
      const saidPlain = (start) => page.until(`[...document.querySelectorAll('#message-list li')]
        .some((l) => l.textContent.includes(${JSON.stringify(start)}))`);
      const state = async (name) => {
        const file = await downloadedAny(page, () =>
          page.eval(`document.getElementById('state-download').click()`));
        writeFileSync(join(own, name), file.bytes);
        return nativeScreen(['--load-state', name, '--ms', '300', '--no-save'], own);
      };
      await page.goto(plain, ready);
      await chooseFile(page, 'rom-load', join(own, 'rom.bin'));
      await saidPlain('Running rom.bin');
      await page.eval(`document.getElementById('face').focus()`);
      for (const c of 'abc') {
        await pressKey(page, charKey(c));
        await sleep(150);
        await releaseKey(page, charKey(c));
        await sleep(150);
      }
      // Let the last press's hold and the program's drawing pass on a loaded host.
      await sleep(1000);
      const typed = await state('before.state');
      const fresh = nativeScreen(['--ms', '1500', '--no-save'], own);
      assert(typed !== fresh, 'the presses changed nothing');
      await page.goto(plain, ready);
      await saidPlain('Resumed where you left off');
      sameScreen(await state('resumed.state'), typed, 'the resumed machine');
      // The test mode neither resumes it nor keeps its own.
      await open(page, base, Boot);
      await advance(page, 500);
      assert(!await page.eval(
        `(window.ravoMessages || []).some((m) => m.startsWith('Resumed'))`),
             'the test mode resumed the kept machine');
      await page.goto(plain, ready);
      await saidPlain('Resumed where you left off');
      sameScreen(await state('again.state'), typed, 'the machine kept over the test mode');
      await page.eval(`document.getElementById('start-fresh').click()`);
      await saidPlain('Started fresh');
      assert(await page.eval(`localStorage.getItem('ravo-autosave')`) === null,
             'Start fresh kept the machine');
      assert(await state('fresh.state') !== typed, 'Start fresh left the presses');
      await page.eval(`document.getElementById('rom-ours').click()`);
      await saidPlain('Running our firmware');
      await page.eval(`document.getElementById('start-fresh').click()`);
      await saidPlain('Started fresh');
    });

    await test('offline: the service worker serves the page with the server stopped, a rebuilt ' +
               'page replaces the one it kept', async () => {
      // A copy of the page on a server of its own, stopped and started again on the same port.
      const copy = join(scratch, 'offline');
      cpSync(webDir, copy, { recursive: true });
      let server = await serve(copy);
      const url = server.url;
      const ready = 'document.body.dataset.ready === "1"';
      const cacheName = () => /const CacheName = '([^']+)'/.exec(
        readFileSync(join(copy, 'sw.js'), 'utf8'))[1];
      const cachesAre = (name) => page.until(`caches.keys().then((k) =>
        k.length === 1 && k[0] === ${JSON.stringify(name)})`);
      try {
        await page.goto(`${url}/index.html`, ready);
        await page.until('navigator.serviceWorker.controller !== null');
        const first = cacheName();
        assert(/^ravo-[0-9a-f]{16}$/.test(first), `the cache is ${first}`);
        await cachesAre(first);
        await server.close();
        for (const path of ['/', '/?from=home', `/index.html?test=1&time=${Boot}`]) {
          await page.goto(url + path, ready);
        }
        sameScreen(await lcdAfter(page, 1500), golden('boot.txt'), 'offline');
        // The page rebuilt: another title, and the build's new worker.
        const index = join(copy, 'index.html');
        writeFileSync(index,
                      readFileSync(index, 'utf8').replace('<title>Ravo', '<title>Ravo again'));
        execFileSync('cmake', [`-DDIR=${copy}`, `-DIN=${join(repo, 'web/sw.js')}`, '-P',
                               join(repo, 'web/StampWorker.cmake')]);
        const second = cacheName();
        assert(second !== first, 'the rebuilt page has the same cache name');
        server = await serve(copy, Number(new URL(url).port));
        await page.goto(`${url}/`, ready);
        assert(await page.eval('document.title') === 'Ravo again', 'the old page was served');
        await cachesAre(second);
        await server.close();
        await page.goto(`${url}/index.html`, ready);
        assert(await page.eval('document.title') === 'Ravo again',
               'offline, the old page came back');
      } finally {
        await server.close();
      }
    });
  } finally {
    await browser.close();
    await server.close();
    rmSync(downloads, { recursive: true, force: true });
    rmSync(scratch, { recursive: true, force: true });
  }
  const failed = results.filter(([, e]) => e).length;
  console.log(`${results.length - failed} passed, ${failed} failed`);
  process.exit(failed ? 1 : 0);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
