'use strict';
// Reads and writes the sprite fixtures of tests/support/sprites: one
// character a pixel, with a palette of RGBA values (the C++ tests read the
// same files).
const fs = require('fs');
const path = require('path');

const DIR = path.resolve(__dirname, '..', '..', 'support', 'sprites');

function read(name) {
  const text = fs.readFileSync(path.join(DIR, name), 'utf8');
  const palette = new Map();
  let width = 0, height = 0;
  const rows = [];
  for (const line of text.split('\n')) {
    if (line.startsWith('#') || line === '') continue;
    const words = line.split(' ');
    if (words[0] === 'palette') palette.set(words[1], words.slice(2).map(Number));
    else if (words[0] === 'size') { width = Number(words[1]); height = Number(words[2]); }
    else rows.push(line);
  }
  if (rows.length !== height || rows.some((r) => r.length !== width)) throw new Error(name + ': rows do not match its size');
  const rgba = new Uint8ClampedArray(width * height * 4);
  rows.forEach((row, y) => [...row].forEach((c, x) => {
    if (!palette.has(c)) throw new Error(name + ': no palette entry for ' + c);
    rgba.set(palette.get(c), (y * width + x) * 4);
  }));
  return { width, height, rgba, palette, rows };
}

// The picture as rows of palette characters; a colour outside the palette
// comes out as "?".
function rowsOf(rgba, width, height, palette) {
  const byValue = new Map([...palette].map(([c, v]) => [v.join(','), c]));
  const rows = [];
  for (let y = 0; y < height; y++) {
    let row = '';
    for (let x = 0; x < width; x++) {
      const o = (y * width + x) * 4;
      row += byValue.get([rgba[o], rgba[o + 1], rgba[o + 2], rgba[o + 3]].join(',')) || '?';
    }
    rows.push(row);
  }
  return rows;
}

function write(name, comment, palette, width, height, rows) {
  let text = comment.split('\n').map((l) => '# ' + l).join('\n') + '\n';
  for (const [c, v] of palette) text += `palette ${c} ${v.join(' ')}\n`;
  text += `size ${width} ${height}\n` + rows.join('\n') + '\n';
  fs.writeFileSync(path.join(DIR, name), text);
}

module.exports = { read, rowsOf, write, DIR };
