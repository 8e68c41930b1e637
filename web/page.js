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
  // Time the browser held the page back (a hidden tab's timers run once a second or less, a
  // frozen or sleeping one not at all) is caught up in slices of machine time, each beat spending
  // at most a part of its own time on them, so that the page answers meanwhile. Longer than an
  // hour is not caught up: the machine counts as paused for it.
  const MaxCatchUpMs = 3600000;
  const CatchUpSliceMs = 100;
  const CatchUpBudgetMs = 12;
  const HiddenCatchUpBudgetMs = 200; // a hidden page has nobody to answer
  const CatchUpNoticeMs = 5000; // catching up more than this is said
  const TickMs = 20;
  // A message stays at least this long, or until the next action; the list keeps the last ten.
  const MessageStayMs = 3000;
  const KeptMessages = 10;
  const NoteLines = 4;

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
  const shown2d = canvas.getContext('2d');
  const note = document.getElementById('note');
  let faceCanvas = null; // the face as the window shows it; the canvas shows it or its pieces
  let ctx = null;

  let api = null;          // the wasm entries, once the module runs
  let faceImage = null;    // the face with the label strips as they stand (F2 swaps them)
  let overlayImage = null; // the overlay's bands, as they stand
  let keysImage = null;
  let lcdCanvas = null;
  let lcdCtx = null;
  let lcdImage = null;
  let drawnKeys = '';
  let paused = false;
  let debugging = false;   // the debugger is open: the page's clock holds the machine
  let fastForward = false;
  const withheld = new Set(); // page command keys down: their release is not the machine's

  // ---------------------------------------------------------------------------------------------
  // Messages

  // The note under the face shows the messages of the last action: a message that comes while
  // those are younger than MessageStayMs goes below them instead of wiping them (a state's warning
  // and its "State loaded" come in the same task). The next action of the person starts afresh.
  let noteLines = []; // { text, error, at }
  let actedSince = true;

  function acted() { actedSince = true; }

  function clockTime() {
    const t = new Date();
    return [t.getHours(), t.getMinutes(), t.getSeconds()]
      .map((n) => String(n).padStart(2, '0')).join(':');
  }

  function keepMessage(text, error) {
    const list = document.getElementById('message-list');
    const item = document.createElement('li');
    item.textContent = `${clockTime()}  ${text}`;
    if (error) item.className = 'error';
    list.append(item);
    while (list.children.length > KeptMessages) list.firstElementChild.remove();
    document.getElementById('messages').hidden = false;
  }

  function showNote(text, error) {
    if (testMode) (window.ravoMessages ||= []).push(text);
    const now = performance.now();
    if (actedSince || noteLines.every((l) => now - l.at >= MessageStayMs)) noteLines = [];
    actedSince = false;
    if (text) {
      const same = noteLines.find((l) => l.text === text);
      if (same) same.at = now;
      else noteLines.push({ text, error: !!error, at: now });
      noteLines = noteLines.slice(-NoteLines);
      keepMessage(text, error);
    }
    note.replaceChildren(...noteLines.map((l) => {
      const line = document.createElement('span');
      line.textContent = l.text;
      if (l.error) line.className = 'error';
      return line;
    }));
  }

  // ---------------------------------------------------------------------------------------------
  // The module

  window.Module = {
    ravoMessage(error, text) { showNote(text, error); },
    onRuntimeInitialized() {
      start().catch((e) => {
        showNote('The page could not start: ' + e, true);
        document.getElementById('loading').textContent = 'The page could not start';
      });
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
      typeKey: f('ravo_type_key'), pasting: f('ravo_pasting'),
      error: f('ravo_error'), stateBody: f('ravo_state_body'), stateFile: f('ravo_state_file'),
      stateCheck: f('ravo_state_check'), stateLoad: f('ravo_state_load'), folder: f('ravo_folder'),
      assemble: f('ravo_assemble'), console: f('ravo_console'), loadNames: f('ravo_load_names'),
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
  let kept = true; // the browser keeps the folder (no IndexedDB: it lives as long as the page)
  let storing = null;
  function storeChanges() {
    if (!kept) return Promise.resolve();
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
  // Autosave: the running machine is kept in the browser's localStorage when the page is hidden
  // or closed (and every AutosaveEveryMs meanwhile), and the next visit resumes it. A closing
  // page may never run a promise or finish a storage transaction, so the state is made and
  // written at once: its body in the zlib format's stored blocks (no compression), which any
  // reader of states inflates, in base64url. The test mode never keeps or resumes one.

  const AutosaveEveryMs = 30000;
  const AutosaveKey = 'ravo-autosave';

  function adler32(bytes) {
    let a = 1;
    let b = 0;
    for (let i = 0; i < bytes.length;) {
      const end = Math.min(bytes.length, i + 5552); // the most before the sums can overflow
      for (; i < end; ++i) {
        a += bytes[i];
        b += a;
      }
      a %= 65521;
      b %= 65521;
    }
    return ((b << 16) | a) >>> 0;
  }

  function zlibStored(bytes) {
    const blocks = Math.max(1, Math.ceil(bytes.length / 65535));
    const out = new Uint8Array(2 + blocks * 5 + bytes.length + 4);
    out[0] = 0x78;
    out[1] = 0x01;
    let at = 2;
    for (let i = 0; i < blocks; ++i) {
      const part = bytes.subarray(i * 65535, Math.min(bytes.length, (i + 1) * 65535));
      out[at] = i === blocks - 1 ? 1 : 0;
      out[at + 1] = part.length & 0xFF;
      out[at + 2] = part.length >> 8;
      out[at + 3] = ~part.length & 0xFF;
      out[at + 4] = (~part.length >> 8) & 0xFF;
      out.set(part, at + 5);
      at += 5 + part.length;
    }
    new DataView(out.buffer).setUint32(at, adler32(bytes));
    return out;
  }

  function stateBytesNow() {
    const [bodyPtr, [size]] = withInts(1, (p) => api.stateBody(p));
    if (!bodyPtr) throw new Error(Module.UTF8ToString(api.error()));
    const body = Module.HEAPU8.slice(bodyPtr, bodyPtr + size);
    const stored = zlibStored(body);
    return withBytes(stored, (storedPtr) => {
      const [filePtr, [fileSize]] = withInts(1, (p) => api.stateFile(body.length, storedPtr,
                                                                    stored.length, p));
      return Module.HEAPU8.slice(filePtr, filePtr + fileSize);
    });
  }

  let autosaveOn = false; // from the start on, unless in the test mode
  function autosave() {
    if (!autosaveOn) return;
    try {
      localStorage.setItem(AutosaveKey, base64url(stateBytesNow()));
    } catch (e) {
      showNote('Cannot keep the machine for the next visit: ' + e.message, true);
    }
  }

  async function resumeAutosave() {
    const kept = keptText(AutosaveKey);
    if (!kept) return;
    let why;
    try {
      why = await loadStateBytes(fromBase64url(kept));
    } catch {
      why = 'it is damaged';
    }
    if (why) {
      keepText(AutosaveKey, '');
      showNote(`The machine kept from the last visit is not resumed: ${why}`, true);
    } else {
      showNote('Resumed where you left off ("Start fresh" resets the machine)');
    }
  }

  function startFresh() {
    keepText(AutosaveKey, '');
    api.reset(fixedClock());
    drawAll();
    showNote('Started fresh: the machine was reset');
  }

  // ---------------------------------------------------------------------------------------------
  // Share: a link to this page that holds the ROM it runs, when that is not our firmware, or the
  // program source the assembler ran, deflated and in base64url after #rom= or #asm=. Opening such
  // a link runs what it holds (in place of a resumed machine) and drops the fragment.

  function base64url(bytes) {
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) {
      text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    }
    return btoa(text).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
  }

  function fromBase64url(text) {
    const plain = atob(text.replace(/-/g, '+').replace(/_/g, '/'));
    return Uint8Array.from(plain, (c) => c.charCodeAt(0));
  }

  async function shareLink() {
    let kind;
    let bytes;
    if (sharedSource() && exists(`${Folder}/own-rom.bin`)) {
      kind = 'asm';
      bytes = new TextEncoder().encode(sharedSource());
    } else if (exists(`${Folder}/own-rom.bin`)) {
      kind = 'rom';
      bytes = files().readFile(`${Folder}/own-rom.bin`);
    } else {
      return null;
    }
    const deflated = await pipeThrough(bytes, new CompressionStream('deflate-raw'));
    return `${location.origin}${location.pathname}#${kind}=${base64url(deflated)}`;
  }

  // The source the running ROM was assembled from, when it was ('' otherwise); kept over a reload.
  const RunningSourceKey = 'ravo-asm-running';
  let linkedSource = null; // a program's source from the link, for the assembler to run
  function sharedSource() { return keptText(RunningSourceKey); }
  function setRunningSource(text) { keepText(RunningSourceKey, text); }

  async function share() {
    const link = await shareLink();
    const field = document.getElementById('share-link');
    if (!link) {
      field.hidden = true;
      showNote('Nothing to share: the machine runs our firmware (load a ROM or assemble a ' +
               'program first)', true);
      return;
    }
    field.value = link;
    field.hidden = false;
    field.select();
    try {
      await navigator.clipboard.writeText(link);
      showNote(`The link is copied (${link.length.toLocaleString('en')} characters)`);
    } catch {
      showNote(`The link is in the field beside Share (${link.length.toLocaleString('en')} ` +
               'characters): copy it from there');
    }
  }

  // What the address's fragment holds: { kind: 'rom' | 'asm', bytes }, or null.
  async function linkedProgram() {
    const m = /^#(rom|asm)=([A-Za-z0-9_-]+)$/.exec(location.hash);
    if (!m) return null;
    history.replaceState(null, '', location.pathname + location.search);
    try {
      const bytes = await pipeThrough(fromBase64url(m[2]), new DecompressionStream('deflate-raw'));
      return { kind: m[1], bytes };
    } catch {
      showNote('The link is damaged: it holds no program the page can read', true);
      return null;
    }
  }

  // ---------------------------------------------------------------------------------------------
  // The assembler: ravo-asm in the module on the source pane's text, in a folder of the module's
  // memory with the examples' lib/ files beside it; the image runs as one's own ROM. Its errors
  // are listed, each a button that puts the caret on its line and column.

  const AsmFolder = '/asm';
  const AsmSource = `${AsmFolder}/program.s`;
  const SourceKey = 'ravo-asm-source';

  function keptText(key) {
    try {
      return localStorage.getItem(key) || '';
    } catch {
      return '';
    }
  }

  function keepText(key, text) {
    try {
      if (text) localStorage.setItem(key, text);
      else localStorage.removeItem(key);
    } catch {
      // no storage: the text lives as long as the page
    }
  }

  let asmLibFetched = null;
  function fetchAsmLib() {
    asmLibFetched ||= (async () => {
      const names = document.getElementById('asm-example').dataset.lib.split(',').filter(Boolean);
      files().mkdirTree(`${AsmFolder}/lib`);
      for (const name of names) {
        files().writeFile(`${AsmFolder}/${name}`, await fetchBytes(`examples/${name}`));
      }
    })().catch((e) => {
      asmLibFetched = null;
      throw e;
    });
    return asmLibFetched;
  }

  // "file:line:column: text" lines as { line, column, text, file }.
  function asmErrors(text) {
    return text.split('\n').filter(Boolean).map((l) => {
      const m = /^(.*?):(\d+):(\d+): (.*)$/.exec(l);
      if (!m) return { text: l };
      const file = m[1] === AsmSource ? '' : m[1].replace(`${AsmFolder}/`, '');
      return { file, line: Number(m[2]), column: Number(m[3]), text: m[4] };
    });
  }

  function goToLine(line, column) {
    const area = document.getElementById('asm-source');
    const lines = area.value.split('\n');
    let at = 0;
    for (let i = 0; i < line - 1 && i < lines.length; ++i) at += lines[i].length + 1;
    at += Math.min(Math.max(column - 1, 0), (lines[line - 1] || '').length);
    area.focus();
    area.setSelectionRange(at, at);
    const lineHeight = parseFloat(getComputedStyle(area).lineHeight) || 16;
    area.scrollTop = Math.max(0, (line - 1) * lineHeight - area.clientHeight / 2);
  }

  function listAsmErrors(errors) {
    const list = document.getElementById('asm-errors');
    list.replaceChildren(...errors.map((e) => {
      const item = document.createElement('li');
      if (!e.line) {
        item.textContent = e.text;
        return item;
      }
      const where = `${e.file ? e.file + ', ' : ''}line ${e.line}, column ${e.column}`;
      if (e.file) {
        item.textContent = `${where}: ${e.text}`;
        return item;
      }
      const go = document.createElement('button');
      go.textContent = `${where}: ${e.text}`;
      go.addEventListener('click', () => goToLine(e.line, e.column));
      item.append(go);
      return item;
    }));
  }

  async function assembleAndRun() {
    const source = document.getElementById('asm-source').value;
    keepText(SourceKey, source);
    await fetchAsmLib();
    files().writeFile(AsmSource, source);
    const image = `${AsmFolder}/rom.bin`;
    if (exists(image)) files().unlink(image);
    const names = `${AsmFolder}/program.sym`;
    const status = withString(AsmSource, (s) => withString(image, (i) => withString(names,
      (n) => api.assemble(s, i, n))));
    const errors = asmErrors(Module.UTF8ToString(api.error()));
    listAsmErrors(errors);
    if (status !== 0) {
      const first = errors.find((e) => e.line && !e.file);
      showNote(`The program has ${errors.length === 1 ? 'an error' : `${errors.length} errors`}` +
               (first ? `, the first on line ${first.line}` : ''), true);
      return false;
    }
    // The module's file system gives a new file no permission bits: the page reads them anyway.
    for (const out of [image, names]) if (exists(out)) files().chmod(out, 0o644);
    const bytes = files().readFile(image);
    files().writeFile(`${Folder}/own-rom.bin`, bytes);
    files().writeFile(`${Folder}/rom.bin`, bytes);
    placeNames(exists(names) ? files().readFile(names) : null);
    setRunningSource(source);
    api.reopen(fixedClock());
    drawAll();
    await storeIfChanged();
    showNote('Assembled and running; "Our firmware" goes back');
    return true;
  }

  // A link opened while the page is open already (only its fragment differs): what it holds runs.
  async function onLinkOpened() {
    const linked = await linkedProgram();
    if (!linked) return;
    acted();
    keepText(AutosaveKey, '');
    if (linked.kind === 'rom') {
      await loadRom({ name: 'the link', bytes: linked.bytes });
      showNote('Running the ROM from the link; "Our firmware" goes back');
      return;
    }
    const text = new TextDecoder().decode(linked.bytes);
    document.getElementById('asm-source').value = text;
    keepText(SourceKey, text);
    if (await assembleAndRun()) {
      showNote('Running the program from the link; "Our firmware" goes back');
    }
  }

  async function pickExample() {
    const select = document.getElementById('asm-example');
    if (!select.value) return;
    const text = new TextDecoder().decode(await fetchBytes(`examples/${select.value}`));
    document.getElementById('asm-source').value = text;
    keepText(SourceKey, text);
    listAsmErrors([]);
    showNote(`${select.value} is in the source pane: "Assemble and run" runs it`);
  }

  function wireAssembler() {
    const area = document.getElementById('asm-source');
    area.value = linkedSource ?? keptText(SourceKey);
    let keeping = 0;
    area.addEventListener('input', () => {
      clearTimeout(keeping);
      keeping = setTimeout(() => keepText(SourceKey, area.value), 300);
    });
    document.getElementById('asm-example').addEventListener('change', () => {
      acted();
      pickExample().catch((e) => showNote(`${e.message || e}`, true));
    });
    document.getElementById('asm-run').addEventListener('click', () => {
      acted();
      assembleAndRun().catch((e) => showNote(`Cannot assemble: ${e.message || e}`, true));
    });
  }

  // ---------------------------------------------------------------------------------------------
  // The debugger: the debug window's panels as text from the console's commands (the listing
  // from PC with names, the registers, memory, the breakpoints set), its steps, and the console
  // itself. While it is open the page's clock runs the machine no more, as the window's debug
  // window holds it; closing it lets it run again unless Pause holds it.

  let ourNames = null; // our firmware's rom.sym
  // The names of the ROM that runs as the folder's rom.sym (none: null).
  function placeNames(bytes) {
    const path = `${Folder}/rom.sym`;
    if (bytes) files().writeFile(path, bytes);
    else if (exists(path)) files().unlink(path);
  }

  const DebugListingRows = 16;
  const DebugMemoryBytes = 64;
  const breakpoints = new Set(); // addresses as the console prints them
  const consoleLines = [];
  let consoleAt = 0;

  function consoleRun(line) {
    return withString(line, (p) => Module.UTF8ToString(api.console(p)));
  }

  function debugPane(id) { return document.getElementById(id); }

  function showDebugPanels() {
    const regs = consoleRun('regs').trim();
    debugPane('dbg-regs').textContent = regs;
    const pc = /PC[=: ]+([0-9A-Fa-f]{4})/.exec(regs)?.[1];
    const listing = pc ? consoleRun(`dis ${pc} ${DebugListingRows}`).split('\n').filter(Boolean)
                       : [];
    debugPane('dbg-listing').textContent = listing.map((l, i) => {
      const at = /^([0-9A-F]{4})/.exec(l)?.[1];
      return `${i === 0 ? '>' : ' '}${at && breakpoints.has(at) ? '●' : ' '} ${l}`;
    }).join('\n');
    const memAt = debugPane('dbg-mem-at').value.trim() || '0000';
    debugPane('dbg-mem').textContent = consoleRun(`mem ${memAt} ${DebugMemoryBytes}`).trimEnd();
    const list = debugPane('dbg-breaks');
    list.replaceChildren(...[...breakpoints].sort().map((at) => {
      const item = document.createElement('li');
      const remove = document.createElement('button');
      remove.textContent = 'Delete';
      remove.addEventListener('click', () => runCommand(`delete ${at}`));
      item.append(`${at} `, remove);
      return item;
    }));
  }

  // A console line as the window's console runs it: "> LINE", then what it printed.
  function runCommand(line) {
    const text = consoleRun(line);
    for (const m of text.matchAll(/^breakpoint ([0-9A-F]{4})$/gm)) breakpoints.add(m[1]);
    for (const m of text.matchAll(/^deleted ([0-9A-F]{4})$/gm)) breakpoints.delete(m[1]);
    const output = debugPane('console-output');
    output.textContent += `> ${line}\n${text}`;
    output.scrollTop = output.scrollHeight;
    drawAll();
    showDebugPanels();
  }

  function openDebugPane() {
    if (debugging) {
      debugPane('console-input').focus();
      return;
    }
    // The page's clock stops; the core's pause would hold the console's runs back, so it is
    // lifted meanwhile.
    debugging = true;
    if (paused) api.pause(0);
    const warnings = Module.UTF8ToString(api.loadNames()).trim();
    if (warnings) showNote(`Names: ${warnings.split('\n')[0]}`, true);
    debugPane('debugger').hidden = false;
    showDebugPanels();
    debugPane('console-input').focus();
    showNote('The debugger is open and the machine paused: F11 steps, F10 steps over');
  }

  function closeDebugPane() {
    if (!debugging) return;
    debugging = false;
    debugPane('debugger').hidden = true;
    if (paused) api.pause(1);
    showNote(paused ? 'The debugger is closed; the machine stays paused' : 'The machine runs');
    canvas.focus();
  }

  function wireDebugger() {
    debuggerView = openDebugPane;
    const on = (id, fn) => debugPane(id).addEventListener('click', () => {
      acted();
      fn();
    });
    on('debug-open', () => (debugging ? closeDebugPane() : openDebugPane()));
    on('dbg-close', closeDebugPane);
    on('dbg-step', () => runCommand('step'));
    on('dbg-over', () => runCommand('over'));
    on('dbg-out', () => runCommand('out'));
    on('dbg-break', () => {
      const at = debugPane('dbg-break-at').value.trim();
      if (at) runCommand(`break ${at}`);
    });
    debugPane('dbg-mem-at').addEventListener('change', showDebugPanels);
    const input = debugPane('console-input');
    input.addEventListener('keydown', (e) => {
      if (e.key === 'Enter') {
        e.preventDefault();
        const line = input.value;
        input.value = '';
        if (line.trim()) consoleLines.push(line);
        consoleAt = consoleLines.length;
        runCommand(line);
      } else if (e.key === 'ArrowUp' && consoleAt > 0) {
        e.preventDefault();
        input.value = consoleLines[--consoleAt];
      } else if (e.key === 'ArrowDown' && consoleAt < consoleLines.length) {
        e.preventDefault();
        input.value = consoleLines[++consoleAt] ?? '';
      }
    });
    // The window's step keys while the focus is in the debugger, but in its text fields.
    debugPane('debugger').addEventListener('keydown', (e) => {
      if (e.ctrlKey || e.altKey || e.metaKey) return;
      const step = { F11: e.shiftKey ? 'out' : 'step', F10: 'over' }[e.key];
      if (!step || (isTextField(e.target) && e.target.id !== 'console-input')) return;
      e.preventDefault();
      acted();
      runCommand(step);
    });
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
    present();
  }

  // Only what changed: the LCD when it did, the whole face when the keys held did.
  function drawChanges(lcdChanged) {
    if (heldKeys().join(',') !== drawnKeys) {
      drawAll();
    } else if (lcdChanged) {
      paintLcd();
      ctx.drawImage(lcdCanvas, tables.lcd.left, tables.lcd.top);
      present(true);
    }
    if (lcdChanged && loading && lcdShowsSomething()) shown();
  }

  // The loading sign stays until the LCD shows something (the firmware's clock), or a few
  // seconds for a ROM that shows nothing.
  let loading = true;
  const LoadingAtMostMs = 4000;

  function lcdShowsSomething() {
    const pixels = api.lcdPixels();
    const grey = Module.HEAPU8.subarray(pixels, pixels + tables.lcd.width * tables.lcd.height);
    return grey.some((g) => g !== grey[0]);
  }

  function shown() {
    loading = false;
    document.getElementById('loading').hidden = true;
    document.body.classList.remove('loading');
  }

  // ---------------------------------------------------------------------------------------------
  // Layouts: the face as it is on a wide screen; on a narrow one its LCD on top and its keyboard
  // below, stretched so that every key's share of the keyboard is at least NarrowKeyCss CSS
  // pixels each way, a touch anywhere in that share pressing the key.

  const narrowScreen = matchMedia('(max-width: 600px)');
  const NarrowWidth = 760;  // the narrow canvas, in its own pixels (about twice its CSS width)
  const NarrowKeyCss = 40;
  let narrow = false;
  let pieces = [];          // { sx, sy, sw, sh, dx, dy, dw, dh, keys }
  let keyRects = [];        // the face's keys 1..63: { key, x, y, width, height }

  function narrowPieces() {
    const l = tables.lcd;
    const lcd = { sx: l.left - 10, sy: l.top - 10, sw: l.width + 20, sh: l.height + 20 };
    lcd.dx = 0;
    lcd.dy = 0;
    lcd.dw = NarrowWidth;
    lcd.dh = Math.round(lcd.sh * NarrowWidth / lcd.sw);
    const left = Math.min(...keyRects.map((k) => k.x)) - 4;
    const right = Math.max(...keyRects.map((k) => k.x + k.width)) + 4;
    const top = Math.min(tables.labelStrips.ys[0], ...keyRects.map((k) => k.y)) - 4;
    const bottom = Math.max(...keyRects.map((k) => k.y + k.height)) + 4;
    const board = { sx: left, sy: top, sw: right - left, sh: bottom - top, keys: true };
    board.dx = 0;
    board.dy = lcd.dh + 8;
    board.dw = NarrowWidth;
    // Rows as tall as the columns are wide, or taller: the narrowest row pitch of the face sets it.
    const pitchX = 35;
    const pitchY = 31;
    board.dh = Math.round(board.sh * (NarrowWidth / board.sw) * (pitchX / pitchY) * 1.15);
    return [lcd, board];
  }

  function setLayout() {
    narrow = narrowScreen.matches;
    document.body.classList.toggle('narrow', narrow);
    if (narrow) {
      pieces = narrowPieces();
      const last = pieces.at(-1);
      canvas.width = NarrowWidth;
      canvas.height = last.dy + last.dh;
    } else {
      pieces = [];
      canvas.width = tables.face.width;
      canvas.height = tables.face.height;
    }
    shown2d.imageSmoothingEnabled = narrow;
    present();
  }

  // The face onto the canvas, all of it or (lcdOnly) the part that holds the LCD.
  function present(lcdOnly = false) {
    if (!faceCanvas) return;
    if (!narrow) {
      const l = lcdOnly ? tables.lcd : { left: 0, top: 0, ...tables.face };
      shown2d.drawImage(faceCanvas, l.left, l.top, l.width, l.height,
                        l.left, l.top, l.width, l.height);
      return;
    }
    if (!lcdOnly) {
      shown2d.fillStyle = '#2b2d31';
      shown2d.fillRect(0, 0, canvas.width, canvas.height);
    }
    for (const p of lcdOnly ? pieces.filter((piece) => !piece.keys) : pieces) {
      shown2d.drawImage(faceCanvas, p.sx, p.sy, p.sw, p.sh, p.dx, p.dy, p.dw, p.dh);
      if (!p.keys) continue;
      const least = leastKeyPixels();
      for (const k of keyRects) {
        const b = keyBox(p, k, least);
        shown2d.drawImage(faceCanvas, k.x, k.y, k.width, k.height, b.x, b.y, b.width, b.height);
      }
    }
  }

  // Where a key is drawn in the narrow layout, in the canvas's pixels: at least NarrowKeyCss CSS
  // pixels each way, grown about its middle over the gaps around it.
  function leastKeyPixels() {
    const cssWidth = canvas.getBoundingClientRect().width || canvas.width;
    return Math.ceil(NarrowKeyCss * canvas.width / cssWidth);
  }

  function keyBox(p, k, least) {
    const middleX = p.dx + (k.x + k.width / 2 - p.sx) * p.dw / p.sw;
    const middleY = p.dy + (k.y + k.height / 2 - p.sy) * p.dh / p.sh;
    const width = Math.max(k.width * p.dw / p.sw, least);
    const height = Math.max(k.height * p.dh / p.sh, least);
    return { x: middleX - width / 2, y: middleY - height / 2, width, height };
  }

  // The canvas as it stands on the page: its content box, letterboxed when full screen.
  function shownRect() {
    const r = canvas.getBoundingClientRect();
    const scale = Math.min(r.width / canvas.width, r.height / canvas.height);
    const width = canvas.width * scale;
    const height = canvas.height * scale;
    return { left: r.left + (r.width - width) / 2, top: r.top + (r.height - height) / 2,
             width, height };
  }

  // A key's share of the keyboard: the key nearest the point, in the face's pixels.
  function keyNear(x, y) {
    let best = null;
    let bestDistance = Infinity;
    for (const k of keyRects) {
      const dx = Math.max(0, Math.abs(x - (k.x + k.width / 2)) - k.width / 2);
      const dy = Math.max(0, Math.abs(y - (k.y + k.height / 2)) - k.height / 2);
      const d = dx * dx + dy * dy;
      if (d < bestDistance) {
        best = k;
        bestDistance = d;
      }
    }
    return best;
  }

  // A point of the page as a point of the face: in the narrow layout the middle of the key whose
  // share it lies in, or (-1, -1) off the keyboard.
  function toFace(clientX, clientY) {
    const r = shownRect();
    const x = (clientX - r.left) * canvas.width / r.width;
    const y = (clientY - r.top) * canvas.height / r.height;
    if (!narrow) return [Math.floor(x), Math.floor(y)];
    for (const p of pieces) {
      if (x < p.dx || y < p.dy || x >= p.dx + p.dw || y >= p.dy + p.dh) continue;
      const fx = p.sx + (x - p.dx) * p.sw / p.dw;
      const fy = p.sy + (y - p.dy) * p.sh / p.dh;
      if (!p.keys) return [Math.floor(fx), Math.floor(fy)];
      const k = keyNear(fx, fy);
      return [k.x + (k.width >> 1), k.y + (k.height >> 1)];
    }
    return [-1, -1];
  }

  // The page's point that shows a point of the face.
  function fromFace(fx, fy) {
    const r = shownRect();
    let x = fx;
    let y = fy;
    for (const p of pieces) {
      if (fx < p.sx || fy < p.sy || fx >= p.sx + p.sw || fy >= p.sy + p.sh) continue;
      x = p.dx + (fx - p.sx) * p.dw / p.sw;
      y = p.dy + (fy - p.sy) * p.dh / p.sh;
      break;
    }
    return [r.left + x * r.width / canvas.width, r.top + y * r.height / canvas.height];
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

  // The face as the window shows it, whichever layout the page has.
  function screenshot() {
    faceCanvas.convertToBlob({ type: 'image/png' }).then((blob) => {
      const t = new Date();
      const p = (n) => String(n).padStart(2, '0');
      const name = `ravo-${t.getFullYear()}${p(t.getMonth() + 1)}${p(t.getDate())}-` +
                   `${p(t.getHours())}${p(t.getMinutes())}${p(t.getSeconds())}.png`;
      blob.arrayBuffer().then((b) => download(new Uint8Array(b), name, 'image/png'));
    });
  }

  // ---------------------------------------------------------------------------------------------
  // Time

  let lastMs = 0;
  let behindMs = 0;   // browser time the machine has still to run
  let catchingUp = false;

  function duration(ms) {
    const s = Math.round(ms / 1000);
    const h = Math.floor(s / 3600);
    const m = Math.floor((s % 3600) / 60);
    if (h) return `${h} h ${m} min`;
    if (m) return `${m} min ${s % 60} s`;
    return `${s} s`;
  }

  // One beat of the page's clock, ms of the browser's time after the last: the machine runs that
  // long, and what it is behind in slices for at most CatchUpBudgetMs of the browser's time.
  function runFor(ms) {
    if (debugging) return false; // the debugger holds the machine; its steps run it
    if (fastForward && !paused) {
      api.runFast(tables.fastSliceMs);
      return true;
    }
    behindMs += ms;
    if (behindMs > MaxCatchUpMs) {
      showNote(`The machine was paused for ${duration(behindMs)}: the browser held the page ` +
               'back longer than an hour, which is not caught up');
      behindMs = 0;
      catchingUp = false;
      return false;
    }
    if (behindMs > CatchUpNoticeMs && !catchingUp) {
      catchingUp = true;
      showNote(`Catching up ${duration(behindMs)} the browser held the page back`);
    }
    const budget = document.hidden ? HiddenCatchUpBudgetMs : CatchUpBudgetMs;
    const start = performance.now();
    let changed = false;
    while (behindMs >= 1) {
      const slice = Math.min(Math.floor(behindMs), CatchUpSliceMs);
      changed = !!api.advance(slice) || changed;
      behindMs -= slice;
      if (performance.now() - start >= budget) break;
    }
    if (catchingUp && behindMs < 1) catchingUp = false;
    return changed;
  }

  function tick(now) {
    const ms = Math.max(0, now - lastMs);
    lastMs = now;
    typeQueued();
    drawChanges(runFor(ms));
  }

  // The machine's time follows the browser's clock in steps of TickMs, each a plain timer: the
  // browser slows such timers in a hidden page, and the next one catches the time up. (Animation
  // frames would wake the page at the display's rate, and stop in a hidden page.)
  function startClock() {
    lastMs = performance.now();
    setInterval(() => tick(performance.now()), TickMs);
    setInterval(storeIfChanged, 1000);
    setInterval(autosave, AutosaveEveryMs);
    document.addEventListener('visibilitychange', () => {
      if (!document.hidden) return;
      autosave();
      storeIfChanged();
    });
    window.addEventListener('pagehide', () => {
      autosave();
      storeIfChanged();
    });
  }

  function setPaused(on) {
    paused = on;
    api.pause(on ? 1 : 0);
    document.getElementById('pause').textContent = on ? 'Resume' : 'Pause';
    showNote(on ? 'Paused' : '');
  }

  // ---------------------------------------------------------------------------------------------
  // Pointer and touch

  function facePoint(e) { return toFace(e.clientX, e.clientY); }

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

  // The browser's zoom keys: the window's own zoom commands, and their keys on the number pad.
  let zoomKeys = null;

  function bindZoomKeys() {
    zoomKeys = new Set(['zoom-in', 'zoom-out', 'actual-size'].map((id) => command(id).code));
    for (const code of ['NumpadAdd', 'NumpadSubtract', 'Numpad0']) zoomKeys.add('Ctrl+' + code);
  }

  // The next control after the face that takes the focus.
  function focusNext() {
    const all = [...document.querySelectorAll('button, select, input, summary, a[href]')]
      .filter((el) => !el.disabled && el.getClientRects().length > 0);
    const next = all.find((el) => canvas.compareDocumentPosition(el) &
                                  Node.DOCUMENT_POSITION_FOLLOWING);
    (next || all[0])?.focus();
  }

  // The keys the face does not keep: Escape moves on to the next control (Tab is fast-forward,
  // so it cannot), the browser's zoom keys stay the browser's. True when the key was one of them.
  function leftToPage(e) {
    const ctrl = e.ctrlKey || e.metaKey;
    if (e.code === 'Escape' && !ctrl && !e.altKey && !e.shiftKey) {
      e.preventDefault();
      focusNext();
      return true;
    }
    return ctrl && zoomKeys.has('Ctrl+' + e.code);
  }

  // F3 wherever the focus is, but in a text field: the debug window's key, which the page keeps
  // for a debugger of its own. The face's host key map gives it too, as on the window.
  let debuggerView = null; // opens it

  function openDebugger() {
    if (debuggerView) debuggerView();
    else showNote('The debugger opens once the machine runs');
  }

  function isTextField(el) {
    return el instanceof HTMLTextAreaElement || el?.isContentEditable ||
           (el instanceof HTMLInputElement && !['button', 'checkbox', 'radio', 'file', 'submit',
                                                  'reset', 'range', 'color'].includes(el.type));
  }

  function onPageKeyDown(e) {
    if (e.defaultPrevented || isTextField(e.target)) return;
    if (e.code === command('debug-window').code && !e.ctrlKey && !e.altKey && !e.metaKey) {
      e.preventDefault();
      acted();
      if (!e.repeat) openDebugger();
    }
  }

  function onKeyDown(e) {
    acted();
    if (leftToPage(e)) return;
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
    if (action === tables.hostKeyActions.ShowDebugger && !e.repeat) openDebugger();
    if ([...e.key].length === 1) api.keyChar(e.key.codePointAt(0));
    drawChanges(false);
  }

  function onKeyUp(e) {
    if ((e.ctrlKey || e.metaKey) && zoomKeys.has('Ctrl+' + e.code)) return;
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
    showNote(skipped === 1 ? 'Pasting; 1 character no key types is skipped'
             : skipped ? `Pasting; ${skipped} characters no key types are skipped` : 'Pasting');
  }

  // ---------------------------------------------------------------------------------------------
  // Buttons

  function slot() { return document.getElementById('slot').value; }

  function fixedClock() { return testMode ? 1 : 0; }

  // A cartridge image of one's own into slot into (the machine is reset, as it opens cartridges
  // at a reset); file.bytes is null for a file too large to be one.
  async function loadCartridge(into, file) {
    if (!file.bytes) {
      showNote(`${file.name} is larger than 16 MiB, more than a cartridge's 24-bit addresses ` +
               `reach: slot ${into} stays as it was`, true);
      return;
    }
    files().writeFile(cartridgePath(into), file.bytes);
    api.reset(fixedClock());
    await storeIfChanged();
    showNote(`${file.name} is in slot ${into}; the machine was reset`);
  }

  async function loadRom(file) {
    if (!file.bytes) {
      showNote(`${file.name} is far too large to be a ROM image`, true);
      return;
    }
    files().writeFile(`${Folder}/own-rom.bin`, file.bytes);
    files().writeFile(`${Folder}/rom.bin`, file.bytes);
    placeNames(null);
    setRunningSource('');
    api.reopen(fixedClock());
    drawAll();
    await storeIfChanged();
    showNote(`Running ${file.name}; "Our firmware" goes back`);
  }

  async function loadStateFile(file) {
    if (!file.bytes) {
      showNote(`Cannot load the state ${file.name}: it is far too large to be a state`, true);
    } else {
      await loadStateFrom(file);
    }
  }

  function wireButtons() {
    // A button's work may fail midway (our rom.bin not fetched, storage refused): it says so.
    // A click of the mouse gives the face the focus back for typing; a button pressed from the
    // keyboard keeps it, so that the keyboard goes on through the controls.
    const on = (id, fn) => document.getElementById(id).addEventListener('click', (e) => {
      acted();
      Promise.resolve(fn()).catch((err) => showNote(`${err.message || err}`, true));
      if (e.detail !== 0) canvas.focus();
    });
    on('cart-load', async () => {
      const into = slot(); // the slot chosen when the button was pressed
      const file = await pickFile(document.getElementById('cart-file'), tables.cartridgeMaxBytes);
      if (file) await loadCartridge(into, file);
    });
    on('cart-blank', async () => {
      files().writeFile(cartridgePath(slot()), new Uint8Array(BlankCartridgeBytes));
      api.reset(fixedClock());
      await storeIfChanged();
      showNote(`A blank cartridge is in slot ${slot()}; the machine was reset`);
    });
    on('cart-remove', async () => {
      if (exists(cartridgePath(slot()))) files().unlink(cartridgePath(slot()));
      api.reset(fixedClock());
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
      if (file) await loadStateFile(file);
    });
    on('rom-load', async () => {
      const file = await pickFile(document.getElementById('rom-file'), tables.cartridgeMaxBytes);
      if (file) await loadRom(file);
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
      setRunningSource('');
      files().writeFile(`${Folder}/rom.bin`, ours);
      placeNames(ourNames);
      api.reopen(fixedClock());
      drawAll();
      await storeIfChanged();
      showNote('Running our firmware');
    });
    on('pause', () => setPaused(!paused));
    on('start-fresh', startFresh);
    on('share', share);
    on('full-screen', toggleFullScreen);
  }

  // ---------------------------------------------------------------------------------------------
  // Full screen: the face (and in the narrow layout the text field) alone on the screen.

  function toggleFullScreen() {
    if (document.fullscreenElement) return document.exitFullscreen();
    const machine = document.getElementById('machine');
    if (!machine.requestFullscreen) {
      showNote('This browser shows no page full screen', true);
      return undefined;
    }
    return machine.requestFullscreen();
  }

  function onFullScreenChange() {
    document.getElementById('full-screen').textContent =
      document.fullscreenElement ? 'Leave full screen' : 'Full screen';
    present();
  }

  // ---------------------------------------------------------------------------------------------
  // Dropped files: a state loads as one; a .bin asks where it goes, its name and size choosing
  // the answer first.

  const RomBytes = 0xFF00 - 0x8000; // rom.bin holds 0x8000..0xFEFF

  function placeOfImage(name, size) {
    const n = name.toLowerCase();
    if (/smp0|slot.?0/.test(n)) return '0';
    if (/smp1|slot.?1/.test(n)) return '1';
    if (/rom/.test(n)) return 'rom';
    // A ROM image fills its range or falls short of it; cartridges come in whole kibibytes.
    if (size === RomBytes || (size < RomBytes && size % 1024 !== 0)) return 'rom';
    return slot();
  }

  // Asks where the image goes: 'rom', '0', '1', or null when the person cancels.
  function askPlace(file) {
    const dialog = document.getElementById('drop-dialog');
    if (dialog.open) dialog.close(); // a file dropped while the last one is asked about wins
    document.getElementById('drop-name').textContent =
      `${file.name} (${file.size.toLocaleString('en')} bytes)`;
    const choice = placeOfImage(file.name, file.size);
    for (const input of dialog.querySelectorAll('input[name="place"]')) {
      input.checked = input.value === choice;
    }
    return new Promise((resolve) => {
      dialog.onclose = () => {
        const picked = dialog.querySelector('input[name="place"]:checked');
        resolve(dialog.returnValue === 'ok' && picked ? picked.value : null);
      };
      dialog.returnValue = '';
      dialog.showModal();
      dialog.querySelector('input[name="place"]:checked')?.focus();
    });
  }

  async function readDropped(file, maxBytes) {
    return { name: file.name, bytes: file.size > maxBytes ? null
                                                      : new Uint8Array(await file.arrayBuffer()) };
  }

  async function onDrop(e) {
    e.preventDefault();
    document.body.classList.remove('dropping');
    acted();
    const file = e.dataTransfer?.files?.[0];
    if (!file) return;
    const name = file.name.toLowerCase();
    if (name.endsWith('.state')) {
      await loadStateFile(await readDropped(file, tables.stateMaxBytes));
    } else if (name.endsWith('.bin')) {
      const place = await askPlace(file);
      if (!place) return;
      acted();
      const read = await readDropped(file, tables.cartridgeMaxBytes);
      if (place === 'rom') await loadRom(read);
      else await loadCartridge(place, read);
    } else {
      showNote(`${file.name}: the page takes a saved state (.state) or an image (.bin)`, true);
    }
  }

  function wireDrop() {
    document.addEventListener('dragover', (e) => {
      if (![...(e.dataTransfer?.types || [])].includes('Files')) return;
      e.preventDefault();
      e.dataTransfer.dropEffect = 'copy';
      document.body.classList.add('dropping');
    });
    document.addEventListener('dragleave', (e) => {
      if (!e.relatedTarget) document.body.classList.remove('dropping');
    });
    document.addEventListener('drop', (e) => {
      onDrop(e).catch((err) => showNote(`${err.message || err}`, true));
    });
  }

  // ---------------------------------------------------------------------------------------------
  // The text field of the narrow layout: what a phone's keyboard types into it goes to the
  // machine through its keyboard, as a paste does, one piece after the other; Enter, Backspace
  // and the arrows go as keys.

  const FieldKeys = { Enter: 13, Backspace: 8, ArrowLeft: 37, ArrowUp: 38, ArrowRight: 39,
                      ArrowDown: 40 };
  const typedQueue = []; // strings and virtual-key codes still to type

  function typeQueued() {
    if (!typedQueue.length || api.pasting()) return;
    const next = typedQueue.shift();
    if (typeof next === 'number') {
      api.typeKey(next);
      return;
    }
    let text = next;
    while (typeof typedQueue[0] === 'string') text += typedQueue.shift();
    const skipped = withString(text, (p) => api.paste(p));
    if (skipped === 1) showNote('A character no key types is skipped');
    else if (skipped) showNote(`${skipped} characters no key types are skipped`);
  }

  function wireTextField() {
    const field = document.getElementById('type-in');
    const take = () => {
      if (field.value) typedQueue.push(field.value);
      field.value = '';
      typeQueued();
    };
    field.addEventListener('keydown', (e) => {
      acted();
      const key = FieldKeys[e.key];
      if (!key || e.isComposing || e.ctrlKey || e.altKey || e.metaKey) return;
      if (e.key === 'Backspace' && field.value) return; // the field's own text goes first
      e.preventDefault();
      take();
      typedQueue.push(key);
      typeQueued();
    });
    // A phone's keyboard may say Backspace only as an input that deletes.
    field.addEventListener('beforeinput', (e) => {
      if (e.inputType === 'deleteContentBackward' && !field.value && !e.isComposing) {
        e.preventDefault();
        typedQueue.push(FieldKeys.Backspace);
        typeQueued();
      }
    });
    field.addEventListener('input', (e) => { if (!e.isComposing) take(); });
    field.addEventListener('compositionend', take);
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
    faceCanvas = new OffscreenCanvas(tables.face.width, tables.face.height);
    ctx = faceCanvas.getContext('2d');
    lcdCanvas = new OffscreenCanvas(tables.lcd.width, tables.lcd.height);
    lcdCtx = lcdCanvas.getContext('2d');
    lcdImage = lcdCtx.createImageData(tables.lcd.width, tables.lcd.height);
    Folder = Module.UTF8ToString(api.folder());
    files().mkdir(Folder);
    files().mount(Module.IDBFS || files().filesystems.IDBFS, {}, Folder);
    // Without IndexedDB (a private window may have none) the folder is the page's memory alone.
    try {
      await syncStorage(true);
    } catch {
      kept = false;
      showNote('This browser keeps no storage for the page: it runs, but nothing will be kept ' +
               '(cartridges, your ROM, saved states) once it is closed', true);
    }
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
    const linked = await linkedProgram();
    if (linked?.kind === 'rom') {
      files().writeFile(ownRom, linked.bytes);
      setRunningSource('');
    }
    ourNames = await fetchBytes('rom.sym').catch(() => null);
    if (!exists(ownRom)) placeNames(ourNames);
    else if (!sharedSource()) placeNames(null);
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
    if (linked?.kind === 'rom') {
      keepText(AutosaveKey, '');
      showNote('Running the ROM from the link; "Our firmware" goes back');
    } else if (linked?.kind === 'asm') {
      linkedSource = new TextDecoder().decode(linked.bytes);
      keepText(AutosaveKey, '');
    } else if (!testMode) {
      await resumeAutosave();
    }
    autosaveOn = !testMode;
    bindZoomKeys();
    keyRects = [];
    for (let key = 1; key <= tables.faceKeys; ++key) keyRects.push({ key, ...keyPlace(key) });
    setLayout();
    narrowScreen.addEventListener('change', setLayout);
    window.addEventListener('resize', () => present());
    drawAll();

    canvas.addEventListener('pointerdown', acted);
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
    document.addEventListener('keydown', onPageKeyDown);
    document.addEventListener('fullscreenchange', onFullScreenChange);
    wireButtons();
    wireDrop();
    wireTextField();
    wireAssembler();
    wireDebugger();
    window.addEventListener('hashchange', () => {
      onLinkOpened().catch((e) => showNote(`${e.message || e}`, true));
    });
    canvas.focus();
    if (linkedSource !== null) {
      keepText(SourceKey, linkedSource);
      if (await assembleAndRun()) {
        showNote('Running the program from the link; "Our firmware" goes back');
      }
    }

    if (testMode) {
      window.ravoTest = {
        advance(ms) {
          typeQueued();
          drawChanges(!!api.advance(ms));
        },
        // One beat of the page's clock as if ms of the browser's time had passed: fast-forward
        // and pause act as they do on the real clock, and time held back is caught up.
        tick(ms) {
          typeQueued();
          drawChanges(runFor(ms));
        },
        // The browser's time the machine has still to catch up.
        behind() { return behindMs; },
        // As the headless runner ends a run: the timers due now fire, then the whole picture.
        lcdText() {
          api.fireDue();
          return Module.UTF8ToString(api.lcdText());
        },
        keyPlace,
        // Where the page shows a point of the face, or the middle of key n, in CSS pixels.
        pagePoint: fromFace,
        keyPoint(n) {
          const k = keyPlace(n);
          return fromFace(k.x + k.width / 2, k.y + k.height / 2);
        },
        // The key the pointer holds, 0 none.
        mouseKey() { return api.mouseKey(); },
        narrow() { return narrow; },
        // The machine's key the host keyboard holds, 0 none.
        keyboardKey() { return api.keyboardKey(); },
        store: storeIfChanged,
        stored() { return fileStamps() === storedStamps && !storing; },
      };
    } else {
      startClock();
    }
    if (!testMode) setTimeout(() => { if (loading) shown(); }, LoadingAtMostMs);
    // The service worker keeps the page for visits without a network (the test mode keeps to the
    // network alone).
    if (!testMode && 'serviceWorker' in navigator) {
      navigator.serviceWorker.register('sw.js').catch((e) => {
        showNote('The page will not work offline: ' + e.message, true);
      });
    }
    document.body.dataset.ready = '1';
  }
})();
