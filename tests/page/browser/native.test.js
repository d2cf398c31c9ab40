'use strict';
// The settings page in headless Chromium against the program itself
// (tavi_page_host: the command and RPC handlers on the in-memory desktop,
// in a temporary settings folder), not the JavaScript stand-in. What is
// checked is what the user and the files see: the form, the page's
// messages, and the bytes the program writes.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const server = require('../support/server');
const { launch } = require('../support/browser');
const { startHost, loadContract } = require('../support/native-host');

const contract = loadContract();

// The page's server and one Chromium, shared by the tests here.
const shared = Promise.all([server.start(), launch()]);
test.after(async () => {
  const [srv, browser] = await shared;
  await browser.close();
  await srv.close();
});

// The settings file as the program lays it out: two-space indentation,
// members in the file's order, the enabled map's keys sorted.
function settingsText(config) {
  const ordered = {};
  for (const k of contract.config.fields) ordered[k] = config[k];
  ordered.enabled = Object.fromEntries(Object.keys(config.enabled).sort().map((k) => [k, config.enabled[k]]));
  return JSON.stringify(ordered, null, 2);
}

function config(changes) {
  return Object.assign(JSON.parse(JSON.stringify(contract.config.defaults)), changes);
}

const ENGLISH = () => ({ 'settings.json': settingsText(config({ language: 'en' })) });

// A host started with `files` in its settings folder, and the page wired to it.
async function open(files = ENGLISH()) {
  const host = await startHost();
  for (const [name, text] of Object.entries(files)) await host.write(name, text);
  await host.start();
  const [srv, browser] = await shared;
  const page = await browser.context.newPage();
  const problems = [];
  page.on('pageerror', (e) => problems.push('page error: ' + e.message));
  await host.wire(page);
  await page.goto(srv.url + 'index.html');
  await page.waitForFunction(() => document.getElementById('minInput') !== null);
  page.problems = problems;
  return { host, page, close: async () => { await page.close(); await host.close(); } };
}

// An RPC call posted as the page's bridge posts it; the program's answer as
// the page receives it.
async function rpc(host, page, id, resource, payload) {
  const from = host.scripts.length;
  await page.evaluate((body) => window.webkit.messageHandlers.tavi.postMessage(body),
    JSON.stringify({ command: 'appleRPC', rpcId: id, resource, payload }));
  await host.settled();
  const prefix = `window.TaviRPC&&window.TaviRPC.resolve(${id},`;
  const answers = host.scripts.slice(from).filter((s) => s.startsWith(prefix));
  assert.equal(answers.length, 1, `one answer to ${resource} ${JSON.stringify(payload)}`);
  return JSON.parse(answers[0].slice(prefix.length, -1));
}

test('the stored settings show in the form, and Save writes them to the file', async () => {
  const stored = config({ language: 'en', size: 64, volume: 85, min: 42, max: 99, follow: 3 });
  stored.enabled.yarn = false;
  const { host, page, close } = await open({ 'settings.json': settingsText(stored) });
  await page.waitForFunction(() => document.getElementById('minInput').value === '42');
  assert.equal(await page.inputValue('#maxInput'), '99');
  assert.equal(await page.inputValue('#followInput'), '3');
  assert.equal(await page.getByRole('radio', { name: 'Large' }).isChecked(), true);
  assert.equal(await page.getByRole('radio', { name: 'Loud' }).isChecked(), true);
  assert.equal(await page.isChecked('#act-yarn'), false);
  assert.equal(await page.isChecked('#act-roam'), true);

  await page.fill('#minInput', '15');
  await page.fill('#maxInput', '30');
  await page.getByRole('radio', { name: 'Small' }).check();
  await page.click('#act-yarn');
  await page.click('#saveBtn');
  await page.waitForFunction(() => /Saved/.test(document.getElementById('saveStatus').textContent));
  await host.settled();
  const saved = config({ language: 'en', size: 32, volume: 85, min: 15, max: 30, follow: 3 });
  assert.equal(host.settingsFile(), settingsText(saved));
  const state = await host.state();
  assert.deepEqual(state.config, saved);
  assert.equal(state.running, true, 'a save sets the cat going');
  assert.deepEqual(page.problems, []);
  await close();
});

