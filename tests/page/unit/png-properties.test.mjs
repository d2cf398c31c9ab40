// Properties of the studio's PNG reader over many generated files, seeded so
// that a failure names the case that reproduces it:
// - every standard PNG an independent writer makes (any colour type, bit
//   depth, interlacing, row filters, IDAT split, zlib level, extra chunks)
//   reads back to exactly the pixels it was made from;
// - a damaged file (bytes changed with the checksums made right again, cut
//   short, lengths and header fields changed) is either read as a picture of
//   the size it claims, within the pixel cap, or refused with the reader's
//   own plain error: never a TypeError or RangeError, never more pixels than
//   the cap allows;
// - image data that node's zlib inflates, the reader's inflate gives byte for
//   byte, however it was damaged; and what zlib refuses the reader refuses
//   too, but for a missing checksum and codes that leave some unused.
import test from 'node:test';
import assert from 'node:assert/strict';
import zlib from 'node:zlib';

import * as P from '../../../page/js/pixel-core.js';

function seeded(seed) {
  let s = seed >>> 0;
  return () => {
    s = (s * 1664525 + 1013904223) >>> 0;
    return s / 4294967296;
  };
}

const CHANNELS = { 0: 1, 2: 3, 3: 1, 4: 2, 6: 4 };
const DEPTHS = { 0: [1, 2, 4, 8, 16], 2: [8, 16], 3: [1, 2, 4, 8], 4: [8, 16], 6: [8, 16] };
const ADAM7 = [[0, 0, 8, 8], [4, 0, 8, 8], [0, 4, 4, 8], [2, 0, 4, 4], [0, 2, 2, 4], [1, 0, 2, 2], [0, 1, 1, 2]];

// CRC-32 written out here, so the files are not made with the reader's own.
const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(buf) {
  let c = 0xffffffff;
  for (const b of buf) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'latin1');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

