// Two files in page/ are made from others and kept in the tree, so that a
// build needs no node: the copy of the bundle's sprites that WebKit file
// pages start the studio from, and the one script the page loads, bundled
// from its modules. A stale copy would draw the old art; a stale bundle
// would ship code that no test here has looked at.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import embed from '../support/embed-sprites.js';
import bundle from '../support/bundle-page.js';
import { bundledSprites } from '../../../page/js/bundled-sprites.js';

test('the embedded sprites are an exact copy of the bundle\'s pictures', () => {
  const current = fs.readFileSync(embed.OUT, 'utf8');
  assert.equal(current, embed.render(),
    'page/js/bundled-sprites.js is stale: run node tests/page/support/embed-sprites.js');
  assert.equal(bundledSprites.length, 21);
});

test('the page\'s script is the bundle of its current modules', () => {
  // Compared whole but reported short: the bundle runs to thousands of lines.
  assert.ok(fs.readFileSync(bundle.OUT, 'utf8') === bundle.render(),
    'page/bundle.js is stale: run node tests/page/support/bundle-page.js');
});
