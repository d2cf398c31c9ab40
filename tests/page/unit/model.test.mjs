// The page's data rules: the configuration it sends, the typed timing
// fields, the studio preferences, the backup format, and the built-in cat.
import test from 'node:test';
import assert from 'node:assert/strict';

import * as M from '../../../page/js/model.js';
import * as Cat from '../../../page/js/pixel-cat.js';
import * as P from '../../../page/js/pixel-core.js';
import { contract } from '../../../page/js/contract.js';

test('the page validates a configuration by the same rule and words as the native side', () => {
  const ok = M.defaultConfig();
  assert.equal(M.validateConfig(ok), null);
  // In the settings file's order of fields, as the program writes them.
  assert.deepEqual(Object.keys(ok), contract.config.fields);
  assert.deepEqual(Object.keys(ok.enabled), M.ACTIVITY_KEYS);
  const rows = [
    [{ min: 3, max: 3 }, null],
    [{ min: 2 }, 'interval'],
    [{ min: 301, max: 400 }, 'interval'],
    [{ max: 601 }, 'interval'],
    [{ min: 20, max: 19 }, 'interval'],
    [{ follow: 0 }, 'interval'],
    [{ follow: 9 }, 'interval'],
    [{ min: 10.5 }, 'interval'],
    [{ language: 'EN' }, 'language'],
    [{ language: 'en ' }, 'language'],
    [{ mischief: 'Calm' }, 'mischief'],
    [{ size: 40 }, 'size'],
    [{ volume: 50 }, 'volume'],
    [{ language: 'x', size: 40 }, 'language'],
    [{ volume: 50, min: 1 }, 'volume'],
    [{ enabled: {} }, null],
    [{ enabled: null }, 'activities'],
    [{ sound: false }, null]
  ];
  for (const [change, want] of rows) {
    assert.equal(M.validateConfig(Object.assign(M.defaultConfig(), change)), want, JSON.stringify(change));
  }
});

test('typed numbers: Latin, Persian and Arabic-Indic digits count, anything else is refused', () => {
  const rows = [['42', 42], ['۴۲', 42], ['٤٢', 42], [' 7 ', 7], ['', NaN], ['4.5', NaN], ['-3', NaN], ['1e3', NaN], ['abc', NaN], ['9999999', NaN]];
  for (const [text, want] of rows) assert.deepEqual(M.parseWhole(text), want, text);
  assert.equal(M.parseMinutes('۷٫۵'), 7.5);
  assert.equal(M.parseMinutes('7,5'), 7.5);
  assert.ok(Number.isNaN(M.parseMinutes('soon')));
  assert.equal(M.persianDigits('F2 and 60'), 'F۲ and ۶۰');
});

test('timing errors name the range the field accepts, the longest rest starting at the shortest', () => {
  assert.deepEqual(M.timingErrors(10, 25, 8), { min: null, max: null, follow: null });
  const e = M.timingErrors(2, 700, 9);
  assert.deepEqual(e.min, { code: 'range', low: 3, high: 300 });
  assert.deepEqual(e.max, { code: 'range', low: 3, high: 600 });
  assert.deepEqual(e.follow, { code: 'range', low: 1, high: 8 });
  assert.deepEqual(M.timingErrors(40, 30, 4).max, { code: 'range', low: 40, high: 600 });
  assert.equal(M.timingErrors(NaN, 30, 4).min.code, 'range');
});

test('a pushed configuration fills the form safely and keeps unknown activity keys', () => {
  const pushed = Object.assign(M.defaultConfig(), { size: 40, volume: 85, enabled: { roam: true, comet: true, sleep: false } });
  const form = M.configForForm(pushed);
  assert.equal(form.size, 48, 'an out-of-range size shows the default');
  assert.equal(form.volume, 85);
  assert.deepEqual(form.enabled, { roam: true, comet: true, sleep: false });
  assert.equal(M.validateConfig(form), null);
  assert.ok(M.configsEqual(form, Object.assign({}, form, { enabled: { roam: true, comet: true } })),
    'an absent key counts as off');
  assert.ok(!M.configsEqual(form, Object.assign({}, form, { follow: 7 })));
});

test('studio preferences: the required seven are always whole numbers 0-19, other keys kept', () => {
  const rows = [
    [{}, { breed: 0, tree: 0 }],
    [{ breed: 19, tree: 2.0 }, { breed: 19, tree: 2 }],
    [{ breed: 20, eyes: -1, collar: 2.5, bowlSoft: '3', bowlBright: true, tree: null, litter: NaN },
      { breed: 0, eyes: 0, collar: 0, bowlSoft: 0, bowlBright: 0, tree: 0, litter: 0 }]
  ];
  for (const [input, want] of rows) {
    const p = M.sanitizePrefs(input);
    for (const k of M.REQUIRED_PREFS) assert.ok(Number.isInteger(p[k]) && p[k] >= 0 && p[k] <= 19, k);
    for (const [k, v] of Object.entries(want)) assert.equal(p[k], v, `${JSON.stringify(input)} ${k}`);
    assert.equal(M.prefsProblem(p), null);
  }
  const p = M.sanitizePrefs({ future: { a: 1 }, mood: 'grumpy', waterMinutes: 4, breakMinutes: 7.5, notes: ['  hi  ', 3, '', 'x'.repeat(300)] });
  assert.deepEqual(p.future, { a: 1 }, 'unknown keys pass through');
  assert.equal(p.mood, '');
  assert.equal(p.waterMinutes, 60);
  assert.equal(p.breakMinutes, 7.5);
  assert.deepEqual(p.notes, ['hi', 'x'.repeat(280)]);
});

