'use strict';
// The settings page in headless Chromium, served from a loopback server (and
// once from a file URL), talking to a stand-in for the native side that
// records every message and answers like the application.
const test = require('node:test');
const assert = require('node:assert/strict');
const zlib = require('node:zlib');
const fs = require('node:fs');
const path = require('node:path');

const server = require('../support/server');
const { launch } = require('../support/browser');
const { installNative, withContract, messages } = require('../support/native-stub');
const { unfilter } = require('../support/png-reference');

// The activities in the program's order (page/js/contract.js).
const KEYS = require('../support/native-host').loadContract().activities;
const REQUIRED = ['breed', 'eyes', 'collar', 'bowlSoft', 'bowlBright', 'tree', 'litter'];

let srv, browser;

test.before(async () => {
  srv = await server.start();
  browser = await launch();
});

test.after(async () => {
  if (browser) await browser.close();
  if (srv) await srv.close();
});

// Opens the page with the native stand-in (unless native is false) and
// collects script errors and policy violations.
async function openPage(opts = {}) {
  const page = await browser.context.newPage();
  const problems = [];
  page.on('pageerror', (e) => problems.push('page error: ' + e.message));
  page.on('console', (m) => {
    // Pictures that the bundle does not have yet answer 404; that is not a page fault.
    if (/Failed to load resource/.test(m.text())) return;
    if (m.type() === 'error' || /Content Security Policy/i.test(m.text())) problems.push('console: ' + m.text());
  });
  if (opts.native !== false) await page.addInitScript(installNative, withContract(opts.native));
  await page.goto(opts.url || srv.url + 'index.html');
  if (opts.native !== false) {
    await page.waitForFunction(() => window.__native.sent.includes('{"command":"ready"}'));
  }
  // The studio is ready once it has frames and has left its loading state.
  await page.waitForFunction(() => !/Preparing|آماده کردن/.test(document.getElementById('saveStatus').textContent) ||
    document.getElementById('tab-settings').getAttribute('aria-selected') === 'true');
  page.problems = problems;
  return page;
}

async function studioReady(page) {
  await page.click('#tab-studio');
  await page.waitForFunction(() => !/Preparing|آماده کردن/.test(document.getElementById('saveStatus').textContent));
}

async function paintPixel(page, x, y) {
  const box = await page.locator('#editor').boundingBox();
  await page.mouse.click(box.x + (x + 0.5) * box.width / 96, box.y + (y + 0.5) * box.height / 96);
}

// Reads a sprite the way a careful native side would, then inflates it with
// node's zlib: bare base64, PNG signature, IHDR 96 × 96, chunk CRCs.
function decodeSprite(text) {
  assert.equal(typeof text, 'string');
  assert.match(text, /^[A-Za-z0-9+/]+={0,2}$/, 'bare base64 without a data: prefix');
  const buf = Buffer.from(text, 'base64');
  assert.ok(buf.length <= 100000);
  assert.deepEqual([...buf.subarray(0, 8)], [137, 80, 78, 71, 13, 10, 26, 10]);
  assert.equal(buf.toString('latin1', 12, 16), 'IHDR');
  assert.equal(buf.readUInt32BE(16), 96);
  assert.equal(buf.readUInt32BE(20), 96);
  let pos = 8;
  const idat = [];
  let ihdr;
  while (pos < buf.length) {
    const len = buf.readUInt32BE(pos);
    const type = buf.toString('latin1', pos + 4, pos + 8);
    assert.equal(buf.readUInt32BE(pos + 8 + len), zlib.crc32(buf.subarray(pos + 4, pos + 8 + len)), 'CRC of ' + type);
    if (type === 'IHDR') ihdr = buf.subarray(pos + 8, pos + 8 + len);
    if (type === 'IDAT') idat.push(buf.subarray(pos + 8, pos + 8 + len));
    pos += 12 + len;
  }
  assert.equal(ihdr[8], 8, 'bit depth');
  assert.equal(ihdr[9], 6, 'RGBA');
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = 96 * 4;
  const px = unfilter(raw, stride, 96, 4);
  return { pixel: (x, y) => [...px.subarray((y * 96 + x) * 4, (y * 96 + x) * 4 + 4)] };
}

