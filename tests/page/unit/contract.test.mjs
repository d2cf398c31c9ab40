// The page takes what it shares with the native side from contract.js; a
// command the page sends that the contract does not list would be dropped
// by the native side without a word, so the page's own sources are read for
// every command name they send.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { contract } from '../../../page/js/contract.js';
import * as M from '../../../page/js/model.js';

const JS = new URL('../../../page/js/', import.meta.url);

test('every command the page sends is one the contract lists', () => {
  const sent = new Set();
  for (const name of fs.readdirSync(JS).filter((f) => f.endsWith('.js'))) {
    const text = fs.readFileSync(new URL(name, JS), 'utf8');
    for (const m of text.matchAll(/\b(?:send|sendOrWarn)\('([A-Za-z]+)'/g)) sent.add(m[1]);
  }
  assert.ok(sent.size >= 10, `found the page's commands (${[...sent].join(', ')})`);
  const unknown = [...sent].filter((c) => !contract.commands.includes(c));
  assert.deepEqual(unknown, [], 'commands missing from the contract');
});

test('the form\'s rules follow the contract at its edges', () => {
  const r = contract.config.ranges;
  const d = M.defaultConfig();
  assert.equal(M.validateConfig(d), null, 'the defaults are valid');
  const rows = [
    [{ min: r.min.low, max: r.min.low }, null],
    [{ min: r.min.low - 1 }, 'interval'],
    [{ min: r.min.high, max: r.min.high }, null],
    [{ min: r.min.high + 1, max: r.max.high }, 'interval'],
    [{ max: r.max.high }, null],
    [{ max: r.max.high + 1 }, 'interval'],
    [{ follow: r.follow.low }, null],
    [{ follow: r.follow.low - 1 }, 'interval'],
    [{ follow: r.follow.high + 1 }, 'interval'],
    ...contract.config.choices.volume.map((v) => [{ volume: v }, null]),
    [{ volume: contract.config.choices.volume[0] + 1 }, 'volume'],
    ...contract.config.choices.size.map((v) => [{ size: v }, null]),
  ];
  for (const [change, want] of rows) {
    assert.equal(M.validateConfig({ ...d, ...change }), want, JSON.stringify(change));
  }
  assert.deepEqual(Object.keys(d.enabled), contract.activities);
  const shown = M.configForForm({ ...d, min: r.min.high + 1, follow: r.follow.high + 1 });
  assert.equal(shown.min, contract.config.defaults.min, 'an out-of-range value shows the default');
  assert.equal(shown.follow, contract.config.defaults.follow);
});