function paeth(a, b, c) {
  const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// Packs one scanline's samples at `depth` bits, most significant first.
function packRow(values, depth) {
  if (depth === 16) return values.flatMap((v) => [v >> 8, v & 255]);
  if (depth === 8) return values;
  const out = new Array(Math.ceil((values.length * depth) / 8)).fill(0);
  values.forEach((v, i) => {
    const bit = i * depth;
    out[bit >> 3] |= v << (8 - depth - (bit & 7));
  });
  return out;
}

// Filters one packed scanline with `f` against the previous one.
function filterRow(row, prev, f, bpp) {
  return row.map((v, x) => {
    const a = x >= bpp ? row[x - bpp] : 0, b = prev[x], c = x >= bpp ? prev[x - bpp] : 0;
    const pred = [0, a, b, (a + b) >> 1, paeth(a, b, c)][f];
    return (v - pred) & 255;
  });
}

// A random picture and the file an independent writer makes of it, with the
// RGBA pixels a reader must give.
function randomPng(rand) {
  const pick = (list) => list[Math.floor(rand() * list.length)];
  const type = pick([0, 2, 3, 4, 6]);
  const depth = pick(DEPTHS[type]);
  const width = 1 + Math.floor(rand() * 23), height = 1 + Math.floor(rand() * 23);
  const interlace = rand() < 0.4;
  const ch = CHANNELS[type];
  const max = (1 << depth) - 1;
  const paletteSize = type === 3 ? 1 + Math.floor(rand() * Math.min(256, max + 1)) : 0;
  const plte = Array.from({ length: paletteSize * 3 }, () => Math.floor(rand() * 256));
  const alphas = Array.from({ length: Math.floor(rand() * (paletteSize + 1)) }, () => Math.floor(rand() * 256));
  // Few distinct samples, so that transparent keys and repeats occur.
  const levels = Array.from({ length: 4 }, () => Math.floor(rand() * (max + 1)));
  const samples = [];
  for (let i = 0; i < width * height; i++) {
    samples.push(Array.from({ length: ch }, () =>
      type === 3 ? Math.floor(rand() * paletteSize) : rand() < 0.7 ? pick(levels) : Math.floor(rand() * (max + 1))));
  }
  let trns = null;
  if (type === 3 && alphas.length) trns = alphas;
  if ((type === 0 || type === 2) && rand() < 0.5) {
    const key = rand() < 0.8 ? samples[Math.floor(rand() * samples.length)] : Array.from({ length: ch }, () => Math.floor(rand() * (max + 1)));
    trns = key.flatMap((v) => [v >> 8, v & 255]);
  }

  const to8 = (v) => (depth === 16 ? v >> 8 : depth === 8 ? v : Math.round((v * 255) / max));
  const rgba = Buffer.alloc(width * height * 4);
  samples.forEach((s, i) => {
    const o = i * 4;
    if (type === 3) {
      rgba[o] = plte[s[0] * 3]; rgba[o + 1] = plte[s[0] * 3 + 1]; rgba[o + 2] = plte[s[0] * 3 + 2];
      rgba[o + 3] = s[0] < alphas.length ? alphas[s[0]] : 255;
    } else if (type === 0 || type === 4) {
      rgba[o] = rgba[o + 1] = rgba[o + 2] = to8(s[0]);
      rgba[o + 3] = type === 4 ? to8(s[1]) : trns && s[0] === ((trns[0] << 8) | trns[1]) ? 0 : 255;
    } else {
      rgba[o] = to8(s[0]); rgba[o + 1] = to8(s[1]); rgba[o + 2] = to8(s[2]);
      const keyed = trns && type === 2 && [0, 1, 2].every((c) => s[c] === ((trns[c * 2] << 8) | trns[c * 2 + 1]));
      rgba[o + 3] = type === 6 ? to8(s[3]) : keyed ? 0 : 255;
    }
  });

  const bpp = Math.max(1, (ch * depth) >> 3);
  const raw = [];
  for (const [x0, y0, dx, dy] of interlace ? ADAM7 : [[0, 0, 1, 1]]) {
    let prev = null;
    for (let y = y0; y < height; y += dy) {
      const values = [];
      for (let x = x0; x < width; x += dx) values.push(...samples[y * width + x]);
      if (!values.length) continue;
      const row = packRow(values, depth);
      prev = prev || new Array(row.length).fill(0);
      const f = Math.floor(rand() * 5);
      raw.push(f, ...filterRow(row, prev, f, bpp));
      prev = row;
    }
  }
  const stream = zlib.deflateSync(Buffer.from(raw), { level: pick([0, 1, 6, 9]), strategy: pick([0, 1, 2, 3, 4]) });
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = depth; ihdr[9] = type; ihdr[12] = interlace ? 1 : 0;
  const parts = [Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', ihdr)];
  if (rand() < 0.3) parts.push(chunk('tEXt', Buffer.from('Comment\0a cat')));
  if (type === 3 || (type >= 2 && rand() < 0.2)) parts.push(chunk('PLTE', Buffer.from(plte.length ? plte : [1, 2, 3])));
  if (trns) parts.push(chunk('tRNS', Buffer.from(trns)));
  // The image data in one chunk or cut into several, some of them empty.
  let at = 0;
  while (at < stream.length) {
    const n = rand() < 0.5 ? stream.length - at : Math.floor(rand() * (stream.length - at + 1));
    parts.push(chunk('IDAT', stream.subarray(at, at + n)));
    at += n;
  }
  parts.push(chunk('IEND', Buffer.alloc(0)));
  return { file: Buffer.concat(parts), width, height, rgba, type, depth, interlace };
}

// The file's chunks, and the file made again from them with right checksums.
function chunksOf(file) {
  const list = [];
  let pos = 8;
  while (pos + 12 <= file.length) {
    const len = file.readUInt32BE(pos);
    list.push({ type: file.toString('latin1', pos + 4, pos + 8), data: Buffer.from(file.subarray(pos + 8, pos + 8 + len)) });
    pos += 12 + len;
  }
  return list;
}
function fileOf(list) {
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), ...list.map((c) => chunk(c.type, c.data))]);
}

