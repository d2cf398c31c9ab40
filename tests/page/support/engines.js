'use strict';
// The two browser engines behind one small interface, so that the scenarios
// in browser/scenarios.js run unchanged in both: Debian's Chromium through
// playwright-core, and WebKitGTK (the engine the program shows the page in)
// through Debian's WebKitWebDriver and selenium-webdriver, on a private Xvfb
// display. A missing browser, driver or X server is an error, never a skip.
//
// A session: goto(url), evaluate(fn, arg) (fn runs in the page with one
// JSON argument; a promise it returns is awaited), waitFor(fn, arg, what),
// click(selector), type(selector, text) (replaces the field's text by
// typing), clickAt(x, y) (viewport pixels), setViewport(w, h),
// screenshot(path), close().
const fs = require('fs');
const os = require('os');
const path = require('path');
const net = require('net');
const { spawn } = require('child_process');

const CHROMIUM = '/usr/bin/chromium';
const WEBKIT_DRIVER = '/usr/bin/WebKitWebDriver';
const MINIBROWSER = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';

function sleep(ms) { return new Promise((r) => setTimeout(r, ms)); }

async function waitUntil(check, seconds, what) {
  const deadline = Date.now() + seconds * 1000;
  for (;;) {
    let value;
    try { value = await check(); } catch (e) { value = false; }
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`waited ${seconds}s for ${what}`);
    await sleep(50);
  }
}

function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.once('error', reject);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

// ------------------------------------------------------------ Chromium

async function chromium() {
  if (!fs.existsSync(CHROMIUM)) {
    throw new Error(`${CHROMIUM} is missing: install the Debian package "chromium" (listed in tools/deps/page.apt)`);
  }
  const { launch } = require('./browser');
  const browser = await launch();
  const page = await browser.context.newPage();
  const session = {
    name: 'chromium',
    goto: (url) => page.goto(url),
    evaluate: (fn, arg) => page.evaluate(fn, arg === undefined ? null : arg),
    waitFor: (fn, arg, what) => waitUntil(() => page.evaluate(fn, arg === undefined ? null : arg), 20, what || String(fn)),
    click: (selector) => page.click(selector),
    type: async (selector, text) => {
      await page.click(selector);
      await page.keyboard.press('Control+A');
      await page.keyboard.press('Backspace');
      await page.keyboard.type(text);
    },
    clickAt: (x, y) => page.mouse.click(x, y),
    setViewport: (width, height) => page.setViewportSize({ width, height }),
    screenshot: (file) => page.screenshot({ path: file }),
    close: () => browser.close()
  };
  return session;
}

// ------------------------------------------------------------ WebKitGTK

async function startXvfb() {
  for (let tries = 0; tries < 20; tries++) {
    const display = 100 + Math.floor(Math.random() * 800);
    if (fs.existsSync(`/tmp/.X11-unix/X${display}`) || fs.existsSync(`/tmp/.X${display}-lock`)) continue;
    const proc = spawn('Xvfb', [`:${display}`, '-screen', '0', '1600x1200x24', '-nolisten', 'tcp'], { stdio: 'ignore' });
    const started = await waitUntil(() => fs.existsSync(`/tmp/.X11-unix/X${display}`) || proc.exitCode !== null, 10, 'Xvfb')
      .then(() => proc.exitCode === null, () => false);
    if (started) return { display: `:${display}`, stop: () => proc.kill() };
    proc.kill();
  }
  throw new Error('no Xvfb display could be started (Debian package "xvfb")');
}

async function webkit() {
  for (const [file, pkg] of [[WEBKIT_DRIVER, 'webkit2gtk-driver'], [MINIBROWSER, 'libwebkit2gtk-4.1-0']]) {
    if (!fs.existsSync(file)) throw new Error(`${file} is missing: install the Debian package "${pkg}" (tools/deps/page.apt)`);
  }
  let webdriver;
  try {
    webdriver = require('selenium-webdriver');
  } catch (e) {
    throw new Error('selenium-webdriver is not installed: run `npm ci` in tests/page (' + e.message + ')', { cause: e });
  }
  const x = await startXvfb();
  const port = await freePort();
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'tavi-webkit-'));
  const env = Object.assign({}, process.env, {
    DISPLAY: x.display, HOME: home, XDG_CACHE_HOME: path.join(home, 'cache'),
    XDG_DATA_HOME: path.join(home, 'data'), XDG_CONFIG_HOME: path.join(home, 'config'),
    GDK_SCALE: '1', GDK_DPI_SCALE: '1', NO_AT_BRIDGE: '1'
  });
  delete env.WAYLAND_DISPLAY;
  const driverProc = spawn(WEBKIT_DRIVER, [`--port=${port}`], { env, stdio: 'ignore' });
  let driver;
  try {
    await waitUntil(() => new Promise((resolve) => {
      const c = net.connect(port, '127.0.0.1', () => { c.end(); resolve(true); });
      c.on('error', () => resolve(false));
    }), 20, 'WebKitWebDriver to listen');
    driver = await new webdriver.Builder()
      .usingServer(`http://127.0.0.1:${port}`)
      .withCapabilities({
        browserName: 'MiniBrowser',
        'webkitgtk:browserOptions': { binary: MINIBROWSER, args: ['--automation'] }
      })
      .build();
  } catch (e) {
    driverProc.kill();
    x.stop();
    throw e;
  }
  const { By, Origin } = webdriver;
  // The script runs as a function body; `arguments[0]` is the source of the
  // scenario's function and `arguments[1]` its argument.
  const run = (fn, arg) => driver.executeScript(
    'return (' + fn.toString() + ')(arguments[0]);', arg === undefined ? null : arg);
  const session = {
    name: 'webkit',
    driver,
    goto: (url) => driver.get(url),
    evaluate: run,
    waitFor: (fn, arg, what) => waitUntil(() => run(fn, arg), 20, what || String(fn)),
    click: async (selector) => {
      const el = await driver.findElement(By.css(selector));
      await driver.executeScript('arguments[0].scrollIntoView({block: "center", inline: "center"})', el);
      await el.click();
    },
    type: async (selector, text) => {
      const el = await driver.findElement(By.css(selector));
      await el.click();
      await el.clear();
      await el.sendKeys(text);
    },
    clickAt: (x0, y0) => driver.actions({ async: true })
      .move({ x: Math.round(x0), y: Math.round(y0), origin: Origin.VIEWPORT }).click().perform(),
    // The window holds the browser's own bar too: size it so that the page
    // gets exactly width × height.
    setViewport: async (width, height) => {
      const win = driver.manage().window();
      await win.setRect({ x: 0, y: 0, width, height });
      for (let i = 0; i < 3; i++) {
        const [w, h] = await run(() => [innerWidth, innerHeight]);
        if (w === width && h === height) return;
        const r = await win.getRect();
        await win.setRect({ x: 0, y: 0, width: r.width + width - w, height: r.height + height - h });
        await sleep(100);
      }
      const [w, h] = await run(() => [innerWidth, innerHeight]);
      if (w !== width || h !== height) throw new Error(`the WebKit view is ${w} × ${h}, not ${width} × ${height}`);
    },
    screenshot: async (file) => fs.writeFileSync(file, Buffer.from(await driver.takeScreenshot(), 'base64')),
    close: async () => {
      try { await driver.quit(); } finally {
        driverProc.kill();
        x.stop();
        // The browser's helpers may still be writing their caches.
        try { fs.rmSync(home, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 }); } catch (e) { /* left in tmp */ }
      }
    }
  };
  return session;
}

module.exports = { chromium, webkit, waitUntil, sleep };
