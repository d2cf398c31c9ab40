'use strict';
// Scenarios that run unchanged in both engines (browser/engines-chromium.test.js
// and webkit/engines-webkit.test.js), through the session interface of
// support/engines.js. Each takes (session, server url, options) and throws
// on a failure. `options.shots`, when set, is a folder for screenshots.
const assert = require('node:assert/strict');
const path = require('node:path');
// The page's PNG code, an ES module: node runs these files with
// --import ./support/page-imports.mjs so that its own imports resolve.
const pixelCore = () => import('../../../page/js/pixel-core.js');
const fixture = require('./sprite-fixture');

const TABS = ['settings', 'studio', 'home'];

function pageURL(url, native) {
  return url + 'index.html?native=' + encodeURIComponent(JSON.stringify(native || {}));
}

// Opens the page with the native stand-in and waits until it is settled.
async function open(s, url, native) {
  await s.goto(pageURL(url, native));
  await s.waitFor(() => !!window.__native && window.__native.sent.indexOf('{"command":"ready"}') >= 0, null, '"ready"');
  await s.waitFor(() => document.getElementById('minInput').value !== '', null, 'the form to fill');
}

async function studioReady(s) {
  await s.click('#tab-studio');
  await s.waitFor(() => !/Preparing|آماده کردن/.test(document.getElementById('saveStatus').textContent) &&
    !!window.TaviPage.studio.frame(4), null, 'the studio to load');
}

// What the layout looks like now: document and window heights, where the
// bars are, how far things are scrolled.
function measure() {
  const d = document.documentElement;
  const box = (sel) => document.querySelector(sel).getBoundingClientRect();
  return {
    docHeight: Math.max(d.scrollHeight, document.body.scrollHeight),
    docWidth: d.scrollWidth,
    innerHeight: innerHeight,
    innerWidth: innerWidth,
    scrollY: window.scrollY,
    topbarTop: box('.topbar').top,
    tabsTop: box('.tabbar').top,
    savebarBottom: box('.savebar').bottom,
    panelScroll: document.getElementById('panels').scrollTop,
    panelRoom: document.getElementById('panels').scrollHeight - document.getElementById('panels').clientHeight
  };
}

// The document is never taller than its window: on every tab, in both
// languages, at the window's default and smallest sizes, also after
// scrolling the panel to its end and trying to scroll the page itself.
// Switching tabs opens the next tab at its top.
async function documentFitsTheWindow(s, url, options = {}) {
  const sizes = [[1100, 820], [750, 600]];
  for (const lang of ['en', 'fa']) {
    await open(s, url, { config: { language: lang } });
    await studioReady(s);
    for (const [w, h] of sizes) {
      await s.setViewport(w, h);
      for (const tab of TABS) {
        await s.click('#tab-' + tab);
        const where = `${lang} ${w}×${h} ${tab}`;
        let m = await s.evaluate(measure);
        assert.equal(m.panelScroll, 0, `${where}: the tab opens at its top`);
        if (options.shots && w === 1100) await s.screenshot(path.join(options.shots, `page-${s.name}-${lang}-${tab}.png`));
        // Scroll the panel to its end and push the page on.
        await s.evaluate(() => {
          const p = document.getElementById('panels');
          p.scrollTop = p.scrollHeight;
          window.scrollTo(0, 100000);
          document.scrollingElement.scrollTop = 100000;
        });
        m = await s.evaluate(measure);
        assert.ok(m.docHeight <= m.innerHeight, `${where}: document ${m.docHeight} px in a ${m.innerHeight} px window`);
        assert.equal(m.scrollY, 0, `${where}: the page itself does not scroll`);
        assert.ok(m.topbarTop >= 0 && m.tabsTop > 0, `${where}: top bar and tabs stay in the window (${m.topbarTop}, ${m.tabsTop})`);
        assert.ok(Math.abs(m.savebarBottom - m.innerHeight) <= 1, `${where}: the save bar sits on the window's bottom edge (${m.savebarBottom})`);
        assert.ok(m.docWidth <= m.innerWidth, `${where}: nothing runs past the window's width (${m.docWidth})`);
        if (m.panelRoom > 0) assert.ok(m.panelScroll > 0, `${where}: the panel itself scrolled`);
      }
    }
  }
}

