'use strict';
// Writes page/js/bundled-sprites.js: the bundle's cat sprites (assets/cat0.png
// to cat19.png, then assets/pixel-pickup.png as the 21st frame) as base64
// text. The studio starts from these when WebKit will not let a page loaded
// from a file URL read pictures back from a canvas.
// Run after the sprites change: node tests/page/support/embed-sprites.js
// (a unit test fails while the copy differs from the pictures).
const fs = require('fs');
const path = require('path');

const REPO = path.resolve(__dirname, '..', '..', '..');
const ASSETS = path.join(REPO, 'resources', 'assets');
const OUT = path.join(REPO, 'page', 'js', 'bundled-sprites.js');

function spriteFiles() {
  const names = [];
  for (let i = 0; i < 20; i++) names.push(`cat${i}.png`);
  names.push('pixel-pickup.png');
  return names.map((n) => path.join(ASSETS, n));
}

function render() {
  const list = spriteFiles().map((f) => (fs.existsSync(f) ? fs.readFileSync(f).toString('base64') : null));
  const lines = list.map((b) => '    ' + JSON.stringify(b));
  return [
    '/*',
    ' * A copy of the bundle\'s cat sprites (assets/cat0.png to cat19.png and',
    ' * assets/pixel-pickup.png) as base64 PNG text, made by',
    ' * tests/page/support/embed-sprites.js. The studio uses it when the',
    ' * pictures cannot be read back from a canvas (pages loaded from a file URL',
    ' * in WebKit). null marks a picture that the bundle did not have.',
    ' */',
    '',
    '/** @type {ReadonlyArray<string | null>} */',
    'export const bundledSprites = [',
    lines.join(',\n'),
    '];',
    ''
  ].join('\n');
}

if (require.main === module) {
  fs.writeFileSync(OUT, render());
  console.log('wrote ' + path.relative(REPO, OUT));
}

module.exports = { render, OUT, spriteFiles };
