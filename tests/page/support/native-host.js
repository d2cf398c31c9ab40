'use strict';
// The page against the program itself: starts tavi_page_host (the program on
// the in-memory desktop, tests/page/native_host) and wires it to a page in
// headless Chromium in place of window.webkit.messageHandlers.tavi. Every
// message the page posts goes to the program; every script the program
// evaluates in the page is evaluated there, in order. The host's settings
// folder is a fresh temporary one, so a test reads the files it writes.
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const readline = require('node:readline');

const REPO = path.resolve(__dirname, '..', '..', '..');

function hostPath() {
  const candidates = [process.env.TAVI_PAGE_HOST, path.join(REPO, 'build', 'bin', 'tavi_page_host')];
  const found = candidates.find((p) => p && fs.existsSync(p));
  if (!found) {
    throw new Error('tavi_page_host is missing: build it (cmake --build build --target tavi_page_host) ' +
      'or point TAVI_PAGE_HOST at it');
  }
  return found;
}

class NativeHost {
  constructor() {
    this.proc = spawn(hostPath(), [], { stdio: ['pipe', 'pipe', 'inherit'] });
    this.lines = readline.createInterface({ input: this.proc.stdout });
    this.waiting = [];   // resolvers of the next lines
    this.queued = [];    // lines nobody waits for yet
    this.sent = [];      // page messages, as posted
    this.scripts = [];   // every script evaluated in the page, in order
    this.count = 0;
    this.chain = Promise.resolve();
    this.exited = new Promise((resolve) => this.proc.on('exit', resolve));
    this.lines.on('line', (text) => {
      const value = JSON.parse(text);
      const next = this.waiting.shift();
      if (next) next(value); else this.queued.push(value);
    });
    this.proc.on('exit', () => this.waiting.splice(0).forEach((r) => r(null)));
  }

  nextLine() {
    if (this.queued.length) return Promise.resolve(this.queued.shift());
    return new Promise((resolve) => this.waiting.push(resolve));
  }

  // Sends one line and collects what it caused, up to its "done".
  async request(value) {
    this.proc.stdin.write(JSON.stringify(value) + '\n');
    const n = ++this.count;
    const out = [];
    for (;;) {
      const line = await this.nextLine();
      if (line === null) throw new Error('tavi_page_host ended');
      if (line.done === n) return out;
      out.push(line);
    }
  }

  // Requests run one at a time, in the order they were made.
  serial(fn) {
    const run = this.chain.then(fn);
    this.chain = run.catch(() => {});
    return run;
  }

  async ready() {
    const first = await this.nextLine();
    this.configDir = first.configDir;
    this.settingsPath = first.settingsPath;
    return this;
  }

  // Puts a file into the settings folder; before start().
  write(name, text) { return this.serial(() => this.request({ host: 'write', name, text })); }

  start() { return this.serial(() => this.request({ host: 'start' })); }

  // The configuration in force, with whether the pet runs and its activity.
  state() {
    return this.serial(async () => (await this.request({ host: 'state' })).find((l) => 'config' in l));
  }

  // The settings file's bytes, or null while there is none.
  settingsFile() {
    try { return fs.readFileSync(this.settingsPath, 'utf8'); } catch (e) { return null; }
  }

  // Makes `page` talk to this host. Call before the page loads.
  async wire(page) {
    this.page = page;
    await page.exposeBinding('__taviNative', (source, body) => this.post(body));
    await page.addInitScript(() => {
      window.webkit = {
        messageHandlers: { tavi: { postMessage(body) { window.__taviNative(body); } } }
      };
    });
  }

  // Delivers one posted body and evaluates the program's answers in the page.
  post(body) {
    this.sent.push(body);
    return this.serial(async () => {
      const out = await this.request({ body });
      for (const line of out) {
        if (!('js' in line)) continue;
        this.scripts.push(line.js);
        if (this.page && !this.page.isClosed()) await this.page.evaluate(line.js).catch(() => {});
      }
    });
  }

  // Posted messages of one command, parsed.
  messages(command) {
    return this.sent.filter((s) => typeof s === 'string').map((s) => JSON.parse(s))
      .filter((m) => !command || m.command === command);
  }

  // Waits until every message posted so far has been answered.
  settled() { return this.serial(() => {}); }

  async close() {
    this.proc.stdin.end();
    await this.exited;
  }
}

// page/js/contract.js, the program's tables as the page receives them: the
// module's value is plain JSON.
function loadContract() {
  const text = fs.readFileSync(path.join(REPO, 'page', 'js', 'contract.js'), 'utf8');
  const m = /^export const contract = ([\s\S]*);\s*$/m.exec(text);
  if (!m) throw new Error('page/js/contract.js is not the generated module');
  return JSON.parse(m[1]);
}

async function startHost() {
  return new NativeHost().ready();
}

module.exports = { startHost, loadContract };