// The sprite fixture as a PNG, sent through the page's own PNG import (a
// file put into the import field, as choosing one does).
async function importFixture(s, name) {
  const P = await pixelCore();
  const cat = fixture.read(name);
  const png = Buffer.from(P.encodePNG(cat.rgba, cat.width, cat.height)).toString('base64');
  await s.evaluate((b64) => {
    const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
    const input = document.getElementById('importPngFile');
    const dt = new DataTransfer();
    dt.items.add(new File([bytes], 'one-pixel-cat.png', { type: 'image/png' }));
    input.files = dt.files;
    input.dispatchEvent(new Event('change', { bubbles: true }));
  }, png);
  return cat;
}

function previewRows(s, palette) {
  return s.evaluate(() => {
    const c = document.getElementById('framePreview');
    const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    return { width: c.width, height: c.height, cssWidth: c.getBoundingClientRect().width, pixels: Array.from(data) };
  }).then((p) => Object.assign(p, { rows: fixture.rowsOf(p.pixels, p.width, p.height, palette) }));
}

// The studio's "at N points" preview is what the desktop draws: after a PNG
// import it shows the one-pixel-eyed fixture exactly as the shared expected
// pictures (which the desktop's C++ rule is tested against) at 48, 32 and
// 64 points; it follows every stroke.
async function previewEqualsDesktop(s, url, options = {}) {
  await open(s, url, { config: { language: 'en', size: 48 } });
  await studioReady(s);
  await s.click('#frames button[data-index="4"]');
  const cat = await importFixture(s, 'one-pixel-cat.txt');
  await s.waitFor(() => /frame 5\./.test(document.getElementById('toast').textContent), null, 'the import to land');
  const at48 = await previewRows(s, cat.palette);
  assert.equal(at48.width, 48, 'one canvas pixel per device pixel at 48 points');
  assert.equal(at48.cssWidth, 48);
  assert.deepEqual(at48.rows, fixture.read('one-pixel-cat.48.txt').rows, 'the preview is the desktop picture at 48');
  if (options.shots) await s.screenshot(path.join(options.shots, `studio-preview-48-${s.name}.png`));
  for (const size of [32, 64]) {
    await s.click('#tab-settings');
    await s.click(`input[name="size"][value="${size}"]`);
    await s.click('#tab-studio');
    const p = await previewRows(s, cat.palette);
    assert.deepEqual(p.rows, fixture.read(`one-pixel-cat.${size}.txt`).rows, `the preview is the desktop picture at ${size}`);
  }
  // One stroke with the pencil: the preview follows at once.
  await s.click('#palette [data-color="#e04848"]');
  const box = await s.evaluate(() => {
    document.getElementById('editor').scrollIntoView({ block: 'start' });
    const r = document.getElementById('editor').getBoundingClientRect();
    return { x: r.left, y: r.top, w: r.width, h: r.height };
  });
  await s.clickAt(box.x + 12.5 * box.w / 96, box.y + 14.5 * box.h / 96);
  const after = await s.evaluate(() => {
    const c = document.getElementById('framePreview');
    const shown = Array.from(c.getContext('2d').getImageData(0, 0, c.width, c.height).data);
    const want = Array.from(window.TaviPage.pixel.shrinkSprite(window.TaviPage.studio.frame(4), 96, 96, c.width, c.height));
    const painted = Array.from(window.TaviPage.studio.frame(4).slice((14 * 96 + 12) * 4, (14 * 96 + 12) * 4 + 4));
    return { same: shown.length === want.length && shown.every((v, i) => v === want[i]), painted };
  });
  assert.deepEqual(after.painted, [224, 72, 72, 255], 'the stroke landed');
  assert.ok(after.same, 'the preview follows the stroke');
}

