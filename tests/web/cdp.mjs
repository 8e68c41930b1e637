// What the browser tests and the measurements share: a static server for build/web on
// 127.0.0.1, and headless Chromium driven through the DevTools protocol over a pipe (fds 3 and
// 4, messages separated by NUL), so no npm package and no network are needed.
import { spawn } from 'node:child_process';
import { createReadStream, mkdtempSync, rmSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, normalize } from 'node:path';
import { StringDecoder } from 'node:string_decoder';

const Types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.mjs': 'text/javascript',
  '.css': 'text/css', '.wasm': 'application/wasm', '.png': 'image/png',
  '.md': 'text/plain; charset=utf-8', '.bin': 'application/octet-stream',
  '.json': 'application/json', '.webmanifest': 'application/manifest+json',
};

// Serves folder on a free port of 127.0.0.1, or on port; resolves to { url, port, close }.
export function serve(folder, port = 0) {
  const server = createServer((req, res) => {
    const path = normalize(decodeURIComponent(new URL(req.url, 'http://x').pathname));
    const file = join(folder, path === '/' ? 'index.html' : path);
    let ok = file.startsWith(folder);
    try {
      ok = ok && statSync(file).isFile();
    } catch {
      ok = false;
    }
    if (!ok) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'Content-Type': Types[extname(file)] || 'application/octet-stream',
                         'Cache-Control': 'no-store' });
    createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => {
    server.listen(port, '127.0.0.1', () => {
      resolve({ url: `http://127.0.0.1:${server.address().port}`, port: server.address().port,
                close: () => new Promise((r) => {
                  server.close(r);
                  server.closeAllConnections();
                }) });
    });
  });
}

export const Chromium = process.env.CHROMIUM || '/usr/bin/chromium';

export class Browser {
  // Starts Chromium with a new empty profile and nothing reaching out to the network.
  static async launch() {
    const profile = mkdtempSync(join(tmpdir(), 'ravo-chromium-'));
    const child = spawn(Chromium, [
      '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--disable-default-apps', '--mute-audio', '--remote-debugging-pipe',
      `--user-data-dir=${profile}`, '--window-size=1280,800', 'about:blank',
    ], { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'] });
    let log = '';
    child.stderr.on('data', (d) => { log = (log + d).slice(-4000); });
    const b = new Browser(child, profile);
    b.log = () => log;
    await b.send('Target.setDiscoverTargets', { discover: true });
    return b;
  }

  constructor(child, profile) {
    this.child = child;
    this.profile = profile;
    this.nextId = 0;
    this.pending = new Map();
    this.waiters = [];
    const decoder = new StringDecoder('utf8');
    let buffer = '';
    child.stdio[4].on('data', (chunk) => {
      buffer += decoder.write(chunk);
      let end;
      while ((end = buffer.indexOf('\0')) >= 0) {
        const message = JSON.parse(buffer.slice(0, end));
        buffer = buffer.slice(end + 1);
        this.receive(message);
      }
    });
    child.on('exit', () => {
      for (const { reject } of this.pending.values()) reject(new Error('Chromium exited'));
      this.pending.clear();
    });
  }

  receive(message) {
    if (message.id !== undefined) {
      const p = this.pending.get(message.id);
      this.pending.delete(message.id);
      if (!p) return;
      if (message.error) p.reject(new Error(`${p.method}: ${message.error.message}`));
      else p.resolve(message.result);
      return;
    }
    this.waiters = this.waiters.filter((w) => {
      if (w.method !== message.method || !w.match(message.params, message.sessionId)) return true;
      w.resolve(message.params);
      return false;
    });
  }

  send(method, params = {}, sessionId = undefined) {
    const id = ++this.nextId;
    const message = JSON.stringify({ id, method, params, ...(sessionId ? { sessionId } : {}) });
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject, method });
      this.child.stdio[3].write(message + '\0');
    });
  }

  // The next event of this method that match accepts; fails after timeoutMs.
  event(method, match = () => true, timeoutMs = 30000) {
    return new Promise((resolve, reject) => {
      const waiter = { method, match, resolve };
      this.waiters.push(waiter);
      setTimeout(() => {
        if (!this.waiters.includes(waiter)) return;
        this.waiters = this.waiters.filter((w) => w !== waiter);
        reject(new Error(`no ${method} within ${timeoutMs} ms`));
      }, timeoutMs);
    });
  }

  async newPage() {
    const { targetId } = await this.send('Target.createTarget', { url: 'about:blank' });
    const { sessionId } = await this.send('Target.attachToTarget', { targetId, flatten: true });
    const page = new Page(this, sessionId);
    await page.send('Page.enable');
    await page.send('Runtime.enable');
    return page;
  }

  // Closes Chromium, and removes its profile once it has exited (it writes there to the end).
  async close() {
    const exited = new Promise((r) => {
      if (this.child.exitCode !== null || this.child.signalCode !== null) r();
      else this.child.once('exit', r);
    });
    this.send('Browser.close').catch(() => {});
    const timer = setTimeout(() => this.child.kill('SIGKILL'), 5000);
    await exited;
    clearTimeout(timer);
    rmSync(this.profile, { recursive: true, force: true, maxRetries: 5 });
  }
}

export class Page {
  constructor(browser, sessionId) {
    this.browser = browser;
    this.sessionId = sessionId;
  }

  send(method, params = {}) { return this.browser.send(method, params, this.sessionId); }

  event(method, match = () => true, timeoutMs) {
    return this.browser.event(method, (p, s) => s === this.sessionId && match(p), timeoutMs);
  }

  // The value of a JavaScript expression in the page, a promise awaited; userGesture as a click
  // of a person would (a file picker opens only then).
  async eval(expression, userGesture = false) {
    const r = await this.send('Runtime.evaluate',
                              { expression, awaitPromise: true, returnByValue: true, userGesture });
    if (r.exceptionDetails) {
      const e = r.exceptionDetails;
      throw new Error(`${expression}: ${e.exception?.description || e.text}`);
    }
    return r.result.value;
  }

  // Waits until the expression is true in the page, looking every 50 ms.
  async until(expression, timeoutMs = 30000) {
    const end = Date.now() + timeoutMs;
    for (;;) {
      let value = false;
      try {
        value = await this.eval(expression);
      } catch {
        // the page is between documents
      }
      if (value) return value;
      if (Date.now() > end) throw new Error(`still not true after ${timeoutMs} ms: ${expression}`);
      await new Promise((r) => setTimeout(r, 50));
    }
  }

  async goto(url, readyExpression, timeoutMs = 30000) {
    await this.send('Page.navigate', { url });
    await this.until(readyExpression, timeoutMs);
  }
}
