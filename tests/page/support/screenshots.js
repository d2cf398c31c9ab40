'use strict';
// Takes screenshots of the page in both languages (settings, studio and home
// tabs) into a folder (default /tmp/tavi-shots), for looking at the design.
// Usage: node support/screenshots.js [folder]
const fs = require('fs');
const path = require('path');
const server = require('./server');
const { launch } = require('./browser');
const { installNative, withContract } = require('./native-stub');

async function main() {
  const out = process.argv[2] || '/tmp/tavi-shots';
  fs.mkdirSync(out, { recursive: true });
  const srv = await server.start();
  const browser = await launch();
  try {
    for (const lang of ['fa', 'en']) {
      const page = await browser.context.newPage();
      await page.addInitScript(installNative, withContract({
        active: true,
        config: { language: lang },
        broadcast: lang === 'en' ? {
          id: '0b7f3c1e-8a41-4c55-9d2e-3f6a7b8c9d01', revision: 3, title: 'New cat photos are here',
          text: 'Twenty fresh photos from our readers. Let your cat bring you one!', platforms: ['mac'],
          repeatLimit: 3, intervalSeconds: 3600, expiresAt: null, lifetimeMs: 18000
        } : null
      }));
      await page.goto(srv.url + 'index.html');
      await page.waitForTimeout(900);
      await page.screenshot({ path: path.join(out, `settings-${lang}.png`) });
      await page.screenshot({ path: path.join(out, `settings-${lang}-full.png`), fullPage: false });
      await page.click('#tab-studio');
      await page.waitForTimeout(500);
      await page.screenshot({ path: path.join(out, `studio-${lang}.png`) });
      await page.click('#tab-home');
      await page.waitForTimeout(300);
      await page.screenshot({ path: path.join(out, `home-${lang}.png`) });
      await page.evaluate(() => { document.querySelector('.panels').scrollTop = 10000; });
      await page.waitForTimeout(200);
      await page.screenshot({ path: path.join(out, `home-${lang}-bottom.png`) });
      await page.click('#tab-settings');
      await page.evaluate(() => { document.querySelector('.panels').scrollTop = 10000; });
      await page.waitForTimeout(200);
      await page.screenshot({ path: path.join(out, `settings-${lang}-bottom.png`) });
      await page.close();
    }
  } finally {
    await browser.close();
    await srv.close();
  }
  console.log('screenshots in ' + out);
}

main().catch((e) => { console.error(e); process.exit(1); });