// A maker's message is claimed (counted as shown) only while the page is on
// screen; hidden, the page leaves it to the panel beside the cat.
async function broadcastOnlyWhenShown(s, url) {
  const message = {
    id: '3f2a9c1e-0b4d-4e8f-9a7b-6c5d4e3f2a1b', revision: 1, title: 'Hello', text: 'A word from the maker.',
    platforms: ['mac'], repeatLimit: null, intervalSeconds: 600, expiresAt: null, lifetimeMs: 18000
  };
  await open(s, url, { active: true, hidden: true, broadcast: message });
  await s.evaluate(() => window.__native.pushState({ active: true }));
  await new Promise((r) => setTimeout(r, 500));
  const hidden = await s.evaluate(() => ({
    claims: window.__native.claims,
    asked: window.__native.sent.filter((m) => m.indexOf('broadcast_claim') >= 0).length,
    shown: !document.getElementById('broadcast').hidden
  }));
  assert.deepEqual(hidden, { claims: 0, asked: 0, shown: false }, 'a hidden page claims nothing');
  await s.evaluate(() => window.__native.setShown(true));
  await s.waitFor(() => !document.getElementById('broadcast').hidden, null, 'the message on the page once it is shown');
  assert.equal(await s.evaluate(() => window.__native.claims), 1);
}

// Mixed Persian and English: user text takes its direction from its first
// letter, the Persian placeholder starts at the right, number fields keep
// Persian digits even while what is typed is out of range.
async function mixedDirections(s, url) {
  await open(s, url, { config: { language: 'fa' } });
  await studioReady(s);
  await s.click('#tab-home');
  const empty = await s.evaluate(() => {
    const el = document.getElementById('noteInput');
    return { direction: getComputedStyle(el).direction, align: getComputedStyle(el).textAlign, placeholder: el.placeholder };
  });
  assert.equal(empty.direction, 'rtl', 'the empty note field reads right to left');
  assert.ok(/[\u0600-\u06ff]/.test(empty.placeholder));
  await s.type('#noteInput', 'Stand up and stretch.');
  await s.click('#addNoteBtn');
  const note = await s.evaluate(() => {
    const p = document.querySelector('#notesList .note-text');
    return { dir: p.dir, direction: getComputedStyle(p).direction, text: p.textContent };
  });
  assert.deepEqual(note, { dir: 'auto', direction: 'ltr', text: 'Stand up and stretch.' });
  await s.click('#water');
  await s.type('#waterMinutes', '250');
  const field = await s.evaluate(() => ({
    value: document.getElementById('waterMinutes').value,
    error: document.getElementById('waterError').textContent
  }));
  assert.equal(field.value, '۲۵۰', 'typed digits become Persian at once');
  assert.ok(!/[0-9]/.test(field.error) && /۲۴۰/.test(field.error), 'the message uses Persian digits: ' + field.error);
  await s.click('#tab-settings');
  await s.type('#minInput', '2');
  const min = await s.evaluate(() => [document.getElementById('minInput').value, document.getElementById('minError').textContent]);
  assert.equal(min[0], '۲');
  assert.ok(!/[0-9]/.test(min[1]), min[1]);
  // The support and backup labels are told apart by more than a letter.
  const words = await s.evaluate(() => [document.getElementById('supportBtn').textContent,
    document.querySelector('[data-i18n="backupCard"]').textContent]);
  assert.ok(!words[1].includes('پشتیبان'), 'backup is not a form of the word for support: ' + words.join(' | '));
}

