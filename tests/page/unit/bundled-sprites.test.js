'use strict';
// The page carries a copy of the bundle's sprites for WebKit file pages,
// where pictures cannot be read back from a canvas. A stale copy would make
// "start over from TaVi's cat" draw the old art.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const embed = require('../support/embed-sprites');

test('the embedded sprites are an exact copy of the bundle\'s pictures', () => {
  const current = fs.readFileSync(embed.OUT, 'utf8');
  assert.equal(current, embed.render(),
    'page/js/bundled-sprites.js is stale: run node tests/page/support/embed-sprites.js');
  const sprites = require(embed.OUT);
  assert.equal(sprites.length, 21);
});
