'use strict';
// The tests' own reading of PNG scanlines, independent of the page's codec:
// undoes the five row filters of a decompressed image's rows.
const assert = require('node:assert/strict');

/**
 * @param {Buffer} raw  the inflated image data: per row a filter byte, then the row
 * @param {number} stride  bytes in a row
 * @param {number} height
 * @param {number} bpp  bytes in a pixel (at least 1)
 * @returns {Buffer} the rows without their filter bytes
 */
function unfilter(raw, stride, height, bpp) {
  const px = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const f = raw[y * (stride + 1)];
    for (let x = 0; x < stride; x++) {
      let v = raw[y * (stride + 1) + 1 + x];
      const a = x >= bpp ? px[y * stride + x - bpp] : 0;
      const b = y > 0 ? px[(y - 1) * stride + x] : 0;
      const c = x >= bpp && y > 0 ? px[(y - 1) * stride + x - bpp] : 0;
      if (f === 1) v += a;
      else if (f === 2) v += b;
      else if (f === 3) v += (a + b) >> 1;
      else if (f === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      } else assert.equal(f, 0, 'filter type');
      px[y * stride + x] = v & 255;
    }
  }
  return px;
}

module.exports = { unfilter };