// Saving the settings sends one complete configuration; the studio saves 20
// PNG sprites (the core of the page's two jobs).
async function savesReachTheNativeSide(s, url) {
  const P = await pixelCore();
  await open(s, url, { config: { language: 'en' } });
  await s.type('#minInput', '12');
  await s.type('#maxInput', '40');
  await s.click('#saveBtn');
  await s.waitFor(() => /Saved/.test(document.getElementById('saveStatus').textContent), null, 'the save to be confirmed');
  const config = await s.evaluate(() => JSON.parse(window.__native.sent.filter((m) => m.indexOf('"save"') >= 0)[0]).config);
  assert.equal(config.min, 12);
  assert.equal(config.max, 40);
  await studioReady(s);
  await s.click('#studioSaveBtn');
  await s.waitFor(() => /Studio saved/.test(document.getElementById('saveStatus').textContent), null, 'the studio save');
  const sprites = await s.evaluate(() => window.__native.stored.sprites);
  assert.equal(sprites.length, 20);
  for (const b64 of sprites) {
    const info = P.pngInfo(Buffer.from(b64, 'base64'));
    assert.deepEqual([info.width, info.height], [96, 96]);
  }
}

// Small confusions: onion skin starts off; the 21st frame is explained; the
// look panel describes the shipped cat (no green eyes, no red collar); the
// Peek tile shows the cat large enough to see.
async function smallConfusions(s, url) {
  await open(s, url, { config: { language: 'en' } });
  await studioReady(s);
  const got = await s.evaluate(() => ({
    onion: document.getElementById('onionBtn').getAttribute('aria-pressed'),
    extraHelp: document.getElementById('d-extraFrame').textContent,
    eyes: (window.TaviPage && document.getElementById('eyesName').textContent) || '',
    collar: document.getElementById('collarName').textContent,
    peek: document.querySelector('li[data-key="peek"] canvas').width
  }));
  assert.equal(got.onion, 'false');
  assert.match(got.extraHelp, /never shows it/);
  assert.notEqual(got.eyes, 'Green');
  assert.equal(got.collar, 'No collar');
  assert.ok(got.peek < 96, 'the Peek tile is cropped to the drawing (' + got.peek + ')');

  // The Support link says so when no browser could open it, and shows it.
  await open(s, url, { config: { language: 'en' }, supportFails: true });
  await s.click('#supportBtn');
  await s.waitFor(() => /No browser could open the support chat/.test(document.getElementById('toast').textContent) &&
    /https:\/\/t\.me\/tavi_support_test/.test(document.getElementById('toast').textContent), null, 'the support fallback');
}

// "On this computer": standing on the floor and sleeping while the user is
// away are switched at once, outside the settings form, in both languages;
// the minutes go only as a whole number in range. A page the native side
// starts in English (a first start in an English locale) has nothing unsaved.
async function floorAndAwaySwitches(s, url) {
  await open(s, url, { config: { language: 'en' } });
  await s.waitFor(() => !document.getElementById('desktopCard').hidden, null, 'the desktop card');
  const labels = await s.evaluate(() => [document.getElementById('l-keepToFloor').textContent,
    document.getElementById('l-sleepWhenAway').textContent, document.getElementById('saveStatus').textContent,
    document.documentElement.lang, document.getElementById('awayMinutes').disabled]);
  assert.deepEqual(labels, ['Stand on the floor and on windows', 'Sleep while I am away', 'No unsaved changes.', 'en', true]);
  await s.click('#keepToFloor');
  await s.waitFor(() => window.__native.desktopPrefs.keepToFloor === true, null, 'the floor switched on');
  await s.click('#sleepWhenAway');
  await s.waitFor(() => window.__native.desktopPrefs.sleepWhenAway === true &&
    !document.getElementById('awayMinutes').disabled, null, 'the away switch on, the minutes editable');
  const setMinutes = (v) => s.evaluate((value) => {
    const input = document.getElementById('awayMinutes');
    input.value = value;
    input.dispatchEvent(new Event('change'));
  }, v);
  await setMinutes('0');
  await setMinutes('2.5');
  await setMinutes('12');
  await s.waitFor(() => window.__native.desktopPrefs.awayMinutes === 12, null, 'the minutes changed');
  const sent = await s.evaluate(() => window.__native.sent.filter((m) => m.indexOf('awayMinutes') >= 0).length);
  assert.equal(sent, 1, 'out-of-range and fractional minutes are not sent');
  const after = await s.evaluate(() => [document.getElementById('keepToFloor').checked,
    document.getElementById('saveStatus').textContent]);
  assert.deepEqual(after, [true, 'No unsaved changes.']);

  await open(s, url, { config: { language: 'fa' } });
  await s.waitFor(() => !document.getElementById('desktopCard').hidden, null, 'the desktop card');
  const fa = await s.evaluate(() => [document.getElementById('l-keepToFloor').textContent,
    document.getElementById('l-sleepWhenAway').textContent, document.documentElement.dir]);
  assert.deepEqual(fa, ['روی زمین و پنجره‌ها بایست', 'وقتی نیستم بخواب', 'rtl']);
}