function checkStudioPayload(payload) {
  assert.ok(payload && typeof payload === 'object');
  assert.ok(Array.isArray(payload.sprites));
  assert.equal(payload.sprites.length, 20);
  for (const k of REQUIRED) {
    const v = payload.preferences[k];
    assert.ok(typeof v === 'number' && Number.isInteger(v) && v >= 0 && v <= 19, `${k} = ${v}`);
  }
  return payload.sprites.map(decodeSprite);
}

// ------------------------------------------------------------ settings

test('state pushes fill a clean form; saving sends one complete, valid Config as a JSON string', async () => {
  const page = await openPage();
  assert.equal(await page.evaluate(() => window.__native.globalsAtReady), true, 'globals exist before "ready"');
  await page.waitForFunction(() => document.getElementById('minInput').value === '10');

  // A push fills the form while nothing is edited; an edit in progress wins.
  await page.evaluate(() => window.__native.pushState({ config: Object.assign({}, window.__native.state.config, { min: 30, max: 90 }) }));
  await page.waitForFunction(() => document.getElementById('minInput').value === '30');
  await page.fill('#maxInput', '95');
  await page.evaluate(() => window.__native.pushState({ config: Object.assign({}, window.__native.state.config, { min: 12, max: 40 }) }));
  await page.waitForTimeout(100);
  assert.equal(await page.inputValue('#minInput'), '30');
  assert.equal(await page.inputValue('#maxInput'), '95');

  await page.getByRole('radio', { name: 'Large' }).check();
  await page.getByRole('radio', { name: 'Loud' }).check();
  await page.getByRole('radio', { name: /Mischievous/ }).check();
  await page.fill('#minInput', '5');
  await page.fill('#maxInput', '40');
  await page.locator('#followInput').fill('3');
  await page.click('#act-roam');
  await page.click('#saveBtn');
  await page.waitForFunction(() => /Saved/.test(document.getElementById('saveStatus').textContent));

  const raw = (await page.evaluate(() => window.__native.sent)).filter((s) => s.includes('"save"'));
  assert.equal(raw.length, 1);
  assert.equal(typeof raw[0], 'string');
  assert.equal(await page.evaluate(() => window.__native.nonStrings), 0, 'every message is a string');
  const { config } = JSON.parse(raw[0]);
  // In the settings file's order of fields, as the program writes them.
  assert.deepEqual(Object.keys(config), require('../support/native-host').loadContract().config.fields);
  const enabled = Object.fromEntries(KEYS.map((k) => [k, k !== 'roam']));
  assert.deepEqual(config, {
    language: 'en', sound: true, volume: 85, size: 64, mischief: 'extra', min: 5, max: 40, follow: 3, enabled
  });
  assert.deepEqual(page.problems, []);
  await page.close();
});

// Hides or shows the page as a hidden settings window does.
async function setHidden(page, hidden) {
  await page.evaluate((h) => {
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => h });
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (h ? 'hidden' : 'visible') });
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
}