test('values the program would refuse are refused: by the page before sending, by the program when it cannot write', async () => {
  const { host, page, close } = await open();
  await page.waitForFunction(() => document.getElementById('minInput').value === '10');
  const ranges = contract.config.ranges;
  const rows = [
    { min: String(ranges.min.low - 1), max: '25', field: 'min' },
    { min: String(ranges.min.high + 1), max: '400', field: 'min' },
    { min: '10', max: String(ranges.max.high + 1), field: 'max' },
    { min: '50', max: '49', field: 'max' }
  ];
  for (const r of rows) {
    await page.fill('#minInput', r.min);
    await page.fill('#maxInput', r.max);
    await page.click('#saveBtn');
    assert.ok(await page.locator(`#${r.field}Error`).isVisible(), `${r.min}..${r.max}`);
    assert.match(await page.textContent('#saveStatus'), /fix the highlighted/);
  }
  await host.settled();
  assert.equal(host.messages('save').length, 0, 'nothing was sent');
  assert.equal(host.settingsFile(), settingsText(config({ language: 'en' })), 'nothing was written');

  // A save the program cannot write (a folder stands where the file goes)
  // is reported in the page, and the edits stay.
  fs.rmSync(host.settingsPath);
  fs.mkdirSync(path.join(host.settingsPath, 'blocked'), { recursive: true });
  await page.fill('#minInput', '12');
  await page.fill('#maxInput', '30');
  await page.click('#saveBtn');
  await page.waitForFunction(() => /couldn’t be saved/.test(document.getElementById('saveStatus').textContent));
  assert.equal(await page.inputValue('#minInput'), '12');
  assert.equal((await host.state()).config.min, 10, 'the configuration in force is unchanged');
  await close();
});

test('the RPC settings model round-trips through the program, and refuses what it cannot store', async () => {
  const stored = config({ language: 'en', sound: false, mischief: 'calm', volume: 25 });
  const { host, page, close } = await open({ 'settings.json': settingsText(stored) });
  const first = await rpc(host, page, 11, 'app', { action: 'config' });
  assert.equal(first.ok, true);
  const settings = first.settings;
  assert.deepEqual(Object.keys(settings),
    ['language', 'sound', 'volume', 'size_dip', 'mischief', 'min_delay_seconds', 'max_delay_seconds', 'grab_seconds', 'activities']);
  assert.equal(settings.mischief, 0);
  assert.equal(settings.volume, 30);

  // What the model reads it writes back unchanged, byte for byte.
  const before = host.settingsFile();
  const same = await rpc(host, page, 12, 'app', { action: 'save', settings });
  assert.deepEqual(same.settings, settings);
  assert.equal(host.settingsFile(), before);

  // A change comes back in the model's levels and lands in the file in the
  // settings' own.
  const loud = await rpc(host, page, 13, 'app', { action: 'save', settings: Object.assign({}, settings, { volume: 100, size_dip: 64 }) });
  assert.equal(loud.ok, true);
  assert.equal(host.settingsFile(), settingsText(Object.assign({}, stored, { volume: 85, size: 64 })));
  assert.equal(loud.settings.volume, 100);

  // An invalid value is refused and nothing changes.
  const bad = await rpc(host, page, 14, 'app', { action: 'save', settings: Object.assign({}, settings, { min_delay_seconds: 1 }) });
  assert.deepEqual(bad, { ok: false });
  assert.equal(host.settingsFile(), settingsText(Object.assign({}, stored, { volume: 85, size: 64 })));
  await close();
});

test('a studio save from the page reaches the disk, and the program reads the same work back', async () => {
  const { host, page, close } = await open();
  await page.click('#tab-studio');
  await page.waitForFunction(() => !/Preparing|آماده کردن/.test(document.getElementById('saveStatus').textContent));
  await page.click('#frames button[data-index="0"]');
  await page.click('#palette [data-color="#e04848"]');
  const box = await page.locator('#editor').boundingBox();
  await page.mouse.click(box.x + 10.5 * box.width / 96, box.y + 20.5 * box.height / 96);
  await page.click('#studioSaveBtn');
  await page.waitForFunction(() => /Studio saved/.test(document.getElementById('saveStatus').textContent));
  await host.settled();
  const sent = host.messages('studio');
  assert.equal(sent.length, 1);
  assert.ok(host.scripts.includes('window.pixelSaved&&window.pixelSaved(true)'));

  // The program reads back what it stored: the same sprites.
  const stored = await rpc(host, page, 21, 'studio', null);
  assert.deepEqual(stored.sprites, sent[0].payload.sprites);
  assert.equal(stored.preferences.breed, sent[0].payload.preferences.breed);
  const files = fs.readdirSync(host.configDir, { recursive: true });
  assert.ok(files.some((f) => /\.png$/.test(f)), 'sprites on disk: ' + files.join(' '));
  assert.deepEqual(page.problems, []);
  await close();
});