const status = () => document.getElementById('saveStatus').textContent;

// Paints one pixel of the frame being edited, as a click of the pencil.
async function paint(s) {
  const box = await s.evaluate(() => {
    document.getElementById('editor').scrollIntoView({ block: 'start' });
    const r = document.getElementById('editor').getBoundingClientRect();
    return { x: r.left, y: r.top, w: r.width, h: r.height };
  });
  await s.clickAt(box.x + 30.5 * box.w / 96, box.y + 30.5 * box.h / 96);
  await s.waitFor(() => window.TaviPage.studio.isDirty(), null, 'the stroke');
}

async function footer(s, tab) {
  await s.click('#tab-' + tab);
  return s.evaluate(status);
}

// The footer alone tells what is unsaved, on every tab and in both
// languages: the Home tab never shows the studio's "nothing saved yet", no
// tab claims a save that did not happen, and each tab names unsaved work
// of the other kind.
async function saveFlowSaidOnce(s, url, options = {}) {
  const texts = {
    en: { clean: 'No unsaved changes.', fresh: 'Nothing is saved in the studio yet.', settings: /settings have unsaved/,
      studio: /studio has unsaved/, both: /unsaved.*studio has unsaved changes too/ },
    fa: { clean: 'تغییر ذخیره‌نشده‌ای نیست.', fresh: 'هنوز چیزی در استودیو ذخیره نشده است.', settings: /تنظیمات (هم )?تغییرات ذخیره‌نشده/,
      studio: /استودیو تغییرات ذخیره‌نشده/, both: /ذخیره‌نشده.*استودیو هم تغییرات ذخیره‌نشده/ }
  };
  for (const lang of ['en', 'fa']) {
    const x = texts[lang];
    await open(s, url, { config: { language: lang } });
    await studioReady(s);
    assert.equal(await footer(s, 'home'), x.clean, `${lang}: Home, nothing edited`);
    if (options.shots) await s.screenshot(path.join(options.shots, `save-flow-${s.name}-${lang}-home-clean.png`));
    assert.equal(await footer(s, 'settings'), x.clean, `${lang}: Settings claim no save at first`);
    assert.equal(await footer(s, 'studio'), x.fresh, `${lang}: the studio tells it holds nothing saved`);
    if (options.shots) await s.screenshot(path.join(options.shots, `save-flow-${s.name}-${lang}-studio-clean.png`));
    await s.click('#tab-settings');
    await s.type('#minInput', '12');
    assert.match(await footer(s, 'home'), x.settings, `${lang}: Home names the unsaved settings`);
    if (options.shots) await s.screenshot(path.join(options.shots, `save-flow-${s.name}-${lang}-home-settings-unsaved.png`));
    assert.match(await footer(s, 'studio'), x.settings, `${lang}: so does the Studio tab`);
    await paint(s);
    assert.match(await footer(s, 'studio'), x.studio);
    assert.match(await footer(s, 'studio'), x.settings);
    if (options.shots) await s.screenshot(path.join(options.shots, `save-flow-${s.name}-${lang}-studio-both-unsaved.png`));
    assert.match(await footer(s, 'settings'), x.both, `${lang}: Settings name the unsaved studio`);
    await s.click('#tab-studio');
    await s.click('#studioRevertBtn');
    assert.match(await footer(s, 'home'), x.settings, `${lang}: the studio undone, the settings still unsaved`);
    assert.doesNotMatch(await footer(s, 'home'), new RegExp(x.fresh), `${lang}: Home never shows the studio's footer`);
    if (options.shots) await s.screenshot(path.join(options.shots, `save-flow-${s.name}-${lang}-home.png`));
  }
}

