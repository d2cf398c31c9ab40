// The studio's pure logic: PNG encoding and decoding, deflate and inflate,
// base64, flood fill, brushes, scaling and the undo history. PNG output is
// checked against node's own zlib, so the encoder is not judged by its own
// decoder alone.
import test from 'node:test';
import assert from 'node:assert/strict';
import zlib from 'node:zlib';

import * as P from '../../../page/js/pixel-core.js';

// ------------------------------------------------------------ helpers

function seeded(seed) {
  let s = seed >>> 0;
  return () => {
    s = (s * 1664525 + 1013904223) >>> 0;
    return s / 4294967296;
  };
}

function frame(fill) {
  const f = P.blankFrame();
  if (fill) for (let i = 0; i < 96 * 96; i++) f.set(fill(i % 96, Math.floor(i / 96)), i * 4);
  return f;
}

// An independent PNG reader: chunk CRCs, IHDR, and the pixels of an 8-bit
// RGBA or palette image through node's inflate.
function readPng(bytes) {
  const buf = Buffer.from(bytes);
  assert.deepEqual([...buf.subarray(0, 8)], [137, 80, 78, 71, 13, 10, 26, 10], 'PNG signature');
  let pos = 8;
  const chunks = [];
  while (pos < buf.length) {
    const len = buf.readUInt32BE(pos);
    const type = buf.toString('latin1', pos + 4, pos + 8);
    const data = buf.subarray(pos + 8, pos + 8 + len);
    const crc = buf.readUInt32BE(pos + 8 + len);
    assert.equal(crc, zlib.crc32 ? zlib.crc32(buf.subarray(pos + 4, pos + 8 + len)) : P.crc32(buf, pos + 4, pos + 8 + len), `CRC of ${type}`);
    chunks.push({ type, data });
    pos += 12 + len;
  }
  assert.equal(chunks[0].type, 'IHDR');
  assert.equal(chunks[chunks.length - 1].type, 'IEND');
  const ihdr = chunks[0].data;
  const width = ihdr.readUInt32BE(0), height = ihdr.readUInt32BE(4);
  const depth = ihdr[8], colorType = ihdr[9];
  const raw = zlib.inflateSync(Buffer.concat(chunks.filter((c) => c.type === 'IDAT').map((c) => c.data)));
  const bpp = colorType === 6 ? 4 : 1;
  const stride = width * bpp;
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
  let rgba = px;
  if (colorType === 3) {
    const plte = chunks.find((c) => c.type === 'PLTE').data;
    const trns = (chunks.find((c) => c.type === 'tRNS') || { data: Buffer.alloc(0) }).data;
    rgba = Buffer.alloc(width * height * 4);
    for (let i = 0; i < width * height; i++) {
      const k = px[i];
      rgba[i * 4] = plte[k * 3]; rgba[i * 4 + 1] = plte[k * 3 + 1]; rgba[i * 4 + 2] = plte[k * 3 + 2];
      rgba[i * 4 + 3] = k < trns.length ? trns[k] : 255;
    }
  }
  return { width, height, depth, colorType, rgba };
}

