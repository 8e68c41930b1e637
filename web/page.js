// The Ravo page: the face on a canvas, the browser's clock driving the machine's timers, the
// pointer, touch and the host keyboard reaching its keys, and the files kept in the browser's
// storage (IndexedDB, through the file system's IDBFS folder /ravo). Everything the machine decides
// is in ravo.wasm; this script draws, keeps time and moves bytes.
//
// Test mode (?test=1&time=YYYY-MM-DDTHH:MM:SS): the clock is set from the given time and machine
// time passes only when a test calls ravoTest.advance(ms), never by the browser's clock.

// Inside a function of its own: ravo.js declares its names at the top level too.
(() => {
  'use strict';

  const BlankCartridgeBytes = 8192;
  // The longest stretch of machine time one call catches up, after the browser held the page back
  // (a hidden tab's timers run once a second or less).
  const MaxCatchUpMs = 120000;
  const TickMs = 20;

  // The C++ tables (the face's geometry, its key numbers, the host key map, the commands), which
  // the build writes into tables.json; asked for at once, read when the module runs.
  const tablesFetched = fetch('tables.json').then((response) => {
    if (!response.ok) throw new Error(`tables.json: ${response.status}`);
    return response.json();
  });
  let tables = null;
  let virtualKeys = null; // KeyboardEvent.code: the virtual key of the host key map
  let Folder = '';        // the module's folder, kept in the browser's storage

  const params = new URLSearchParams(location.search);
  const testMode = params.has('test');

  const canvas = document.getElementById('face');
  const ctx = canvas.getContext('2d');
  const note = document.getElementById('note');

  let api = null;          // the wasm entries, once the module runs
  let faceImage = null;    // the face with the label strips as they stand (F2 swaps them)
  let overlayImage = null; // the overlay's bands, as they stand
  let keysImage = null;
  let lcdCanvas = null;
  let lcdCtx = null;
  let lcdImage = null;
  let drawnKeys = '';
  let paused = false;
  let fastForward = false;
  const withheld = new Set(); // page command keys down: their release is not the machine's

  // ---------------------------------------------------------------------------------------------
  // Messages

  function showNote(text, error) {
    note.textContent = text;
    note.classList.toggle('error', !!error);
    if (testMode) (window.ravoMessages ||= []).push(text);
  }

  // ---------------------------------------------------------------------------------------------
  // The module

  window.Module = {
    ravoMessage(error, text) { showNote(text, error); },
    onRuntimeInitialized() {
      start().catch((e) => showNote('The page could not start: ' + e, true));
    },
  };

  function bindApi() {
    const f = (name) => Module['_' + name];
    api = {
      open: f('ravo_open'), reopen: f('ravo_reopen'), reset: f('ravo_reset'),
      advance: f('ravo_advance'), fireDue: f('ravo_fire_due'), pause: f('ravo_pause'),
      runFast: f('ravo_run_fast'),
      lcdPixels: f('ravo_lcd_pixels'), lcdText: f('ravo_lcd_text'),
      pointerDown: f('ravo_pointer_down'), pointerMove: f('ravo_pointer_move'),
      pointerUp: f('ravo_pointer_up'), mouseKey: f('ravo_mouse_key'),
      keyboardKey: f('ravo_keyboard_key'), keyPlace: f('ravo_key_place'),
      keyDown: f('ravo_key_down'), keyChar: f('ravo_key_char'), keyUp: f('ravo_key_up'),
      letGo: f('ravo_let_go'), paste: f('ravo_paste'), stopPaste: f('ravo_stop_paste'),
      error: f('ravo_error'), stateBody: f('ravo_state_body'), stateFile: f('ravo_state_file'),
      stateCheck: f('ravo_state_check'), stateLoad: f('ravo_state_load'), folder: f('ravo_folder'),
      malloc: f('malloc'), free: f('free'),
    };
  }

  // Bytes into the module's memory for the length of fn(pointer).
  function withBytes(bytes, fn) {
    const p = api.malloc(Math.max(bytes.length, 1));
    try {
      Module.HEAPU8.set(bytes, p);
      return fn(p);
    } finally {
      api.free(p);
    }
  }

  function withInts(count, fn) {
    const p = api.malloc(4 * count);
    try {
      const r = fn(p);
      return [r, Array.from(new Int32Array(Module.HEAPU8.buffer, p, count))];
    } finally {
      api.free(p);
    }
  }

  function withString(text, fn) {
    return withBytes(new TextEncoder().encode(text + '\0'), fn);
  }

  // ---------------------------------------------------------------------------------------------
  // Files and the browser's storage

  const files = () => Module.FS;

  function syncStorage(populate) {
    return new Promise((resolve, reject) => {
      files().syncfs(populate, (err) => (err ? reject(err) : resolve()));
    });
  }

  function exists(path) {
    try {
      files().stat(path);
      return true;
    } catch {
      return false;
    }
  }

  function cartridgePath(slot) { return `${Folder}/smp${slot}.bin`; }

  // Cartridge images go to the browser's storage a moment after the machine wrote them: the file
  // system marks a written file, and the next look (every second) stores what changed.
  let storedStamps = '';
  let storing = null;
  function storeChanges() {
    if (storing) return storing;
    storing = syncStorage(false)
      .catch((e) => showNote('The browser would not store the files: ' + e, true))
      .finally(() => { storing = null; });
    return storing;
  }

  function fileStamps() {
    const stamps = [];
    for (const name of files().readdir(Folder)) {
      if (name === '.' || name === '..') continue;
      stamps.push(name + ':' + files().stat(`${Folder}/${name}`).mtime.getTime());
    }
    return stamps.join(',');
  }

  function storeIfChanged() {
    const stamps = fileStamps();
    if (stamps === storedStamps) return Promise.resolve();
    storedStamps = stamps;
    return storeChanges();
  }

  function download(bytes, name, type) {
    const blob = new Blob([bytes], { type: type || 'application/octet-stream' });
    const url = URL.createObjectURL(blob);
    const a = document.createElement('a');
    a.href = url;
    a.download = name;
    document.body.append(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 10000);
  }

  // A file larger than maxBytes is never read: its bytes are left null.
  function pickFile(input, maxBytes = Infinity) {
    return new Promise((resolve) => {
      input.value = '';
      input.onchange = async () => {
        const file = input.files[0];
        if (!file) resolve(null);
        else if (file.size > maxBytes) resolve({ name: file.name, bytes: null });
        else resolve({ name: file.name, bytes: new Uint8Array(await file.arrayBuffer()) });
      };
      input.click();
    });
  }

  async function fetchBytes(url) {
    const response = await fetch(url);
    if (!response.ok) throw new Error(`${url}: ${response.status}`);
    return new Uint8Array(await response.arrayBuffer());
  }

  // ---------------------------------------------------------------------------------------------
  // Saved states: the core writes the body and the header, the browser compresses (the zlib format
  // is what the streams call "deflate"), so the file is the window's own.

  async function pipeThrough(bytes, stream) {
    const out = new Blob([bytes]).stream().pipeThrough(stream);
    return new Uint8Array(await new Response(out).arrayBuffer());
  }

  async function stateBytes() {
    const [bodyPtr, [size]] = withInts(1, (p) => api.stateBody(p));
    if (!bodyPtr) throw new Error(Module.UTF8ToString(api.error()));
    const body = Module.HEAPU8.slice(bodyPtr, bodyPtr + size);
    const stored = await pipeThrough(body, new CompressionStream('deflate'));
    return withBytes(stored, (storedPtr) => {
      const [filePtr, [fileSize]] = withInts(1, (p) => api.stateFile(body.length, storedPtr,
                                                                    stored.length, p));
      return Module.HEAPU8.slice(filePtr, filePtr + fileSize);
    });
  }

  // Checks and loads a state file; a refused one changes nothing. Returns the reason or ''.
  async function loadStateBytes(bytes) {
    const [bodySize, [offset, storedSize]] =
        withBytes(bytes, (p) => withInts(2, (out) => api.stateCheck(p, bytes.length, out)));
    if (bodySize < 0) return Module.UTF8ToString(api.error());
    let body;
    try {
      body = await pipeThrough(bytes.subarray(offset, offset + storedSize),
                               new DecompressionStream('deflate'));
    } catch {
      return 'its compressed data is damaged';
    }
    if (body.length !== bodySize) return 'its compressed data is damaged';
    if (!withBytes(body, (p) => api.stateLoad(p, body.length))) {
      return Module.UTF8ToString(api.error());
    }
    drawAll();
    return '';
  }

  async function downloadState() {
    try {
      download(await stateBytes(), 'ravo.state');
      showNote('State downloaded as ravo.state');
    } catch (e) {
      showNote('Cannot save the state: ' + e.message, true);
    }
  }

  async function loadStateFrom(file) {
    const why = await loadStateBytes(file.bytes);
    if (why) showNote(`Cannot load the state ${file.name}: ${why}`, true);
    else showNote(`State loaded from ${file.name}`);
  }

  async function saveQuickState() {
    try {
      files().writeFile(`${Folder}/ravo.state`, await stateBytes());
      await storeIfChanged();
      showNote('State saved in the browser');
    } catch (e) {
      showNote('Cannot save the state: ' + e.message, true);
    }
  }

  async function loadQuickState() {
    if (!exists(`${Folder}/ravo.state`)) {
      showNote(`No state saved in the browser yet (${command('save-state').key} saves one)`, true);
      return;
    }
    const why = await loadStateBytes(files().readFile(`${Folder}/ravo.state`));
    if (why) showNote(`Cannot load the state saved in the browser: ${why}`, true);
    else showNote('State loaded from the browser');
  }

  // ---------------------------------------------------------------------------------------------
  // Drawing: the face with its label strips as they stand, the LCD picture, then the keys held.

  function loadImage(url) {
    return new Promise((resolve, reject) => {
      const image = new Image();
      image.onload = () => resolve(image);
      image.onerror = () => reject(new Error('Failed to load the file ' + url));
      image.src = url;
    });
  }

  function canvasOf(image, width, height) {
    const c = new OffscreenCanvas(width, height);
    const g = c.getContext('2d');
    if (image) {
      g.drawImage(image, 0, 0);
    } else {
      g.fillStyle = '#808080';
      g.fillRect(0, 0, width, height);
    }
    return c;
  }

  function keyPlace(key) {
    const [, v] = withInts(6, (p) => api.keyPlace(key, p));
    return { x: v[0], y: v[1], width: v[2], height: v[3], sourceX: v[4], sourceY: v[5] };
  }

  // A pressed key: its label moves a pixel down and right, under the pressed frame.
  function drawPressedKey(key) {
    const k = keyPlace(key);
    ctx.drawImage(faceImage, k.x + 4, k.y + 4, k.width - 8, k.height - 8,
                  k.x + 5, k.y + 5, k.width - 8, k.height - 8);
    if (keysImage) {
      ctx.drawImage(keysImage, k.sourceX, k.sourceY, k.width, k.height,
                    k.x, k.y, k.width, k.height);
    }
  }

  function heldKeys() {
    const keys = new Set();
    const mouse = api.mouseKey();
    const host = api.keyboardKey();
    if (mouse) keys.add(mouse);
    if (host > tables.resetKey && host <= tables.faceKeys) keys.add(host);
    return [...keys];
  }

  function paintLcd() {
    const pixels = api.lcdPixels();
    const grey = Module.HEAPU8.subarray(pixels, pixels + tables.lcd.width * tables.lcd.height);
    const rgba = lcdImage.data;
    for (let i = 0, j = 0; i < grey.length; ++i, j += 4) {
      rgba[j] = rgba[j + 1] = rgba[j + 2] = grey[i];
      rgba[j + 3] = 255;
    }
    lcdCtx.putImageData(lcdImage, 0, 0);
  }

  function drawAll() {
    paintLcd();
    ctx.drawImage(faceImage, 0, 0);
    ctx.drawImage(lcdCanvas, tables.lcd.left, tables.lcd.top);
    const keys = heldKeys();
    for (const key of keys) drawPressedKey(key);
    drawnKeys = keys.join(',');
  }

  // Only what changed: the LCD when it did, the whole face when the keys held did.
  function drawChanges(lcdChanged) {
    if (heldKeys().join(',') !== drawnKeys) {
      drawAll();
    } else if (lcdChanged) {
      paintLcd();
      ctx.drawImage(lcdCanvas, tables.lcd.left, tables.lcd.top);
    }
  }

  // F2: the face's label strips and the overlay's bands change places.
  function swapOverlay() {
    const f = faceImage.getContext('2d');
    const o = overlayImage.getContext('2d');
    const strips = tables.labelStrips;
    for (let i = 0; i < strips.ys.length; ++i) {
      const y = strips.ys[i];
      const band = i * strips.height;
      const onFace = f.getImageData(strips.x, y, strips.width, strips.height);
      f.putImageData(o.getImageData(0, band, strips.width, strips.height), strips.x, y);
      o.putImageData(onFace, 0, band);
    }
    drawAll();
  }

  function screenshot() {
    canvas.toBlob((blob) => {
      const t = new Date();
      const p = (n) => String(n).padStart(2, '0');
      const name = `ravo-${t.getFullYear()}${p(t.getMonth() + 1)}${p(t.getDate())}-` +
                   `${p(t.getHours())}${p(t.getMinutes())}${p(t.getSeconds())}.png`;
      blob.arrayBuffer().then((b) => download(new Uint8Array(b), name, 'image/png'));
    }, 'image/png');
  }

  // ---------------------------------------------------------------------------------------------
  // Time

  let lastMs = 0;
  let carryMs = 0;

  function runFor(ms) {
    if (fastForward && !paused) {
      api.runFast(tables.fastSliceMs);
      return true;
    }
    carryMs += Math.min(ms, MaxCatchUpMs);
    const whole = Math.floor(carryMs);
    carryMs -= whole;
    return !!api.advance(whole);
  }

  function tick(now) {
    const ms = Math.max(0, now - lastMs);
    lastMs = now;
    drawChanges(runFor(ms));
  }

  // The machine's time follows the browser's clock in steps of TickMs, each a plain timer: the
  // browser slows such timers in a hidden page, and the next one catches the time up. (Animation
  // frames would wake the page at the display's rate, and stop in a hidden page.)
  function startClock() {
    lastMs = performance.now();
    setInterval(() => tick(performance.now()), TickMs);
    setInterval(storeIfChanged, 1000);
    document.addEventListener('visibilitychange', () => { if (document.hidden) storeIfChanged(); });
    window.addEventListener('pagehide', () => storeIfChanged());
  }

  function setPaused(on) {
    paused = on;
    api.pause(on ? 1 : 0);
    document.getElementById('pause').textContent = on ? 'Resume' : 'Pause';
    showNote(on ? 'Paused' : '');
  }

  // ---------------------------------------------------------------------------------------------
  // Pointer and touch

  function facePoint(e) {
    const r = canvas.getBoundingClientRect();
    return [Math.floor((e.clientX - r.left) * tables.face.width / r.width),
            Math.floor((e.clientY - r.top) * tables.face.height / r.height)];
  }

  // While a finger is down the browser holds the page's timers back: each press and release
  // first brings the machine's time up to the browser's, so that a tap lasts as long for the
  // machine as for the finger (and the core holds a key at least its least hold either way).
  function catchUpTime() {
    if (!testMode) tick(performance.now());
  }

  function onPointerDown(e) {
    if (e.button !== 0) return;
    canvas.focus();
    catchUpTime();
    api.stopPaste();
    const [x, y] = facePoint(e);
    if (api.pointerDown(x, y)) canvas.setPointerCapture(e.pointerId);
    drawChanges(false);
    e.preventDefault();
  }

  function onPointerMove(e) {
    if (!api.mouseKey()) return;
    catchUpTime();
    const [x, y] = facePoint(e);
    api.pointerMove(x, y);
    drawChanges(false);
  }

  function onPointerUp(e) {
    if (e.button !== 0) return;
    catchUpTime();
    const key = api.pointerUp();
    if (key === tables.resetKey) api.reset(testMode ? 1 : 0);
    if (key === tables.closeKey) showNote('A page cannot close itself: close the tab instead');
    drawChanges(false);
  }

  function onPointerCancel() {
    api.pointerMove(-1, -1);
    drawChanges(false);
  }

  // ---------------------------------------------------------------------------------------------
  // Host keyboard

  // What the commands of the table that the page has do here, by their ids. Paste's key is left
  // to the browser, whose paste event brings the text; fast-forward works while its key is held;
  // the label swap is a host key of the face.
  const PageCommands = {
    'keys': () => { const h = document.getElementById('help'); h.open = !h.open; },
    'load-state': loadQuickState,
    'save-state': saveQuickState,
    'screenshot': screenshot,
    'pause': () => setPaused(!paused),
    'save-state-as': downloadState,
    'load-state-from': () => document.getElementById('state-load').click(),
  };
  // The page's command keys (KeyboardEvent.code, after "Ctrl+"): what each does.
  let pageKeys = null;

  function command(id) { return tables.commands.find((c) => c.id === id); }

  // Every command the table gives the page has its work here, or the page does not start.
  function bindCommands() {
    pageKeys = {};
    for (const c of tables.commands) {
      if (!c.page || c.kind !== 'press' || c.id === 'paste') continue;
      if (!PageCommands[c.id] || !c.code) throw new Error(`the page cannot do "${c.name}"`);
      pageKeys[c.code] = PageCommands[c.id];
    }
  }

  function onKeyDown(e) {
    const ctrl = e.ctrlKey || e.metaKey;
    const name = (ctrl ? 'Ctrl+' : '') + e.code;
    if (name === command('paste').code) return;
    e.preventDefault();
    api.stopPaste();
    if (name === command('fast-forward').code && !e.altKey) {
      withheld.add(e.code);
      fastForward = true;
      return;
    }
    const run = pageKeys[name];
    if (run || ctrl || e.altKey) {
      withheld.add(e.code);
      if (run && !e.repeat) run();
      return;
    }
    // As the window: the key goes down, then types its character.
    const action = api.keyDown(virtualKeys.get(e.code) || 0);
    if (action === tables.hostKeyActions.SwapOverlay) swapOverlay();
    if (action === tables.hostKeyActions.ShowDebugger) {
      showNote(`The page has no debug window (${command('debug-window').key})`);
    }
    if ([...e.key].length === 1) api.keyChar(e.key.codePointAt(0));
    drawChanges(false);
  }

  function onKeyUp(e) {
    if (withheld.delete(e.code)) {
      if (e.code === command('fast-forward').code) fastForward = false;
      e.preventDefault();
      return;
    }
    e.preventDefault();
    api.keyUp();
    drawChanges(false);
  }

  function onBlur() {
    api.letGo();
    withheld.clear();
    fastForward = false;
    drawChanges(false);
  }

  function onPaste(e) {
    const text = e.clipboardData.getData('text/plain');
    e.preventDefault();
    if (!text) return;
    const skipped = withString(text, (p) => api.paste(p));
    showNote(skipped ? `Pasting; ${skipped} characters no key types are skipped` : 'Pasting');
  }

  // ---------------------------------------------------------------------------------------------
  // Buttons

  function slot() { return document.getElementById('slot').value; }

  function wireButtons() {
    // A button's work may fail midway (our rom.bin not fetched, storage refused): it says so.
    const on = (id, fn) => document.getElementById(id).addEventListener('click', () => {
      Promise.resolve(fn()).catch((e) => showNote(`${e.message || e}`, true));
      canvas.focus();
    });
    on('cart-load', async () => {
      const into = slot(); // the slot chosen when the button was pressed
      const file = await pickFile(document.getElementById('cart-file'), tables.cartridgeMaxBytes);
      if (!file) return;
      if (!file.bytes) {
        showNote(`${file.name} is larger than 16 MiB, more than a cartridge's 24-bit addresses ` +
                 `reach: slot ${into} stays as it was`, true);
        return;
      }
      files().writeFile(cartridgePath(into), file.bytes);
      api.reset(testMode ? 1 : 0);
      await storeIfChanged();
      showNote(`${file.name} is in slot ${into}; the machine was reset`);
    });
    on('cart-blank', async () => {
      files().writeFile(cartridgePath(slot()), new Uint8Array(BlankCartridgeBytes));
      api.reset(testMode ? 1 : 0);
      await storeIfChanged();
      showNote(`A blank cartridge is in slot ${slot()}; the machine was reset`);
    });
    on('cart-remove', async () => {
      if (exists(cartridgePath(slot()))) files().unlink(cartridgePath(slot()));
      api.reset(testMode ? 1 : 0);
      await storeIfChanged();
      showNote(`Slot ${slot()} is empty; the machine was reset`);
    });
    on('cart-download', () => {
      if (!exists(cartridgePath(slot()))) {
        showNote(`Slot ${slot()} is empty`, true);
        return;
      }
      download(files().readFile(cartridgePath(slot())), `smp${slot()}.bin`);
    });
    on('state-download', downloadState);
    on('state-load', async () => {
      const file = await pickFile(document.getElementById('state-file'), tables.stateMaxBytes);
      if (file && !file.bytes) showNote(`Cannot load the state ${file.name}: it is far too large to be a state`, true);
      else if (file) await loadStateFrom(file);
    });
    on('rom-load', async () => {
      const file = await pickFile(document.getElementById('rom-file'), tables.cartridgeMaxBytes);
      if (!file) return;
      if (!file.bytes) {
        showNote(`${file.name} is far too large to be a ROM image`, true);
        return;
      }
      files().writeFile(`${Folder}/own-rom.bin`, file.bytes);
      files().writeFile(`${Folder}/rom.bin`, file.bytes);
      api.reopen(testMode ? 1 : 0);
      drawAll();
      await storeIfChanged();
      showNote(`Running ${file.name}; "Our firmware" goes back`);
    });
    on('rom-ours', async () => {
      // Fetched first: when that fails, the own ROM stays in place and keeps running.
      let ours;
      try {
        ours = await fetchBytes('rom.bin');
      } catch (e) {
        showNote(`Cannot fetch our firmware: ${e.message}`, true);
        return;
      }
      if (exists(`${Folder}/own-rom.bin`)) files().unlink(`${Folder}/own-rom.bin`);
      files().writeFile(`${Folder}/rom.bin`, ours);
      api.reopen(testMode ? 1 : 0);
      drawAll();
      await storeIfChanged();
      showNote('Running our firmware');
    });
    on('pause', () => setPaused(!paused));
  }

  // ---------------------------------------------------------------------------------------------
  // Start

  // The machine's clock in test mode: the time from the address, its day of the week from its date.
  function fixedTime() {
    const m = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})$/.exec(params.get('time') || '');
    const v = m ? m.slice(1).map(Number) : [2024, 3, 15, 13, 45, 30];
    const weekday = new Date(Date.UTC(v[0], v[1] - 1, v[2])).getUTCDay();
    return [v[0], v[1], v[2], weekday === 0 ? 7 : weekday, v[3], v[4], v[5]];
  }

  async function start() {
    bindApi();
    tables = await tablesFetched;
    virtualKeys = new Map(tables.hostKeys.map((h) => [h.code, h.virtualKey]));
    bindCommands();
    canvas.width = tables.face.width;
    canvas.height = tables.face.height;
    lcdCanvas = new OffscreenCanvas(tables.lcd.width, tables.lcd.height);
    lcdCtx = lcdCanvas.getContext('2d');
    lcdImage = lcdCtx.createImageData(tables.lcd.width, tables.lcd.height);
    Folder = Module.UTF8ToString(api.folder());
    files().mkdir(Folder);
    files().mount(Module.IDBFS || files().filesystems.IDBFS, {}, Folder);
    await syncStorage(true);
    // A new browser gets a blank cartridge in slot 0, as a new run folder does; only once, so a
    // cartridge taken out stays out over a reload. A folder that holds rom.bin was used before
    // this marker existed: it had its blank then.
    const given = `${Folder}/.blank-given`;
    if (!exists(given)) {
      if (!exists(cartridgePath(0)) && !exists(`${Folder}/rom.bin`)) {
        files().writeFile(cartridgePath(0), new Uint8Array(BlankCartridgeBytes));
      }
      files().writeFile(given, new Uint8Array(0));
    }
    const ownRom = `${Folder}/own-rom.bin`;
    files().writeFile(`${Folder}/rom.bin`,
                   exists(ownRom) ? files().readFile(ownRom) : await fetchBytes('rom.bin'));
    storedStamps = '';
    await storeIfChanged();

    const [face, keys, overlay] = await Promise.all(
      ['face.png', 'keys.png', 'overlay.png'].map((u) => loadImage(u).catch((e) => {
        showNote(e.message, true);
        return null;
      })));
    faceImage = canvasOf(face, tables.face.width, tables.face.height);
    overlayImage = canvasOf(overlay, tables.labelStrips.width,
                            tables.labelStrips.ys.length * tables.labelStrips.height);
    keysImage = keys;

    if (testMode) api.open(1, ...fixedTime());
    else api.open(0, 0, 0, 0, 0, 0, 0, 0);
    drawAll();

    canvas.addEventListener('pointerdown', onPointerDown);
    canvas.addEventListener('pointermove', onPointerMove);
    canvas.addEventListener('pointerup', onPointerUp);
    canvas.addEventListener('pointercancel', onPointerCancel);
    canvas.addEventListener('lostpointercapture', onPointerCancel);
    canvas.addEventListener('keydown', onKeyDown);
    canvas.addEventListener('keyup', onKeyUp);
    canvas.addEventListener('blur', onBlur);
    // A paste goes to the focused element, or to the body when that takes no text.
    document.addEventListener('paste', (e) => {
      if (document.activeElement === canvas || document.activeElement === document.body) onPaste(e);
    });
    canvas.addEventListener('contextmenu', (e) => e.preventDefault());
    wireButtons();
    canvas.focus();

    if (testMode) {
      window.ravoTest = {
        advance(ms) { drawChanges(!!api.advance(ms)); },
        // One beat of the page's clock as if ms of the browser's time had passed: fast-forward
        // and pause act as they do on the real clock.
        tick(ms) { drawChanges(runFor(ms)); },
        // As the headless runner ends a run: the timers due now fire, then the whole picture.
        lcdText() {
          api.fireDue();
          return Module.UTF8ToString(api.lcdText());
        },
        keyPlace,
        // The machine's key the host keyboard holds, 0 none.
        keyboardKey() { return api.keyboardKey(); },
        store: storeIfChanged,
        stored() { return fileStamps() === storedStamps && !storing; },
      };
    } else {
      startClock();
    }
    document.body.dataset.ready = '1';
  }
})();