// A studio save answered after the page stopped waiting for it (10 s) is a
// save: no failure is shown and nothing stays marked unsaved.
async function lateStudioSaveCounts(s, url) {
  await open(s, url, { config: { language: 'en' }, fastWaits: true });
  await studioReady(s);
  await paint(s);
  await s.evaluate(() => { window.__native.holdSaves = true; });
  await s.click('#studioSaveBtn');
  await s.waitFor(() => /Saving the studio/.test(document.getElementById('saveStatus').textContent), null, 'the save on its way');
  await s.waitFor(() => /unsaved/.test(document.getElementById('saveStatus').textContent), null, 'the page to stop waiting');
  await s.evaluate(() => window.__native.answerSaves());
  await s.waitFor(() => /Studio saved/.test(document.getElementById('saveStatus').textContent), null, 'the late answer to count');
  const after = await s.evaluate(() => ({
    dirty: window.TaviPage.studio.isDirty(),
    toast: document.getElementById('toast').textContent,
    unsaved: window.__native.sent.filter((m) => m.indexOf('"pageState"') >= 0).map((m) => JSON.parse(m).unsaved).pop()
  }));
  assert.deepEqual(after, { dirty: false, toast: after.toast, unsaved: false });
  assert.doesNotMatch(after.toast, /couldn’t be saved/);
  // An answer to a save this page never sent (one from before it was loaded
  // again) changes nothing.
  await s.evaluate(() => window.pixelSaved(false));
  await new Promise((r) => setTimeout(r, 200));
  assert.match(await s.evaluate(status), /Studio saved/);
}

// The stored studio work reaching the page late (after the page started
// from the bundled cat) never lets a save overwrite it: no save goes out
// while the store is unknown, and once the work arrives the user's edits
// stay unsaved with the stored work one "Undo unsaved changes" away.
async function lateStoredWorkIsKept(s, url) {
  const P = await pixelCore();
  const mark = new Uint8ClampedArray(96 * 96 * 4);
  for (let i = 0; i < 96 * 96; i++) mark.set([40, 120, 200, 255], i * 4);
  const sprites = Array.from({ length: 20 }, () => P.frameToBase64(mark));
  await open(s, url, { config: { language: 'en' }, fastWaits: true, holdStored: true,
    stored: { preferences: null, sprites } });
  await studioReady(s);
  const waiting = await s.evaluate(status);
  await paint(s);
  await s.click('#studioSaveBtn');
  await new Promise((r) => setTimeout(r, 300));
  const refused = await s.evaluate(() => ({
    saves: window.__native.sent.filter((m) => m.indexOf('"command":"studio"') >= 0).length,
    asked: window.__native.storedAsked
  }));
  assert.equal(refused.saves, 0, 'no save while the stored work is unknown');
  assert.match(waiting, /Waiting for your saved studio work/, 'the footer told it before the edit');
  assert.match(await s.evaluate(status), /hasn’t arrived yet/, 'the footer says why');
  assert.ok(refused.asked >= 2, 'the page asks for the stored work again');
  await s.evaluate(() => window.__native.sendStored());
  await s.waitFor(() => /arrived after you began editing/.test(document.getElementById('saveStatus').textContent), null,
    'the late stored work');
  assert.equal(await s.evaluate(() => window.TaviPage.studio.isDirty()), true, 'the edits stay, unsaved');
  await s.click('#studioRevertBtn');
  const back = await s.evaluate(() => Array.from(window.TaviPage.studio.frame(4).slice(0, 4)));
  assert.deepEqual(back, [40, 120, 200, 255], 'undoing the edits brings back the stored work');
  await s.click('#studioSaveBtn');
  await s.waitFor(() => /Studio saved/.test(document.getElementById('saveStatus').textContent), null, 'the save');
  const kept = await s.evaluate(() => window.__native.stored.sprites);
  const first = P.frameFromBase64(kept[4]);
  assert.deepEqual(Array.from(first.slice(0, 4)), [40, 120, 200, 255], 'the stored work is still there');
}