const PLAIN = /^(png|inflate|zlib):/;
// What zlib refuses and the reader may still read: Huffman codes that leave
// some codes unused, and a stored block whose length's complement is wrong
// (the inflater does not read that redundant copy; the bytes themselves are
// still held to the stream's Adler-32).
const LENIENT = /^(invalid (distances|literal\/lengths|code lengths) set|invalid stored block lengths)$/;

// Reads `file` with a pixel cap; a picture must be what it claims, a refusal
// the reader's own plain error.
function readOrRefuse(file, cap, name) {
  let img;
  try {
    img = P.decodePNG(file, cap);
  } catch (e) {
    assert.equal(e.constructor, Error, `${name}: ${e.constructor.name}: ${e.message}`);
    assert.match(e.message, PLAIN, name);
    return null;
  }
  assert.ok(Number.isInteger(img.width) && img.width > 0, name);
  assert.ok(Number.isInteger(img.height) && img.height > 0, name);
  assert.ok(img.width * img.height <= cap, `${name}: ${img.width} × ${img.height} over the cap`);
  assert.equal(img.rgba.length, img.width * img.height * 4, name);
  return img;
}

function mutate(file, rand) {
  const list = chunksOf(file);
  if (!list.length) return file;
  const pickChunk = () => list[Math.floor(rand() * list.length)];
  switch (Math.floor(rand() * 7)) {
    case 0: { // bytes of one chunk changed, its checksum made right
      const c = pickChunk();
      for (let n = 1 + Math.floor(rand() * 4); n > 0 && c.data.length; n--) {
        c.data[Math.floor(rand() * c.data.length)] ^= 1 << Math.floor(rand() * 8);
      }
      return fileOf(list);
    }
    case 1: { // the image data itself damaged
      for (const c of list) {
        if (c.type === 'IDAT' && c.data.length && rand() < 0.7) c.data[Math.floor(rand() * c.data.length)] = Math.floor(rand() * 256);
      }
      return fileOf(list);
    }
    case 2: { // header fields: sizes, depth, type, interlacing
      const ihdr = list[0].data;
      if (ihdr.length < 13) return fileOf(list);
      const field = Math.floor(rand() * 5);
      if (field === 0) ihdr.writeUInt32BE([0, 1, 4096, 65536, 0x7fffffff, 0x80000000, 0xffffffff][Math.floor(rand() * 7)], 0);
      else if (field === 1) ihdr.writeUInt32BE([0, 1, 2, 4096, 0x80000001, 0xffffffff][Math.floor(rand() * 6)], 4);
      else if (field === 2) ihdr[8] = [0, 1, 2, 3, 4, 8, 16, 32, 255][Math.floor(rand() * 9)];
      else if (field === 3) ihdr[9] = [0, 1, 2, 3, 4, 5, 6, 7, 255][Math.floor(rand() * 9)];
      else ihdr[12] = [0, 1, 2, 255][Math.floor(rand() * 4)];
      return fileOf(list);
    }
    case 3: // cut short anywhere
      return file.subarray(0, Math.floor(rand() * file.length));
    case 4: { // chunks dropped, repeated or reordered
      const c = Math.floor(rand() * list.length);
      if (rand() < 0.5) list.splice(c, 1);
      else list.splice(Math.floor(rand() * list.length), 0, list[c]);
      return fileOf(list);
    }
    case 5: { // a chunk's length field lies (its checksum no longer fits)
      const out = Buffer.from(file);
      let pos = 8;
      const stop = Math.floor(rand() * list.length);
      for (let i = 0; i < stop; i++) pos += 12 + list[i].data.length;
      if (pos + 4 <= out.length) out.writeUInt32BE([0, 1, 13, 0x7fffffff, 0xffffffff][Math.floor(rand() * 5)], pos);
      return out;
    }
    default: { // a palette or transparency chunk of any length
      const type = rand() < 0.5 ? 'PLTE' : 'tRNS';
      const data = Buffer.from(Array.from({ length: Math.floor(rand() * 800) }, () => Math.floor(rand() * 256)));
      const others = list.filter((c) => c.type !== type);
      others.splice(1, 0, { type, data });
      return fileOf(others);
    }
  }
}

