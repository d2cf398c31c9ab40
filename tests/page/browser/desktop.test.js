'use strict';
// "On this computer" in headless Chromium against the native stand-in: the
// switches show what the native side says is true and change it at once,
// outside the settings form, in both languages.
const test = require('node:test');
const assert = require('node:assert/strict');

const server = require('../support/server');
const { launch } = require('../support/browser');
const { installNative, withContract, messages } = require('../support/native-stub');

let srv, browser;

test.before(async () => {
  srv = await server.start();
  browser = await launch();
});

test.after(async () => {
  if (browser) await browser.close();
  if (srv) await srv.close();
});

async function openPage(native) {
  const page = await browser.context.newPage();
  const problems = [];
  page.on('pageerror', (e) => problems.push(e.message));
  await page.addInitScript(installNative, withContract(native));
  await page.goto(srv.url + 'index.html');
  await page.waitForFunction(() => !document.getElementById('desktopCard').hidden);
  page.problems = problems;
  return page;
}

const rpcs = async (page) => (await messages(page, 'appleRPC', { desktop: true })).filter((m) => m.resource === 'desktop');

test('the switches show the truth and change it at once, without the Save button', async () => {
  const page = await openPage({ config: { language: 'en' } });
  try {
    assert.equal(await page.textContent('#l-autostart'), 'Start TaVi when I log in');
    assert.equal(await page.isChecked('#autostart'), false);
    assert.equal(await page.isChecked('#openAtStart'), true);
    assert.deepEqual((await rpcs(page))[0].payload, null, 'the page reads first');

    await page.click('#autostart');
    await page.waitForFunction(() => window.__native.autostart === true);
    assert.equal(await page.isChecked('#autostart'), true);
    assert.deepEqual((await rpcs(page)).pop().payload, { autostart: true });

    // The entry removed by hand: opening the settings (a paused state push) reads it again.
    await page.evaluate(() => { window.__native.autostart = false; });
    await page.waitForTimeout(1100);
    await page.evaluate(() => window.__native.pushState({ active: false }));
    await page.waitForFunction(() => !document.getElementById('autostart').checked);

    await page.click('#openAtStart');
    await page.waitForFunction(() => window.__native.desktopPrefs.openSettingsAtStart === false);
    assert.deepEqual((await rpcs(page)).pop().payload, { prefs: { openSettingsAtStart: false } });
    assert.equal((await messages(page, 'save')).length, 0, 'nothing goes through the settings form');
    assert.equal(await page.textContent('#saveStatus'), 'No unsaved changes.');
    assert.deepEqual(page.problems, []);
  } finally {
    await page.close();
  }
});

test('a desktop without autostart entries hides that switch; Persian labels', async () => {
  const page = await openPage({ config: { language: 'fa' } });
  try {
    await page.evaluate(() => { window.__native.autostart = null; });
    await page.waitForTimeout(1100);
    await page.evaluate(() => window.__native.pushState({ active: false }));
    await page.waitForFunction(() => document.getElementById('autostartRow').hidden);
    assert.equal(await page.textContent('#l-openAtStart'), 'هنگام اجرای TaVi تنظیمات را باز کن');
    assert.deepEqual(page.problems, []);
  } finally {
    await page.close();
  }
});

test('a program path no entry can start: the switch stays off and the page says why, in both languages', async () => {
  const said = {
    en: 'TaVi cannot start at login from the folder it is in',
    fa: 'TaVi از پوشه‌ای که در آن است هنگام ورود اجرا نمی‌شود',
  };
  for (const language of ['en', 'fa']) {
    const page = await openPage({ config: { language } });
    try {
      await page.evaluate(() => { window.__native.autostartRefused = true; });
      await page.click('#autostart');
      await page.waitForFunction(() => !document.getElementById('desktopError').hidden);
      assert.equal(await page.isChecked('#autostart'), false, language);
      assert.ok((await page.textContent('#desktopError')).startsWith(said[language]), language);
      // Another change that works clears the reason.
      await page.click('#openAtStart');
      await page.waitForFunction(() => document.getElementById('desktopError').hidden);
      assert.deepEqual(page.problems, []);
    } finally {
      await page.close();
    }
  }
});