// The page hands its state over before it is released, and the next page
// takes it up: tab, scroll, the form's unsaved edits, the studio's frames
// with their undo history, tool and frame in hand. The next page gets it
// while its studio may still be loading.
async function pageComesBackAsItWas(s, url) {
  // What the user would see of it, and a checksum of frames 6 and 2.
  const look = () => {
    const sum = (i) => Array.prototype.reduce.call(window.TaviPage.studio.frame(i), (a, v, k) => a + v * (k % 7 + 1), 0);
    return {
      frame6: sum(6), frame2: sum(2),
      undo: !document.getElementById('undoBtn').disabled,
      tool: document.getElementById('editor').dataset.tool,
      title: document.getElementById('editorTitle').textContent,
      min: document.getElementById('minInput').value,
      tab: document.querySelector('[role=tab][aria-selected=true]').id,
      scroll: document.getElementById('panels').scrollTop
    };
  };
  await open(s, url, { config: { language: 'en' } });
  await studioReady(s);
  const original = await s.evaluate(look);
  await s.evaluate(() => {
    const min = document.getElementById('minInput');
    min.value = '7';
    min.dispatchEvent(new Event('input', { bubbles: true }));
    min.dispatchEvent(new Event('change', { bubbles: true }));
    window.TaviPage.studio.selectFrame(6);
    document.getElementById('clearFrameBtn').click();
    window.TaviPage.studio.setTool('eraser');
    document.getElementById('panels').scrollTop = 120;
  });
  const before = await s.evaluate(look);
  assert.notEqual(before.frame6, original.frame6, 'the frame was cleared');
  assert.equal(before.undo, true);
  assert.ok(before.scroll > 0);
  await s.evaluate(() => window.pageHandOff());
  const isSnapshot = (m) => m.indexOf('{"command":"pageSnapshot"') === 0;
  await s.waitFor(() => window.__native.sent.some((m) => m.indexOf('{"command":"pageSnapshot"') === 0), null, 'the hand-over');
  const state = await s.evaluate(() => JSON.parse(window.__native.sent.filter((m) => m.indexOf('{"command":"pageSnapshot"') === 0).pop()).state);
  assert.equal(typeof state, 'string');
  assert.ok(isSnapshot('{"command":"pageSnapshot",'));

  // The next page: the state arrives while its studio may still be loading.
  await open(s, url, { config: { language: 'en' } });
  await s.evaluate((text) => window.pageRestore(text), state);
  await s.waitFor(() => !!window.TaviPage.studio.frame(4) && document.getElementById('tab-studio').getAttribute('aria-selected') === 'true' &&
    document.getElementById('panels').scrollTop > 0, null, 'the studio tab, scrolled, back');
  assert.deepEqual(await s.evaluate(look), before);
  await s.evaluate(() => document.getElementById('undoBtn').click());
  const undone = await s.evaluate(look);
  assert.equal(undone.frame6, original.frame6, 'the undo history came along');
  // The form's edit came back as an edit: the settings tab tells it is unsaved.
  await s.click('#tab-settings');
  assert.match(await s.evaluate(() => document.getElementById('saveStatus').textContent), /unsaved/i);
}

module.exports = {
  documentFitsTheWindow, previewEqualsDesktop, broadcastOnlyWhenShown, mixedDirections,
  savesReachTheNativeSide, smallConfusions, floorAndAwaySwitches, saveFlowSaidOnce, lateStudioSaveCounts,
  lateStoredWorkIsKept, pageComesBackAsItWas
};
