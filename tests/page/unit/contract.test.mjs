// The page takes what it shares with the native side from contract.js,
// which the program writes from its own tables. A command, call or app
// action the page sends that the contract does not list would be dropped by
// the native side without a word, so the page's own sources are read for
// every name they send.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { contract } from '../../../page/js/contract.js';
import * as M from '../../../page/js/model.js';

const JS = new URL('../../../page/js/', import.meta.url);

const sources = fs.readdirSync(JS).filter((f) => f.endsWith('.js') && f !== 'contract.js')
  .map((f) => fs.readFileSync(new URL(f, JS), 'utf8')).join('\n');

test('every command, call and app action the page sends is one the contract lists', () => {
  const rows = [
    ['commands', /\b(?:send|sendOrWarn)\('([A-Za-z]+)'/g, contract.commands, 10],
    ['calls', /\bBridge\.call\('([A-Za-z]+)'/g, contract.rpcResources, 5],
    ['app actions', /\baction: '([a-z_]+)'/g, contract.appActions, 1],
  ];
  for (const [what, pattern, listed, least] of rows) {
    const sent = new Set(Array.from(sources.matchAll(pattern), (m) => m[1]));
    assert.ok(sent.size >= least, `found the page's ${what} (${[...sent].join(', ')})`);
    assert.deepEqual([...sent].filter((c) => !listed.includes(c)), [], `${what} missing from the contract`);
  }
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
