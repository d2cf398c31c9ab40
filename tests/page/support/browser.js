'use strict';
// Starts Debian's Chromium through playwright-core (no browser download),
// headless, with a fresh profile. A missing Chromium is an error, never a skip.
const fs = require('fs');
const os = require('os');
const path = require('path');

let chromium;
try {
  ({ chromium } = require('playwright-core'));
} catch (e) {
  throw new Error('playwright-core is not installed: run `npm ci` in tests/page (' + e.message + ')', { cause: e });
}

const CHROMIUM = '/usr/bin/chromium';

async function launch() {
  if (!fs.existsSync(CHROMIUM)) {
    throw new Error(`${CHROMIUM} is missing: install the Debian package "chromium" (listed in tools/deps/page.apt)`);
  }
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'tavi-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args: [
      '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'
    ],
    viewport: { width: 1100, height: 820 },
    deviceScaleFactor: 1
  });
  return {
    context,
    close: async () => {
      await context.close();
      fs.rmSync(profile, { recursive: true, force: true });
    }
  };
}

module.exports = { launch };