test('a hidden page draws nothing and runs no timers; shown, it catches up', async () => {
  const page = await openPage();
  await page.waitForFunction(() => document.getElementById('minInput').value === '10');
  await page.click('#tab-studio');
  await setHidden(page, true);
  // Timers started from here on are counted: a hidden page starts none.
  await page.evaluate(() => {
    window.__timers = 0;
    const si = window.setInterval;
    window.setInterval = function () { window.__timers++; return si.apply(window, arguments); };
  });
  await page.evaluate(() => window.__native.pushState({ active: true, mode: 'roam',
    config: Object.assign({}, window.__native.state.config, { min: 30, max: 90 }) }));
  await page.waitForTimeout(200);
  assert.equal(await page.inputValue('#minInput'), '10', 'nothing drawn while hidden');
  assert.equal(await page.evaluate(() => window.__timers), 0);

  await setHidden(page, false);
  await page.waitForFunction(() => document.getElementById('minInput').value === '30');
  assert.ok(await page.evaluate(() => window.__timers) >= 1, 'the polling and the studio preview start again');
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('the page reports unsaved edits and its tab, and opens on the tab in its address', async () => {
  const page = await openPage();
  await page.waitForFunction(() => document.getElementById('minInput').value === '10');
  const states = async () => (await messages(page, 'pageState')).map((m) => [m.unsaved, m.tab]);
  await page.fill('#maxInput', '95');
  await page.waitForFunction(() => window.__native.sent.some((b) => b.includes('"pageState"') && b.includes('true')));
  await page.click('#discardBtn');
  await page.click('#tab-studio');
  await page.waitForFunction(() => window.__native.sent.some((b) => b.includes('"tab":"studio"')));
  const seen = await states();
  // (While the studio still loads the page counts as busy: never released then.)
  assert.ok(seen.some(([u, t]) => u === false && t === 'settings'), JSON.stringify(seen));
  assert.ok(seen.some(([u, t]) => u === true && t === 'settings'), JSON.stringify(seen));
  assert.deepEqual(seen[seen.length - 1], [false, 'studio']);
  await page.close();

  const again = await openPage({ url: srv.url + 'index.html#tab=studio' });
  assert.equal(await again.getAttribute('#tab-studio', 'aria-selected'), 'true');
  await again.close();
  const odd = await openPage({ url: srv.url + 'index.html#tab=nowhere' });
  assert.equal(await odd.getAttribute('#tab-settings', 'aria-selected'), 'true');
  await odd.close();
});

test('out-of-range timing is refused before saving, with the reason next to the field', async () => {
  const page = await openPage();
  await page.waitForFunction(() => document.getElementById('minInput').value === '10');
  const rows = [
    { min: '2', max: '25', field: 'min', text: /from 3 to 300/ },
    { min: '301', max: '400', field: 'min', text: /from 3 to 300/ },
    { min: 'ten', max: '25', field: 'min', text: /from 3 to 300/ },
    { min: '10', max: '601', field: 'max', text: /from 10 to 600/ },
    { min: '50', max: '49', field: 'max', text: /from 50 to 600/ },
    { min: '10', max: '', field: 'max', text: /from 10 to 600/ }
  ];
  for (const r of rows) {
    await page.fill('#minInput', r.min);
    await page.fill('#maxInput', r.max);
    await page.click('#saveBtn');
    const err = page.locator(`#${r.field}Error`);
    assert.ok(await err.isVisible(), `${r.min}..${r.max}: message shown`);
    assert.match(await err.textContent(), r.text);
    assert.equal(await page.getAttribute(`#${r.field}Input`, 'aria-invalid'), 'true');
    assert.match(await page.textContent('#saveStatus'), /fix the highlighted/);
  }
  assert.equal((await messages(page, 'save')).length, 0, 'nothing was sent');
  // Persian digits are accepted and the fixed form saves.
  await page.fill('#minInput', '۵');
  await page.fill('#maxInput', '۴۵');
  await page.click('#saveBtn');
  await page.waitForFunction(() => /Saved/.test(document.getElementById('saveStatus').textContent));
  const saves = await messages(page, 'save');
  assert.equal(saves.length, 1);
  assert.equal(saves[0].config.min, 5);
  assert.equal(saves[0].config.max, 45);
  assert.equal(await page.locator('#minError').isVisible(), false);
  await page.close();
});

test('a failed save says so and keeps the edits; discard puts the saved values back', async () => {
  const page = await openPage();
  await page.waitForFunction(() => document.getElementById('minInput').value === '10');
  await page.evaluate(() => { window.__native.failSave = true; });
  await page.click('#sound');
  await page.fill('#minInput', '15');
  await page.click('#saveBtn');
  await page.waitForFunction(() => /couldn’t be saved/.test(document.getElementById('saveStatus').textContent));
  assert.equal(await page.isChecked('#sound'), false);
  assert.equal(await page.inputValue('#minInput'), '15');
  await page.click('#discardBtn');
  assert.equal(await page.isChecked('#sound'), true);
  assert.equal(await page.inputValue('#minInput'), '10');
  assert.deepEqual((await messages(page)).slice(-1), [{ command: 'discard' }]);
  await page.close();
});

test('every activity has a switch and a try button; "try" sends its key', async () => {
  const page = await openPage();
  const keys = await page.$$eval('#activityList li', (lis) => lis.map((li) => li.dataset.key));
  assert.deepEqual(keys, KEYS);
  await page.click('li[data-key="yarn"] .btn-try');
  await page.click('li[data-key="sleep"] .btn-try');
  assert.deepEqual(await messages(page, 'try'), [{ command: 'try', key: 'yarn' }, { command: 'try', key: 'sleep' }]);
  await page.waitForFunction(() => /Nap/.test(document.getElementById('statusMode').textContent));
  assert.equal(await page.textContent('#statusState'), 'Awake');
  // The header buttons send their commands.
  for (const [id, command] of [['#toggleBtn', 'toggle'], ['#closeMediaBtn', 'closeMedia'], ['#supportBtn', 'support'],
    ['#accountBtn', 'account'], ['#quitBtn', 'quit']]) {
    await page.click(id);
    assert.deepEqual((await messages(page)).slice(-1), [{ command }], command);
  }
  await page.close();
});

test('switching the language flips the direction and leaves no English behind', async () => {
  const page = await openPage();
  assert.equal(await page.getAttribute('html', 'dir'), 'ltr');
  await page.locator('label.seg', { hasText: 'فارسی' }).click();
  assert.equal(await page.getAttribute('html', 'dir'), 'rtl');
  assert.equal(await page.getAttribute('html', 'lang'), 'fa');
  // Latin words allowed in Persian: the product name, key names and the
  // name of the English language option.
  const allowed = new Set(['TaVi', 'F2', 'PNG', 'B', 'E', 'G', 'I', 'Ctrl', 'Z', 'Y', 'English']);
  for (const tab of ['#tab-settings', '#tab-studio', '#tab-home']) {
    await page.click(tab);
    const words = await page.evaluate(() => {
      const texts = [document.body.innerText];
      document.querySelectorAll('[aria-label], [title], [placeholder]').forEach((el) => {
        if (el.closest('[hidden]')) return;
        for (const a of ['aria-label', 'title', 'placeholder']) {
          const v = el.getAttribute(a);
          if (v && !/^#[0-9a-f]{6}$/i.test(v)) texts.push(v);
        }
      });
      return texts.join(' ').match(/[A-Za-z][A-Za-z0-9]*/g) || [];
    });
    const leftovers = words.filter((w) => !allowed.has(w));
    assert.deepEqual(leftovers, [], `Latin text on ${tab}`);
    assert.equal(/[0-9]/.test(await page.evaluate(() => document.querySelector('.panel:not([hidden])').innerText.replace(/F2/g, ''))), false,
      `numbers are written in Persian digits on ${tab}`);
  }
  await page.click('#tab-settings');
  await page.locator('label.seg', { hasText: 'English' }).click();
  assert.equal(await page.getAttribute('html', 'dir'), 'ltr');
  assert.equal((await page.textContent('#tab-settings')).trim(), 'Settings');
  await page.close();
});

// ------------------------------------------------------------ studio

test('drawing a pixel and saving sends 20 bare base64 PNGs of 96 × 96 with that pixel', async () => {
  const page = await openPage();
  await studioReady(page);
  await page.click('#frames button[data-index="0"]');
  await page.click('#palette [data-color="#e04848"]');
  await paintPixel(page, 10, 20);
  assert.match(await page.textContent('#saveStatus'), /unsaved/);
  // The keyboard draws too: arrows move the cursor, space paints.
  await page.focus('#editor');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Space');
  await page.click('#studioSaveBtn');
  await page.waitForFunction(() => /Studio saved/.test(document.getElementById('saveStatus').textContent));
  const sent = await messages(page, 'studio');
  assert.equal(sent.length, 1);
  const sprites = checkStudioPayload(sent[0].payload);
  assert.deepEqual(sprites[0].pixel(10, 20), [224, 72, 72, 255]);
  assert.deepEqual(sprites[0].pixel(10, 22), [224, 72, 72, 255]);
  for (const k of ['showBowl', 'showTree', 'showLitter', 'focus', 'water', 'breaks']) {
    assert.equal(typeof sent[0].payload.preferences[k], 'boolean', k);
  }
  // Undo takes both pixels away again; a failed save is reported and keeps the work.
  await page.click('#undoBtn');
  await page.click('#undoBtn');
  await page.evaluate(() => { window.__native.failStudio = true; });
  await page.click('#studioSaveBtn');
  await page.waitForFunction(() => /couldn’t be saved/.test(document.getElementById('saveStatus').textContent));
  const again = await messages(page, 'studio');
  assert.equal(again.length, 2);
  const undone = checkStudioPayload(again[1].payload)[0];
  assert.notDeepEqual(undone.pixel(10, 20), [224, 72, 72, 255]);
  assert.notDeepEqual(undone.pixel(10, 22), [224, 72, 72, 255]);
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('stored studio work comes back through pixelReceive, and the 21st frame is kept', async () => {
  const page = await openPage();
  await studioReady(page);
  await page.click('#extraFrame');
  await page.click('#frames button[data-index="20"]');
  await page.click('#palette [data-color="#1fa36a"]');
  await paintPixel(page, 40, 41);
  await page.click('#tab-home');
  await page.click('#breedList [data-value="7"]');
  await page.click('#studioSaveBtn');
  await page.waitForFunction(() => /Studio saved/.test(document.getElementById('saveStatus').textContent));
  const stored = await page.evaluate(() => window.__native.stored);
  assert.equal(stored.sprites.length, 21);
  assert.deepEqual(decodeSprite(stored.sprites[20]).pixel(40, 41), [31, 163, 106, 255]);
  await page.close();

  // A new page gets the stored work back.
  const next = await openPage({ native: { stored } });
  await studioReady(next);
  await next.click('#studioSaveBtn');
  await next.waitForFunction(() => /Studio saved/.test(document.getElementById('saveStatus').textContent));
  const resent = (await messages(next, 'studio'))[0].payload;
  assert.equal(resent.sprites.length, 21);
  assert.equal(resent.preferences.breed, 7);
  assert.deepEqual(decodeSprite(resent.sprites[20]).pixel(40, 41), [31, 163, 106, 255]);
  await next.close();
});

test('a PNG file is imported into the chosen frame, scaled to 96 × 96; other files are refused', async () => {
  const P = await import('../../../page/js/pixel-core.js');
  const small = new Uint8ClampedArray(48 * 48 * 4);
  small.set([10, 200, 30, 255], (7 * 48 + 5) * 4);
  const page = await openPage();
  await studioReady(page);
  await page.click('#frames button[data-index="6"]');
  await page.setInputFiles('#importPngFile', { name: 'small.png', mimeType: 'image/png', buffer: Buffer.from(P.encodePNG(small, 48, 48)) });
  await page.waitForFunction(() => /resized to 96/.test(document.getElementById('toast').textContent));
  await page.setInputFiles('#importPngFile', { name: 'notes.png', mimeType: 'image/png', buffer: Buffer.from('not a picture') });
  await page.waitForFunction(() => /isn’t a PNG picture/.test(document.getElementById('toast').textContent));
  await page.click('#studioSaveBtn');
  await page.waitForFunction(() => /Studio saved/.test(document.getElementById('saveStatus').textContent));
  const sprite = checkStudioPayload((await messages(page, 'studio'))[0].payload)[6];
  assert.deepEqual(sprite.pixel(10, 14), [10, 200, 30, 255]);
  assert.deepEqual(sprite.pixel(11, 15), [10, 200, 30, 255]);
  assert.deepEqual(sprite.pixel(12, 14), [0, 0, 0, 0]);
  await page.close();
});

test('a studio backup round-trips, and a file that is not a backup is refused', async () => {
  const page = await openPage();
  await studioReady(page);
  await page.click('#frames button[data-index="2"]');
  await page.click('#palette [data-color="#4a9fe0"]');
  await paintPixel(page, 50, 50);
  await page.click('#tab-home');
  await page.click('#breedList [data-value="5"]');
  await page.click('#showTree');
  await page.click('#treeList [data-value="12"]');
  const note = '<b>hi</b> & <img src=x onerror="window.__pwned=1">';
  await page.fill('#noteInput', note);
  await page.click('#addNoteBtn');
  await page.click('#exportBtn');
  const exported = await page.evaluate(() => window.__native.exported);
  assert.equal(exported.length, 1, 'a backup under 65,536 bytes was sent');
  assert.ok(Buffer.byteLength(exported[0]) <= 65536);
  await page.close();

  const next = await openPage({ native: {} });
  await studioReady(next);
  await next.click('#tab-home');
  await next.evaluate(() => { window.__native.importText = 'just a grocery list'; });
  await next.click('#importBtn');
  await next.waitForFunction(() => /isn’t a TaVi studio backup/.test(document.getElementById('backupMessage').textContent));
  await next.evaluate((text) => { window.__native.importText = text; }, exported[0]);
  await next.click('#importBtn');
  await next.waitForFunction(() => /Backup loaded/.test(document.getElementById('backupMessage').textContent));
  assert.equal(await next.textContent('#notesList .note-text'), note, 'the note shows as text');
  assert.equal(await next.locator('#notesList b, #notesList img').count(), 0);
  assert.equal(await next.textContent('#breedName'), 'Calico');
  await next.click('#studioSaveBtn');
  await next.waitForFunction(() => /Studio saved/.test(document.getElementById('saveStatus').textContent));
  const payload = (await messages(next, 'studio'))[0].payload;
  const sprites = checkStudioPayload(payload);
  assert.deepEqual(sprites[2].pixel(50, 50), [74, 159, 224, 255]);
  assert.equal(payload.preferences.breed, 5);
  assert.equal(payload.preferences.tree, 12);
  assert.equal(payload.preferences.showTree, true);
  assert.deepEqual(payload.preferences.notes, [note]);
  assert.equal(await next.evaluate(() => window.__pwned), undefined);
  await next.close();
});

test('reminder minutes outside 5-240 are refused before the studio saves', async () => {
  const page = await openPage();
  await studioReady(page);
  await page.click('#tab-home');
  await page.click('#water');
  await page.fill('#waterMinutes', '4');
  assert.match(await page.textContent('#waterError'), /from 5 to 240/);
  await page.click('#studioSaveBtn');
  assert.equal((await messages(page, 'studio')).length, 0);
  await page.fill('#waterMinutes', '7.5');
  await page.click('#studioSaveBtn');
  await page.waitForFunction(() => /Studio saved/.test(document.getElementById('saveStatus').textContent));
  const prefs = (await messages(page, 'studio'))[0].payload.preferences;
  assert.equal(prefs.water, true);
  assert.equal(prefs.waterMinutes, 7.5);
  await page.close();
});

// ------------------------------------------------------------ broadcasts and RPC

test('a broadcast with markup in it is shown as plain characters', async () => {
  const message = {
    id: '3f2a9c1e-0b4d-4e8f-9a7b-6c5d4e3f2a1b', revision: 2,
    title: '<i>Hello</i> & welcome', text: '<img src=x onerror="window.__pwned=1"><b>bold</b>',
    platforms: ['mac'], repeatLimit: null, intervalSeconds: 600, expiresAt: null, lifetimeMs: 18000
  };
  const page = await openPage({ native: { active: true, broadcast: message } });
  await page.waitForSelector('#broadcast:not([hidden])');
  assert.equal(await page.textContent('#broadcastTitle'), message.title);
  assert.equal(await page.textContent('#broadcastText'), message.text);
  assert.equal(await page.locator('#broadcast img, #broadcast b, #broadcast i').count(), 0);
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
  const rpc = await messages(page, 'appleRPC');
  assert.deepEqual(rpc.map((m) => m.resource), ['broadcast', 'app']);
  assert.deepEqual(rpc[1].payload, { action: 'broadcast_claim', key: message.id });
  for (const m of rpc) assert.ok(Number.isInteger(m.rpcId) && m.rpcId >= 1 && m.rpcId <= 100000000);
  await page.click('#broadcastClose');
  assert.equal(await page.locator('#broadcast').isHidden(), true);
  await page.close();
});

test('RPC calls that never get an answer time out and leave no pending entry', async () => {
  const page = await openPage();
  const result = await page.evaluate(async () => {
    const before = window.TaviRPC.pendingCount();
    let error = null;
    try { await window.TaviPage.bridge.call('updates', null, 150); } catch (e) { error = e.message; }
    const late = window.TaviRPC.resolve(999999999, { ok: true });
    return { before, error, after: window.TaviRPC.pendingCount(), late };
  });
  assert.deepEqual(result, { before: 0, error: 'timed out', after: 0, late: false });
  await page.close();
});

// ------------------------------------------------------------ without TaVi, and from a file URL

test('in a plain browser the page works, says it is not connected, and does not crash', async () => {
  const page = await openPage({ native: false });
  assert.equal(await page.locator('#offlineNotice').isVisible(), true);
  await page.click('#saveBtn');
  assert.match(await page.textContent('#saveStatus'), /isn’t connected/);
  await studioReady(page);
  await paintPixel(page, 5, 5);
  await page.click('#studioSaveBtn');
  assert.match(await page.textContent('#saveStatus'), /isn’t connected/);
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('from a file URL the page runs under its policy and the studio still saves sound PNGs', async () => {
  const dir = server.bundleDir();
  try {
    const page = await openPage({ url: 'file://' + path.join(dir, 'index.html') });
    await page.waitForFunction(() => document.getElementById('minInput').value === '10');
    await studioReady(page);
    // Reading bundled pictures back from a canvas is refused for file pages
    // (checked here, so that the fallback below is really exercised) ...
    const refused = await page.evaluate(() => new Promise((resolve) => {
      const img = new Image();
      img.onload = () => {
        const c = document.createElement('canvas');
        const ctx = c.getContext('2d');
        ctx.drawImage(img, 0, 0);
        try { ctx.getImageData(0, 0, 1, 1); resolve(false); } catch (e) { resolve(e.name); }
      };
      img.onerror = () => resolve('missing');
      img.src = 'assets/cat0.png';
    }));
    assert.equal(refused, 'SecurityError');
    // ... so the studio takes the copy of the sprites that its scripts carry.
    await page.click('#bundledBtn');
    await page.waitForSelector('#toast:not([hidden])');
    assert.match(await page.textContent('#toast'), /All frames replaced/);
    assert.equal(await page.evaluate(() => [0, 4, 19].every((i) =>
      window.TaviPage.pixel.framesEqual(window.TaviPage.studio.frame(i), window.TaviPage.pixel.frameFromBase64(window.TaviPage.sprites[i])))), true);
    await page.click('#frames button[data-index="0"]');
    await paintPixel(page, 3, 4);
    await page.click('#studioSaveBtn');
    await page.waitForFunction(() => /Studio saved/.test(document.getElementById('saveStatus').textContent));
    const sprites = checkStudioPayload((await messages(page, 'studio'))[0].payload);
    assert.equal(sprites[0].pixel(3, 4)[3], 255);
    assert.deepEqual(page.problems, []);
    await page.close();
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

// ------------------------------------------------------------ this desktop

const CAPABILITIES = {
  fullScreen: false,
  monitors: [
    { cat: false, frame: { height: 768, width: 1024, x: 0, y: 0 }, name: 'DUMMY0', primary: true, scale: 1,
      workArea: { height: 768, width: 1024, x: 0, y: 0 } },
    { cat: true, frame: { height: 720, width: 1280, x: 1024, y: 48 }, name: 'DUMMY1', primary: false, scale: 1,
      workArea: { height: 720, width: 1280, x: 1024, y: 48 } }
  ],
  now: { hotkey: 'taken', scale: 2, session: 'xwayland', sound: 'none', soundSink: '', statusItem: 'statusNotifier',
    transparency: 'compositor' },
  start: { hotkey: 'taken', scale: 2, session: 'xwayland', sound: 'unchecked', soundSink: '', statusItem: 'statusNotifier',
    transparency: 'shaped' }
};

async function capabilityLines(page) {
  await page.waitForSelector('#capabilitiesCard:not([hidden]) .capability');
  return page.$$eval('#capabilityList .capability', (items) => items.map((li) => ({
    level: li.className.replace('capability capability-', ''),
    name: li.querySelector('.capability-name').textContent,
    text: li.querySelector('.capability-text').textContent,
    more: Array.from(li.querySelectorAll('.capability-more')).map((m) => m.textContent)
  })));
}

test('the desktop panel says what each finding means, what to do, and what changed since start', async () => {
  const page = await openPage({ native: { capabilities: CAPABILITIES } });
  let lines = await capabilityLines(page);
  assert.deepEqual(lines.map((l) => [l.name, l.level]), [
    ['Transparency', 'ok'], ['Menu in the panel', 'ok'], ['F2 key', 'missing'], ['Sound', 'missing'],
    ['Session', 'warn'], ['Screen scale', 'ok'], ['Monitors', 'ok']]);
  assert.deepEqual(lines[0].more, ['When TaVi started: no compositor.'], 'a compositor started later');
  assert.deepEqual(lines[3].more, [], 'a sound output not checked at start is not a change');
  assert.match(lines[2].text, /Another program holds F2.*Free F2/);
  assert.match(lines[3].text, /PipeWire or PulseAudio/);
  assert.match(lines[4].text, /XWayland.*tavi --settings/);
  assert.match(lines[5].text, /2 screen pixels/);
  assert.deepEqual(lines[6].more, ['DUMMY0 — 1024 × 768 · primary', 'DUMMY1 — 1280 × 720 · the cat lives here']);
  assert.ok((await messages(page, 'appleRPC', { desktop: true })).some((m) => m.resource === 'capabilities'), 'asked through the RPC bridge');

  // Persian, and a fresh answer after "Check again".
  await page.evaluate(() => {
    window.__native.capabilities.now.transparency = 'shaped';
    window.__native.capabilities.now.sound = 'working';
    window.__native.capabilities.now.soundSink = 'pulsesink';
    window.__native.capabilities.fullScreen = true;
  });
  await page.locator('label.seg', { hasText: 'فارسی' }).click();
  await page.click('#capabilitiesRefresh');
  await page.waitForFunction(() => /pulsesink/.test(document.getElementById('capabilityList').textContent));
  lines = await capabilityLines(page);
  assert.equal(lines[0].name, 'شفافیت');
  assert.equal(lines[0].level, 'warn');
  assert.match(lines[0].text, /ترکیب‌گری در کار نیست/);
  assert.equal(lines[3].text, 'صداها از راه pulsesink پخش می‌شوند.');
  assert.match(lines[5].text, /۲/, 'Persian digits');
  assert.ok(lines[6].more.some((m) => /تمام‌صفحه/.test(m)), 'the cat is hiding for a full-screen window');

  // A desktop that does not name its sound output (the Mac).
  await page.evaluate(() => { window.__native.capabilities.now.soundSink = ''; });
  await page.click('#capabilitiesRefresh');
  await page.waitForFunction(() => !/pulsesink/.test(document.getElementById('capabilityList').textContent));
  lines = await capabilityLines(page);
  assert.equal(lines[3].text, 'صداها از خروجی صدای شما پخش می‌شوند.');
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('the full-screen switch shows the stored preference and changes it at once', async () => {
  const page = await openPage();
  await page.waitForSelector('#desktopCard:not([hidden])');
  assert.equal(await page.isChecked('#quietFullScreen'), true, 'on by default');
  await page.click('#quietFullScreen');
  await page.waitForFunction(() => window.__native.desktopPrefs.quietInFullScreen === false);
  assert.equal(await page.isChecked('#quietFullScreen'), false);
  assert.equal(await page.isVisible('#capabilitiesCard'), false, 'no capabilities answer, no panel');
  await page.close();
});