// A small reference encoder for the decoder's tests: any colour type and bit
// depth, optionally interlaced, filter 0, compressed by node's zlib.
function refPng(width, height, colorType, depth, samples, { plte, trns, interlace } = {}) {
  const ch = { 0: 1, 2: 3, 3: 1, 4: 2, 6: 4 }[colorType];
  const passes = interlace ? [[0, 0, 8, 8], [4, 0, 8, 8], [0, 4, 4, 8], [2, 0, 4, 4], [0, 2, 2, 4], [1, 0, 2, 2], [0, 1, 1, 2]] : [[0, 0, 1, 1]];
  const rows = [];
  for (const [x0, y0, dx, dy] of passes) {
    for (let y = y0; y < height; y += dy) {
      const vals = [];
      for (let x = x0; x < width; x += dx) for (let c = 0; c < ch; c++) vals.push(samples(x, y, c));
      if (!vals.length) continue;
      const bits = [];
      for (const v of vals) for (let b = depth - 1; b >= 0; b--) bits.push((v >> b) & 1);
      while (bits.length % 8) bits.push(0);
      const row = [0];
      for (let i = 0; i < bits.length; i += 8) row.push(parseInt(bits.slice(i, i + 8).join(''), 2));
      rows.push(...row);
    }
  }
  const chunk = (type, data) => {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(data.length, 0);
    head.write(type, 4, 'latin1');
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(P.crc32(Buffer.concat([head.subarray(4), data])), 0);
    return Buffer.concat([head, data, crc]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0); ihdr.writeUInt32BE(height, 4);
  ihdr[8] = depth; ihdr[9] = colorType; ihdr[12] = interlace ? 1 : 0;
  const parts = [Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', ihdr)];
  if (plte) parts.push(chunk('PLTE', Buffer.from(plte)));
  if (trns) parts.push(chunk('tRNS', Buffer.from(trns)));
  parts.push(chunk('IDAT', zlib.deflateSync(Buffer.from(rows))), chunk('IEND', Buffer.alloc(0)));
  return Buffer.concat(parts);
}

// ------------------------------------------------------------ deflate and inflate

test('deflate output inflates with zlib, and zlib output inflates here', () => {
  const rand = seeded(7);
  const cases = [
    ['empty', new Uint8Array(0)],
    ['one byte', Uint8Array.from([42])],
    ['long run', new Uint8Array(70000).fill(9)],
    ['random, incompressible', Uint8Array.from({ length: 70000 }, () => Math.floor(rand() * 256))],
    ['few symbols', Uint8Array.from({ length: 40000 }, () => Math.floor(rand() * 3))],
    ['repeating text', Buffer.from('the cat sat on the mat; '.repeat(3000))]
  ];
  for (const [name, data] of cases) {
    const ours = P.zlibCompress(data);
    assert.deepEqual(new Uint8Array(zlib.inflateSync(Buffer.from(ours))), new Uint8Array(data), `${name}: ours → zlib`);
    for (const level of [0, 1, 6, 9]) {
      const theirs = zlib.deflateSync(Buffer.from(data), { level });
      assert.deepEqual(P.zlibDecompress(theirs), new Uint8Array(data), `${name}: zlib level ${level} → ours`);
    }
  }
});

test('inflate refuses damaged streams instead of returning garbage', () => {
  const good = zlib.deflateSync(Buffer.from('hello hello hello hello'));
  const badChecksum = Buffer.from(good);
  badChecksum[badChecksum.length - 1] ^= 0xff;
  assert.throws(() => P.zlibDecompress(badChecksum), /checksum/);
  assert.throws(() => P.zlibDecompress(good.subarray(0, good.length - 8)), /inflate|zlib/);
  assert.throws(() => P.zlibDecompress(Buffer.from([0x78, 0x9c, 0xff, 0xff, 0xff, 0xff])), /inflate|zlib/);
  // A bomb: the output cap stops it.
  const bomb = zlib.deflateSync(Buffer.alloc(5 * 1024 * 1024));
  assert.throws(() => P.zlibDecompress(bomb, 1024 * 1024), /too large/);
});

// ------------------------------------------------------------ PNG

test('encodePNG writes 96 × 96 RGBA PNGs that an independent reader decodes exactly', () => {
  const rand = seeded(3);
  const images = {
    blank: frame(),
    'one pixel': (() => { const f = frame(); f.set([224, 72, 72, 255], (20 * 96 + 10) * 4); return f; })(),
    noise: frame(() => [rand() * 256, rand() * 256, rand() * 256, rand() * 256].map(Math.floor)),
    gradient: frame((x, y) => [x * 2, y * 2, (x + y) % 256, x < 48 ? 255 : 128])
  };
  for (const [name, img] of Object.entries(images)) {
    const png = P.encodePNG(img, 96, 96);
    const read = readPng(png);
    assert.equal(read.width, 96, name);
    assert.equal(read.height, 96, name);
    assert.equal(read.colorType, 6, name);
    assert.equal(read.depth, 8, name);
    assert.deepEqual(new Uint8Array(read.rgba), new Uint8Array(img.buffer), name);
    assert.deepEqual(P.decodePNG(png).rgba, img, `${name}: own decoder`);
  }
  // Pixel art compresses: a drawn cat is far below the 100,000-byte limit.
  assert.ok(P.encodePNG(images.gradient, 96, 96).length < 20000);
});

test('indexed PNGs keep every colour and transparency; more than 256 colours fall back to RGBA', () => {
  const art = frame((x, y) => (x + y) % 5 === 0 ? [0, 0, 0, 0] : [(x >> 3) * 20, (y >> 3) * 20, 90, y > 80 ? 128 : 255]);
  const png = P.encodePNG(art, 96, 96, { indexed: true });
  const read = readPng(png);
  assert.equal(read.colorType, 3);
  assert.deepEqual(new Uint8Array(read.rgba), new Uint8Array(art.buffer));
  const many = frame((x, y) => [x, y, 7, 255]);
  assert.equal(readPng(P.encodePNG(many, 96, 96, { indexed: true })).colorType, 6);
});

test('decodePNG reads every colour type, bit depth and interlacing', () => {
  const w = 13, h = 9; // odd sizes exercise partial bytes and empty interlace passes
  const cases = [
    ['grey 1-bit', 0, 1, (x, y) => (x + y) & 1, (x, y) => { const g = ((x + y) & 1) * 255; return [g, g, g, 255]; }],
    ['grey 4-bit', 0, 4, (x, y) => (x * y) & 15, (x, y) => { const g = ((x * y) & 15) * 17; return [g, g, g, 255]; }],
    ['grey 16-bit', 0, 16, (x) => x * 5000, (x) => { const g = (x * 5000) >> 8; return [g, g, g, 255]; }],
    ['rgb 8-bit', 2, 8, (x, y, c) => [x * 10, y * 20, 77][c], (x, y) => [x * 10, y * 20, 77, 255]],
    ['rgb 16-bit', 2, 16, (x, y, c) => [x * 4000, y * 7000, 65535][c], (x, y) => [(x * 4000) >> 8, (y * 7000) >> 8, 255, 255]],
    ['grey+alpha 8-bit', 4, 8, (x, y, c) => [x * 19, y * 28][c], (x, y) => [x * 19, x * 19, x * 19, y * 28]],
    ['rgba 16-bit', 6, 16, (x, y, c) => [x * 5000, 1000, y * 7000, 65535 - x * 5000][c],
      (x, y) => [(x * 5000) >> 8, 1000 >> 8, (y * 7000) >> 8, (65535 - x * 5000) >> 8]],
    ['palette 2-bit', 3, 2, (x, y) => (x + 2 * y) & 3, (x, y) => [[255, 0, 0, 0], [0, 255, 0, 128], [0, 0, 255, 255], [9, 9, 9, 255]][(x + 2 * y) & 3],
      { plte: [255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9], trns: [0, 128] }]
  ];
  for (const [name, type, depth, samples, expect, extra] of cases) {
    for (const interlace of [false, true]) {
      const png = refPng(w, h, type, depth, samples, Object.assign({ interlace }, extra));
      const img = P.decodePNG(png);
      assert.equal(img.width, w);
      assert.equal(img.height, h);
      for (let y = 0; y < h; y++) {
        for (let x = 0; x < w; x++) {
          const o = (y * w + x) * 4;
          assert.deepEqual([...img.rgba.subarray(o, o + 4)], expect(x, y), `${name}${interlace ? ' interlaced' : ''} at ${x},${y}`);
        }
      }
    }
  }
});

test('decodePNG rejects what is not a sound PNG', () => {
  const good = Buffer.from(P.encodePNG(frame(), 96, 96));
  const badCrc = Buffer.from(good); badCrc[30] ^= 1;
  const badData = Buffer.from(good); badData[good.length - 20] ^= 0xff;
  const cases = [
    ['not a PNG', Buffer.from('GIF89a...............................')],
    ['header checksum', badCrc],
    ['image data', badData],
    ['truncated', good.subarray(0, 60)]
  ];
  for (const [name, bytes] of cases) assert.throws(() => P.decodePNG(bytes), Error, name);
  assert.equal(P.pngInfo(Buffer.from('nope')), null);
  assert.deepEqual(P.pngInfo(good) && [P.pngInfo(good).width, P.pngInfo(good).height], [96, 96]);
});

// ------------------------------------------------------------ base64

test('base64 matches the standard alphabet and refuses data URLs and junk', () => {
  const rand = seeded(11);
  for (const n of [0, 1, 2, 3, 4, 5, 100, 1001]) {
    const bytes = Uint8Array.from({ length: n }, () => Math.floor(rand() * 256));
    const text = P.base64Encode(bytes);
    assert.equal(text, Buffer.from(bytes).toString('base64'));
    assert.deepEqual(P.base64Decode(text), bytes);
  }
  assert.deepEqual(P.base64Decode('aGVs\nbG8='), new Uint8Array(Buffer.from('hello')));
  for (const bad of ['data:image/png;base64,AAAA', 'abc', 'ab=c', 'a-b_', '@@@@']) {
    assert.throws(() => P.base64Decode(bad), /base64/, bad);
  }
});

// ------------------------------------------------------------ drawing

// Pictures as text rows: '.' transparent, letters are colours.
const COLORS = { '.': [0, 0, 0, 0], a: [10, 10, 10, 255], b: [200, 0, 0, 255], c: [0, 0, 200, 255], z: [5, 5, 5, 0] };
function pic(rows) {
  const h = rows.length, w = rows[0].length;
  const rgba = new Uint8ClampedArray(w * h * 4);
  rows.forEach((r, y) => [...r].forEach((ch, x) => rgba.set(COLORS[ch], (y * w + x) * 4)));
  return { rgba, w, h };
}
function rowsOf(img) {
  const names = Object.keys(COLORS).filter((k) => k !== 'z');
  const out = [];
  for (let y = 0; y < img.h; y++) {
    let row = '';
    for (let x = 0; x < img.w; x++) {
      const p = [...img.rgba.subarray((y * img.w + x) * 4, (y * img.w + x) * 4 + 4)];
      row += names.find((k) => (COLORS[k][3] === 0 && p[3] === 0) || COLORS[k].every((v, i) => v === p[i])) || '?';
    }
    out.push(row);
  }
  return out;
}

test('flood fill colours exactly the 4-connected region', () => {
  const cases = [
    {
      name: 'stays inside a closed outline',
      before: ['aaaaa', 'a...a', 'a...a', 'aaaaa', '.....'], at: [2, 1], color: 'b',
      after: ['aaaaa', 'abbba', 'abbba', 'aaaaa', '.....'], changed: 6
    },
    {
      name: 'does not leak through a diagonal gap',
      before: ['a....', '.a...', '..a..', '...a.', '....a'], at: [4, 0], color: 'c',
      after: ['acccc', '.accc', '..acc', '...ac', '....a'], changed: 10
    },
    {
      name: 'transparent pixels of any RGB are one region',
      before: ['.z.', 'zaz', '.z.'], at: [0, 0], color: 'b',
      after: ['bbb', 'bab', 'bbb'], changed: 8
    },
    {
      name: 'filling with the same colour changes nothing',
      before: ['aa', 'aa'], at: [1, 1], color: 'a', after: ['aa', 'aa'], changed: 0
    },
    {
      name: 'outside the picture changes nothing',
      before: ['..', '..'], at: [5, 0], color: 'b', after: ['..', '..'], changed: 0
    }
  ];
  for (const c of cases) {
    const img = pic(c.before);
    const n = P.floodFill(img.rgba, img.w, img.h, c.at[0], c.at[1], COLORS[c.color]);
    assert.equal(n, c.changed, c.name);
    assert.deepEqual(rowsOf(img), c.after, c.name);
  }
});

test('brush strokes are continuous and clipped at the edges', () => {
  const img = pic(['.......', '.......', '.......', '.......']);
  P.line(img.rgba, img.w, img.h, 0, 0, 6, 3, 1, COLORS.a);
  assert.deepEqual(rowsOf(img), ['a......', '.aa....', '...aa..', '.....aa']);
  const edge = pic(['...', '...', '...']);
  assert.equal(P.stamp(edge.rgba, 3, 3, 0, 0, 3, COLORS.b), 4);
  assert.deepEqual(rowsOf(edge), ['bb.', 'bb.', '...']);
  assert.equal(P.stamp(edge.rgba, 3, 3, 0, 0, 3, COLORS.b), 0, 'repainting the same colour changes nothing');
});

test('fitFrame scales any picture into 96 × 96 without blur, standing on the bottom edge', () => {
  const small = new Uint8ClampedArray(48 * 48 * 4);
  small.set([1, 2, 3, 255], (10 * 48 + 5) * 4);
  const big = P.fitFrame(small, 48, 48);
  assert.deepEqual([...P.getPixel(big, 96, 10, 20)], [1, 2, 3, 255]);
  assert.deepEqual([...P.getPixel(big, 96, 11, 21)], [1, 2, 3, 255]);
  assert.deepEqual([...P.getPixel(big, 96, 12, 20)], [0, 0, 0, 0]);
  // A wide picture is centred and sits on the bottom edge.
  const wide = new Uint8ClampedArray(192 * 96 * 4).fill(255);
  const fitted = P.fitFrame(wide, 192, 96);
  assert.equal(P.getPixel(fitted, 96, 48, 47)[3], 0);
  assert.equal(P.getPixel(fitted, 96, 48, 48)[3], 255);
  assert.equal(P.getPixel(fitted, 96, 0, 95)[3], 255);
});

// ------------------------------------------------------------ history

test('undo and redo walk the edits back and forth; a new edit drops the redo steps', () => {
  const frames = [Uint8ClampedArray.of(0), Uint8ClampedArray.of(10)];
  const h = new P.History(3);
  const edit = (i, v) => {
    h.record([{ index: i, before: frames[i] }]);
    frames[i] = Uint8ClampedArray.of(v);
  };
  const values = () => frames.map((f) => f[0]);
  edit(0, 1); edit(1, 11); edit(0, 2);
  assert.deepEqual(values(), [2, 11]);
  assert.deepEqual(h.undo(frames), [0]);
  assert.deepEqual(values(), [1, 11]);
  h.undo(frames);
  assert.deepEqual(values(), [1, 10]);
  assert.deepEqual(h.redo(frames), [1]);
  assert.deepEqual(values(), [1, 11]);
  edit(1, 12);
  assert.equal(h.canRedo(), false, 'a new edit clears redo');
  assert.equal(h.redo(frames), null);
  h.undo(frames); h.undo(frames); h.undo(frames);
  assert.deepEqual(values(), [0, 10]);
  assert.equal(h.undo(frames), null);
  // Past the limit the oldest step is forgotten.
  const small = new P.History(2);
  const f1 = [Uint8ClampedArray.of(0)];
  for (const v of [1, 2, 3]) {
    small.record([{ index: 0, before: f1[0] }]);
    f1[0] = Uint8ClampedArray.of(v);
  }
  small.undo(f1); small.undo(f1);
  assert.equal(f1[0][0], 1);
  assert.equal(small.undo(f1), null);
  // One step may hold several frames (replace all).
  const h2 = new P.History();
  const f2 = [Uint8ClampedArray.of(1), Uint8ClampedArray.of(2)];
  h2.record([{ index: 0, before: f2[0] }, { index: 1, before: f2[1] }]);
  f2[0] = Uint8ClampedArray.of(8); f2[1] = Uint8ClampedArray.of(9);
  assert.deepEqual(h2.undo(f2).sort(), [0, 1]);
  assert.deepEqual(f2.map((f) => f[0]), [1, 2]);
});

test('frames survive the trip through bare base64 PNG text', () => {
  const f = frame((x, y) => (x === 10 && y === 20 ? [224, 72, 72, 255] : [0, 0, 0, 0]));
  const text = P.frameToBase64(f);
  assert.match(text, /^[A-Za-z0-9+/]+=*$/);
  assert.ok(Buffer.from(text, 'base64').length <= 100000);
  assert.deepEqual(P.frameFromBase64(text), f);
  assert.deepEqual(P.frameFromBase64(P.frameToBase64(f, { indexed: true })), f);
});