test('the preferences size is measured the way the store measures it', () => {
  // 2 bytes of braces + "notes":[ ... ] with escapes of six bytes each.
  assert.equal(M.prefsSize({ a: '<>&' }), '{"a":"\\u003c\\u003e\\u0026"}'.length);
  assert.equal(M.prefsSize({ b: 1, a: 'ب' }), '{"a":"ب","b":1}'.length + 1);
  const base = M.sanitizePrefs({});
  const empty = M.prefsSize(Object.assign({}, base, { notes: [''] }));
  const fill = 'x'.repeat(M.PREFS_LIMIT - empty);
  assert.equal(M.prefsSize(Object.assign({}, base, { notes: [fill] })), M.PREFS_LIMIT);
  assert.equal(M.prefsProblem(Object.assign({}, base, { notes: [fill] })), null);
  assert.equal(M.prefsProblem(Object.assign({}, base, { notes: [fill + 'x'] })), 'tooLarge');
});

test('backups round-trip, drop the drawings when they would not fit, and refuse other files', () => {
  const prefs = M.sanitizePrefs({ breed: 5, notes: ['<b>bold?</b>', 'سلام'], custom: 'kept' });
  const sprites = Array.from({ length: 20 }, (_, i) => 'AAAA' + i);
  const small = M.buildBackup(prefs, sprites, '2030-01-01T00:00:00.000Z');
  assert.equal(small.sprites, true);
  assert.ok(M.utf8Length(small.text) <= M.BACKUP_LIMIT);
  const back = M.parseBackup(small.text);
  assert.equal(back.ok, true);
  assert.deepEqual(back.preferences, prefs);
  assert.deepEqual(back.sprites, sprites);

  const huge = Array.from({ length: 20 }, () => 'A'.repeat(4000));
  const trimmed = M.buildBackup(prefs, huge);
  assert.equal(trimmed.sprites, false);
  assert.equal(trimmed.fits, true);
  const back2 = M.parseBackup(trimmed.text);
  assert.equal(back2.ok, true);
  assert.equal(back2.sprites, null);
  assert.equal(back2.preferences.custom, 'kept');

  const rows = [
    ['hello', 'notBackup'],
    ['{"format":"something-else","version":1}', 'notBackup'],
    ['[1,2]', 'notBackup'],
    ['null', 'notBackup'],
    [JSON.stringify({ format: M.BACKUP_FORMAT, version: 2, preferences: {} }), 'newer'],
    [JSON.stringify({ format: M.BACKUP_FORMAT, version: 1, preferences: [] }), 'damaged'],
    [JSON.stringify({ format: M.BACKUP_FORMAT, version: 1, preferences: {}, sprites: ['a'] }), 'damaged'],
    [JSON.stringify({ format: M.BACKUP_FORMAT, version: 'one', preferences: {} }), 'damaged']
  ];
  for (const [text, reason] of rows) assert.deepEqual(M.parseBackup(text), { ok: false, reason }, text);
  assert.equal(M.parseBackup('\ufeff' + small.text).ok, true, 'a byte-order mark is tolerated');
});

test('the built-in cat draws 21 distinct frames for any look, even a nonsensical one', () => {
  const frames = Cat.drawAll({ breed: 3, eyes: 8, collar: 18 }, 21);
  assert.equal(frames.length, 21);
  const seen = new Set();
  for (const f of frames) {
    assert.equal(f.length, 96 * 96 * 4);
    let opaque = 0;
    for (let i = 3; i < f.length; i += 4) if (f[i]) opaque++;
    assert.ok(opaque > 200, 'a frame shows something');
    seen.add(P.base64Encode(P.encodePNG(f, 96, 96)));
  }
  assert.equal(seen.size, 21);
  const plain = Cat.drawFrame(4, { breed: 0, eyes: 0, collar: 0 });
  const other = Cat.drawFrame(4, { breed: 1, eyes: 2, collar: 3 });
  assert.ok(!P.framesEqual(plain, other), 'the look changes the picture');
  assert.doesNotThrow(() => Cat.drawFrame(99, { breed: 'x', eyes: -4, collar: 1e9 }));
  for (const list of [Cat.breedColors, Cat.eyeColors, Cat.collarColors]) assert.equal(list.length, 20);
});