test('every standard PNG an independent writer makes reads back to its pixels', () => {
  const rand = seeded(2027);
  for (let i = 0; i < 600; i++) {
    const png = randomPng(rand);
    const name = `case ${i}: type ${png.type}, ${png.depth}-bit, ${png.width} × ${png.height}${png.interlace ? ', interlaced' : ''}`;
    const img = P.decodePNG(png.file);
    assert.equal(img.width, png.width, name);
    assert.equal(img.height, png.height, name);
    assert.deepEqual(Buffer.from(img.rgba), png.rgba, name);
  }
});

test('a damaged PNG is read as what it claims within the cap, or refused with a plain error', () => {
  const rand = seeded(31);
  // Some caps below the generated sizes, so that the cap is put to the test.
  const caps = [64, 256, 96 * 96, 4096 * 4096];
  for (let i = 0; i < 3000; i++) {
    const png = randomPng(rand);
    let file = png.file;
    for (let n = 1 + Math.floor(rand() * 3); n > 0; n--) file = mutate(file, rand);
    const cap = caps[i % caps.length];
    readOrRefuse(file, cap, `case ${i} (${file.length} bytes, cap ${cap})`);
  }
  // Beside generated files, bytes that are barely a PNG at all.
  const sig = [137, 80, 78, 71, 13, 10, 26, 10];
  for (let i = 0; i < 500; i++) {
    const body = Buffer.from(Array.from({ length: Math.floor(rand() * 200) }, () => Math.floor(rand() * 256)));
    readOrRefuse(Buffer.concat([Buffer.from(sig), body]), 4096 * 4096, `junk ${i}`);
  }
});

test('image data that zlib inflates is inflated here to the same bytes, however damaged', () => {
  const rand = seeded(5);
  let agreed = 0;
  for (let i = 0; i < 3000; i++) {
    const data = Buffer.from(Array.from({ length: Math.floor(rand() * 600) }, () =>
      rand() < 0.6 ? 'cat'.charCodeAt(Math.floor(rand() * 3)) : Math.floor(rand() * 256)));
    const stream = Buffer.from(zlib.deflateSync(data, { level: Math.floor(rand() * 10), strategy: Math.floor(rand() * 5) }));
    for (let n = Math.floor(rand() * 3); n > 0; n--) stream[2 + Math.floor(rand() * (stream.length - 2))] ^= 1 << Math.floor(rand() * 8);
    let theirs = null, refusal = '';
    try {
      theirs = zlib.inflateSync(stream);
    } catch (e) {
      refusal = e.message;
    }
    let ours = null;
    try {
      ours = P.zlibDecompress(stream, 1 << 20);
    } catch (e) {
      assert.equal(e.constructor, Error, `case ${i}: ${e.constructor.name}: ${e.message}`);
      assert.match(e.message, PLAIN, `case ${i}`);
    }
    if (theirs) {
      assert.ok(ours, `case ${i}: zlib inflates it, the reader refuses it`);
      assert.deepEqual(Buffer.from(ours), theirs, `case ${i}`);
      agreed++;
    } else if (ours) {
      // The reader is kinder in the ways LENIENT names only.
      assert.match(refusal, LENIENT, `case ${i}: zlib refuses it (${refusal}), the reader reads it`);
      let raw;
      try {
        raw = zlib.inflateRawSync(stream.subarray(2));
      } catch (e) {
        raw = null;
      }
      if (raw) assert.deepEqual(Buffer.from(ours), raw, `case ${i}`);
    }
  }
  assert.ok(agreed > 600, `only ${agreed} streams were sound enough to compare`);
});
