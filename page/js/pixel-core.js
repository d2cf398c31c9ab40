/*
 * Pixel studio logic that needs no browser: PNG encoding and decoding,
 * base64, flood fill, scaling and the undo history. The PNG framing is ours
 * rather than a canvas's: the page runs from a file URL inside WebKit, where
 * a canvas that touched a local image may refuse to give its pixels back,
 * and a canvas premultiplies alpha, so a half-transparent pixel would not
 * come back as it was drawn. Used by the page and by node's test runner.
 */
import { inflateSync, zlibSync } from 'fflate';

var SIZE = 96;

// ---------------------------------------------------------------- checksums

var CRC_TABLE = (function () {
  var table = new Uint32Array(256);
  for (var n = 0; n < 256; n++) {
    var c = n;
    for (var k = 0; k < 8; k++) c = (c & 1) ? (0xedb88320 ^ (c >>> 1)) : (c >>> 1);
    table[n] = c >>> 0;
  }
  return table;
})();

/**
 * @param {ArrayLike<number>} bytes
 * @param {number} [start]
 * @param {number} [end]
 */
function crc32(bytes, start, end) {
  var c = 0xffffffff;
  var s = start || 0;
  var e = end === undefined ? bytes.length : end;
  for (var i = s; i < e; i++) c = CRC_TABLE[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

/**
 * @param {ArrayLike<number>} bytes
 */
function adler32(bytes) {
  var a = 1, b = 0;
  var i = 0, n = bytes.length;
  while (i < n) {
    // 5552 is the largest run that cannot overflow before the modulo.
    var end = Math.min(i + 5552, n);
    for (; i < end; i++) { a += bytes[i]; b += a; }
    a %= 65521; b %= 65521;
  }
  return ((b << 16) | a) >>> 0;
}

// ---------------------------------------------------------------- zlib

// The zlib streams inside PNG files go through fflate. The engines' own
// CompressionStream("deflate") is exact as well, but only asynchronous, and
// the studio encodes and decodes frames inside synchronous steps (the
// hand-off answered in the same turn, undo snapshots, backups). fflate is
// synchronous, and writing into a buffer of the caller's cap bounds the
// memory a hostile stream can take.

/**
 * @param {ArrayLike<number> | ArrayBuffer} data
 * @returns {Uint8Array}
 */
function zlibCompress(data) {
  return zlibSync(toBytes(data), { level: 9 });
}

/**
 * Inflates a zlib stream and checks its Adler-32 trailer. `limit` caps the
 * output (default 64 MiB); more throws "inflate: output too large".
 * @param {ArrayLike<number> | ArrayBuffer} data
 * @param {number} [limit]
 * @returns {Uint8Array}
 */
function zlibDecompress(data, limit) {
  var input = toBytes(data);
  if (input.length < 6) throw new Error('zlib: too short');
  var cmf = input[0], flg = input[1];
  if ((cmf & 0x0f) !== 8 || ((cmf << 8) | flg) % 31 !== 0) throw new Error('zlib: bad header');
  if (flg & 0x20) throw new Error('zlib: preset dictionary not supported');
  var max = limit || 64 * 1024 * 1024;
  // One byte past the cap: output that fills it did not fit. fflate drops
  // what does not fit a buffer it was given rather than growing it.
  var out;
  try {
    out = inflateSync(input.subarray(2), { out: new Uint8Array(max + 1) });
  } catch (e) {
    throw new Error('inflate: ' + (e instanceof Error ? e.message : String(e)), { cause: e });
  }
  if (out.length > max) throw new Error('inflate: output too large');
  if (readU32(input, input.length - 4) !== adler32(out)) throw new Error('zlib: checksum mismatch');
  return out.slice();
}

// ---------------------------------------------------------------- PNG

var PNG_SIG = [137, 80, 78, 71, 13, 10, 26, 10];

/**
 * @param {Uint8Array} buf
 * @param {number} at
 * @param {number} v
 */
function writeU32(buf, at, v) {
  buf[at] = (v >>> 24) & 0xff;
  buf[at + 1] = (v >>> 16) & 0xff;
  buf[at + 2] = (v >>> 8) & 0xff;
  buf[at + 3] = v & 0xff;
}
/**
 * @param {ArrayLike<number>} buf
 * @param {number} at
 */
function readU32(buf, at) {
  return ((buf[at] << 24) | (buf[at + 1] << 16) | (buf[at + 2] << 8) | buf[at + 3]) >>> 0;
}

/**
 * @param {string} type
 * @param {Uint8Array} data
 */
function chunk(type, data) {
  var out = new Uint8Array(12 + data.length);
  writeU32(out, 0, data.length);
  for (var i = 0; i < 4; i++) out[4 + i] = type.charCodeAt(i);
  out.set(data, 8);
  writeU32(out, 8 + data.length, crc32(out, 4, 8 + data.length));
  return out;
}

/**
 * @param {number} a
 * @param {number} b
 * @param {number} c
 */
function paeth(a, b, c) {
  var p = a + b - c;
  var pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  if (pb <= pc) return b;
  return c;
}

// Filters each scanline with whichever of the five filters gives the
// smallest sum of absolute values (the usual heuristic).
/**
 * @param {Uint8Array} raw
 * @param {number} width
 * @param {number} height
 * @param {number} bpp
 */
function filterRows(raw, width, height, bpp) {
  var stride = width * bpp;
  var out = new Uint8Array((stride + 1) * height);
  var cand = [];
  for (var f = 0; f < 5; f++) cand.push(new Uint8Array(stride));
  var zero = new Uint8Array(stride);
  for (var y = 0; y < height; y++) {
    var row = raw.subarray(y * stride, (y + 1) * stride);
    var up = y > 0 ? raw.subarray((y - 1) * stride, y * stride) : zero;
    var c0 = cand[0], c1 = cand[1], c2 = cand[2], c3 = cand[3], c4 = cand[4];
    var s0 = 0, s1 = 0, s2 = 0, s3 = 0, s4 = 0;
    for (var x = 0; x < stride; x++) {
      var cur = row[x];
      var a = x >= bpp ? row[x - bpp] : 0;
      var b = up[x];
      var c = x >= bpp ? up[x - bpp] : 0;
      var p = a + b - c;
      var pa = p > a ? p - a : a - p, pb = p > b ? p - b : b - p, pc = p > c ? p - c : c - p;
      var pred = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
      var v0 = cur, v1 = (cur - a) & 255, v2 = (cur - b) & 255, v3 = (cur - ((a + b) >> 1)) & 255, v4 = (cur - pred) & 255;
      c0[x] = v0; c1[x] = v1; c2[x] = v2; c3[x] = v3; c4[x] = v4;
      s0 += v0 < 128 ? v0 : 256 - v0;
      s1 += v1 < 128 ? v1 : 256 - v1;
      s2 += v2 < 128 ? v2 : 256 - v2;
      s3 += v3 < 128 ? v3 : 256 - v3;
      s4 += v4 < 128 ? v4 : 256 - v4;
    }
    var sums = [s0, s1, s2, s3, s4];
    var best = 0;
    for (f = 1; f < 5; f++) if (sums[f] < sums[best]) best = f;
    out[y * (stride + 1)] = best;
    out.set(cand[best], y * (stride + 1) + 1);
  }
  return out;
}

/**
 * @param {Uint8Array[]} parts
 */
function concat(parts) {
  var n = 0;
  for (var i = 0; i < parts.length; i++) n += parts[i].length;
  var out = new Uint8Array(n);
  var at = 0;
  for (i = 0; i < parts.length; i++) { out.set(parts[i], at); at += parts[i].length; }
  return out;
}

// Encodes RGBA pixels as a PNG. By default an 8-bit RGBA image (read by
// every decoder); with {indexed: true} a palette image when the picture
// has at most 256 colours, which keeps backups small.
/**
 * @param {Uint8ClampedArray} rgba
 * @param {number} width
 * @param {number} height
 * @param {{indexed?: boolean}} [options]
 */
function encodePNG(rgba, width, height, options) {
  var opts = options || {};
  var ihdr = new Uint8Array(13);
  writeU32(ihdr, 0, width);
  writeU32(ihdr, 4, height);
  ihdr[8] = 8;
  var parts = [new Uint8Array(PNG_SIG)];
  var raw, bpp;
  var palette = opts.indexed ? buildPalette(rgba) : null;
  if (palette) {
    ihdr[9] = 3;
    bpp = 1;
    raw = palette.indices;
  } else {
    ihdr[9] = 6;
    bpp = 4;
    raw = toBytes(rgba);
  }
  parts.push(chunk('IHDR', ihdr));
  if (palette) {
    var n = palette.colors.length;
    var plte = new Uint8Array(n * 3);
    var trns = new Uint8Array(n);
    var lastOpaque = -1;
    for (var i = 0; i < n; i++) {
      var c = palette.colors[i];
      plte[i * 3] = (c >>> 24) & 0xff;
      plte[i * 3 + 1] = (c >>> 16) & 0xff;
      plte[i * 3 + 2] = (c >>> 8) & 0xff;
      trns[i] = c & 0xff;
      if (trns[i] !== 255) lastOpaque = i;
    }
    parts.push(chunk('PLTE', plte));
    if (lastOpaque >= 0) parts.push(chunk('tRNS', trns.subarray(0, lastOpaque + 1)));
  }
  parts.push(chunk('IDAT', zlibCompress(filterRows(raw, width, height, bpp))));
  parts.push(chunk('IEND', new Uint8Array(0)));
  return concat(parts);
}

/**
 * @param {Uint8ClampedArray} rgba
 */
function buildPalette(rgba) {
  var map = new Map();
  /** @type {number[]} */
  var colors = [];
  var px = rgba.length >> 2;
  var indices = new Uint8Array(px);
  for (var i = 0; i < px; i++) {
    var a = rgba[i * 4 + 3];
    // Every fully transparent pixel shares one entry.
    var key = a === 0 ? 0 : (((rgba[i * 4] << 24) | (rgba[i * 4 + 1] << 16) |
      (rgba[i * 4 + 2] << 8) | a) >>> 0);
    var idx = map.get(key);
    if (idx === undefined) {
      if (colors.length === 256) return null;
      idx = colors.length;
      map.set(key, idx);
      colors.push(key);
    }
    indices[i] = idx;
  }
  // Transparent entries first keeps the tRNS chunk short.
  var order = colors.map(function (c, k) { return k; });
  order.sort(function (x, y) {
    var ax = colors[x] & 0xff, ay = colors[y] & 0xff;
    if ((ax === 255) !== (ay === 255)) return ax === 255 ? 1 : -1;
    return x - y;
  });
  var remap = new Uint8Array(colors.length);
  var sorted = [];
  for (i = 0; i < order.length; i++) { remap[order[i]] = i; sorted.push(colors[order[i]]); }
  for (i = 0; i < px; i++) indices[i] = remap[indices[i]];
  return { colors: sorted, indices: indices };
}

// Reads the header of a PNG: {width, height, colorType, bitDepth} or null.
/**
 * @param {ArrayLike<number>} bytes
 */
function pngInfo(bytes) {
  bytes = toBytes(bytes);
  if (bytes.length < 33) return null;
  for (var i = 0; i < 8; i++) if (bytes[i] !== PNG_SIG[i]) return null;
  if (readU32(bytes, 8) !== 13) return null;
  if (String.fromCharCode(bytes[12], bytes[13], bytes[14], bytes[15]) !== 'IHDR') return null;
  if (crc32(bytes, 12, 29) !== readU32(bytes, 29)) return null;
  return {
    width: readU32(bytes, 16), height: readU32(bytes, 20),
    bitDepth: bytes[24], colorType: bytes[25], interlace: bytes[28]
  };
}

/** @type {Record<number, number>} */
var CHANNELS = { 0: 1, 2: 3, 3: 1, 4: 2, 6: 4 };
var ADAM7 = [[0, 0, 8, 8], [4, 0, 8, 8], [0, 4, 4, 8], [2, 0, 4, 4], [0, 2, 2, 4], [1, 0, 2, 2], [0, 1, 1, 2]];

// Decodes any standard PNG (all colour types and bit depths, interlaced or
// not) to 8-bit RGBA. Throws a plain Error on anything malformed.
/**
 * @param {ArrayLike<number> | ArrayBuffer} input
 * @param {number} maxPixels
 */
function decodePNG(input, maxPixels) {
  var bytes = toBytes(input);
  var info = pngInfo(bytes);
  if (!info) throw new Error('png: not a PNG image');
  var w = info.width, h = info.height, depth = info.bitDepth, type = info.colorType;
  if (!w || !h || w * h > (maxPixels || 4096 * 4096)) throw new Error('png: unsupported size');
  var ch = CHANNELS[type];
  if (!ch) throw new Error('png: bad colour type');
  var okDepth = type === 0 ? [1, 2, 4, 8, 16] : type === 3 ? [1, 2, 4, 8] : [8, 16];
  if (okDepth.indexOf(depth) < 0) throw new Error('png: bad bit depth');
  var pos = 8;
  var idat = [];
  /** @type {Uint8Array | null} */
  var plte = null;
  /** @type {Uint8Array | null} */
  var trns = null;
  while (pos + 12 <= bytes.length) {
    var len = readU32(bytes, pos);
    var name = String.fromCharCode(bytes[pos + 4], bytes[pos + 5], bytes[pos + 6], bytes[pos + 7]);
    if (pos + 12 + len > bytes.length) throw new Error('png: truncated chunk');
    var data = bytes.subarray(pos + 8, pos + 8 + len);
    if (crc32(bytes, pos + 4, pos + 8 + len) !== readU32(bytes, pos + 8 + len)) {
      throw new Error('png: bad checksum in ' + name);
    }
    if (name === 'IDAT') idat.push(data);
    else if (name === 'PLTE') plte = data;
    else if (name === 'tRNS') trns = data;
    else if (name === 'IEND') break;
    pos += 12 + len;
  }
  if (!idat.length) throw new Error('png: no image data');
  if (type === 3 && !plte) throw new Error('png: palette missing');
  var bitsPerPixel = ch * depth;
  var bpp = Math.max(1, bitsPerPixel >> 3);
  var passes = info.interlace ? ADAM7 : [[0, 0, 1, 1]];
  var expected = 0;
  passes.forEach(function (p) {
    var pw = Math.ceil((w - p[0]) / p[2]), ph = Math.ceil((h - p[1]) / p[3]);
    if (pw > 0 && ph > 0) expected += ph * (1 + Math.ceil(pw * bitsPerPixel / 8));
  });
  var raw = zlibDecompress(concat(idat), expected + 1024);
  if (raw.length < expected) throw new Error('png: image data too short');
  var out = new Uint8ClampedArray(w * h * 4);
  var at = 0;
  passes.forEach(function (p) {
    var pw = Math.ceil((w - p[0]) / p[2]), ph = Math.ceil((h - p[1]) / p[3]);
    if (pw <= 0 || ph <= 0) return;
    var stride = Math.ceil(pw * bitsPerPixel / 8);
    var prev = new Uint8Array(stride);
    var cur = new Uint8Array(stride);
    for (var y = 0; y < ph; y++) {
      var f = raw[at++];
      for (var x = 0; x < stride; x++) {
        var v = raw[at++];
        var a = x >= bpp ? cur[x - bpp] : 0;
        var b = prev[x];
        var c = x >= bpp ? prev[x - bpp] : 0;
        if (f === 1) v += a;
        else if (f === 2) v += b;
        else if (f === 3) v += (a + b) >> 1;
        else if (f === 4) v += paeth(a, b, c);
        else if (f !== 0) throw new Error('png: bad filter');
        cur[x] = v & 0xff;
      }
      for (x = 0; x < pw; x++) {
        var px = p[0] + x * p[2], py = p[1] + y * p[3];
        writePixel(out, (py * w + px) * 4, cur, x, type, depth, ch, plte, trns);
      }
      var t = prev; prev = cur; cur = t;
    }
  });
  return { width: w, height: h, rgba: out };
}

/**
 * @param {Uint8Array} row
 * @param {number} index
 * @param {number} depth
 */
function sample(row, index, depth) {
  if (depth === 8) return row[index];
  if (depth === 16) return row[index * 2]; // the high byte is enough for 8-bit output
  var perByte = 8 / depth;
  var byte = row[Math.floor(index / perByte)];
  var shift = 8 - depth - (index % perByte) * depth;
  return (byte >> shift) & ((1 << depth) - 1);
}

/**
 * @param {Uint8Array} row
 * @param {number} index
 */
function sample16(row, index) { return (row[index * 2] << 8) | row[index * 2 + 1]; }

/**
 * @param {Uint8ClampedArray} out
 * @param {number} o
 * @param {Uint8Array} row
 * @param {number} x
 * @param {number} type
 * @param {number} depth
 * @param {number} ch
 * @param {Uint8Array | null} plte
 * @param {Uint8Array | null} trns
 */
function writePixel(out, o, row, x, type, depth, ch, plte, trns) {
  var scale = depth < 8 ? 255 / ((1 << depth) - 1) : 1;
  if (type === 3) {
    var idx = sample(row, x, depth);
    if (!plte || idx * 3 + 2 >= plte.length) { out[o + 3] = 0; return; }
    out[o] = plte[idx * 3]; out[o + 1] = plte[idx * 3 + 1]; out[o + 2] = plte[idx * 3 + 2];
    out[o + 3] = trns && idx < trns.length ? trns[idx] : 255;
  } else if (type === 0) {
    var g = sample(row, x, depth);
    var g8 = Math.round(g * scale);
    out[o] = out[o + 1] = out[o + 2] = g8;
    var transparent = false;
    if (trns && trns.length >= 2) {
      var key = (trns[0] << 8) | trns[1];
      transparent = depth === 16 ? sample16(row, x) === key : g === key;
    }
    out[o + 3] = transparent ? 0 : 255;
  } else if (type === 4) {
    out[o] = out[o + 1] = out[o + 2] = sample(row, x * 2, depth);
    out[o + 3] = sample(row, x * 2 + 1, depth);
  } else if (type === 2) {
    out[o] = sample(row, x * 3, depth);
    out[o + 1] = sample(row, x * 3 + 1, depth);
    out[o + 2] = sample(row, x * 3 + 2, depth);
    var opaque = true;
    if (trns && trns.length >= 6) {
      if (depth === 16) {
        opaque = !(sample16(row, x * 3) === ((trns[0] << 8) | trns[1]) &&
          sample16(row, x * 3 + 1) === ((trns[2] << 8) | trns[3]) &&
          sample16(row, x * 3 + 2) === ((trns[4] << 8) | trns[5]));
      } else {
        opaque = !(out[o] === trns[1] && out[o + 1] === trns[3] && out[o + 2] === trns[5]);
      }
    }
    out[o + 3] = opaque ? 255 : 0;
  } else {
    out[o] = sample(row, x * 4, depth);
    out[o + 1] = sample(row, x * 4 + 1, depth);
    out[o + 2] = sample(row, x * 4 + 2, depth);
    out[o + 3] = sample(row, x * 4 + 3, depth);
  }
}

// ---------------------------------------------------------------- base64

var B64 = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
var B64_INDEX = (function () {
  var t = new Int16Array(256).fill(-1);
  for (var i = 0; i < 64; i++) t[B64.charCodeAt(i)] = i;
  return t;
})();

/**
 * @param {ArrayLike<number>} bytes
 */
function base64Encode(bytes) {
  bytes = toBytes(bytes);
  var out = [];
  var i = 0;
  for (; i + 2 < bytes.length; i += 3) {
    var n = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    out.push(B64[n >> 18], B64[(n >> 12) & 63], B64[(n >> 6) & 63], B64[n & 63]);
  }
  if (i < bytes.length) {
    var rest = bytes.length - i;
    var m = (bytes[i] << 16) | (rest > 1 ? bytes[i + 1] << 8 : 0);
    out.push(B64[m >> 18], B64[(m >> 12) & 63], rest > 1 ? B64[(m >> 6) & 63] : '=', '=');
  }
  return out.join('');
}

// Strict standard base64 (line breaks skipped); throws on anything else.
/**
 * @param {string} text
 */
function base64Decode(text) {
  if (typeof text !== 'string') throw new Error('base64: not a string');
  var clean = text.replace(/[\r\n]/g, '');
  if (clean.length % 4 !== 0) throw new Error('base64: bad length');
  var pad = 0;
  if (clean.endsWith('==')) pad = 2; else if (clean.endsWith('=')) pad = 1;
  var out = new Uint8Array(clean.length / 4 * 3 - pad);
  var o = 0;
  for (var i = 0; i < clean.length; i += 4) {
    var v = [0, 0, 0, 0];
    for (var k = 0; k < 4; k++) {
      var ch = clean.charCodeAt(i + k);
      var isPad = ch === 61 && i + k >= clean.length - pad;
      var d = isPad ? 0 : (ch < 256 ? B64_INDEX[ch] : -1);
      if (d < 0) throw new Error('base64: bad character');
      v[k] = d;
    }
    var n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
    if (o < out.length) out[o++] = n >> 16;
    if (o < out.length) out[o++] = (n >> 8) & 0xff;
    if (o < out.length) out[o++] = n & 0xff;
  }
  return out;
}

// ---------------------------------------------------------------- pixels

/**
 * @param {ArrayLike<number> | ArrayBuffer} data
 */
function toBytes(data) {
  if (data instanceof Uint8Array) return data;
  if (data instanceof Uint8ClampedArray) return new Uint8Array(data.buffer, data.byteOffset, data.length);
  if (data instanceof ArrayBuffer) return new Uint8Array(data);
  if (Array.isArray(data)) return Uint8Array.from(data);
  var view = /** @type {any} */ (data);
  if (view && view.buffer instanceof ArrayBuffer) return new Uint8Array(view.buffer, view.byteOffset, view.byteLength);
  throw new Error('expected bytes');
}

function blankFrame() { return new Uint8ClampedArray(SIZE * SIZE * 4); }

// Colour as [r, g, b, a]; from "#rrggbb" or "#rrggbbaa".
/**
 * @param {string} hex
 */
function parseColor(hex) {
  var m = /^#?([0-9a-f]{6})([0-9a-f]{2})?$/i.exec(String(hex));
  if (!m) return [0, 0, 0, 255];
  var n = parseInt(m[1], 16);
  return [(n >> 16) & 255, (n >> 8) & 255, n & 255, m[2] ? parseInt(m[2], 16) : 255];
}

/**
 * @param {number[]} c
 */
function colorHex(c) {
  var h = /** @param {number} v */ function (v) { return (v | 256).toString(16).slice(1); };
  return '#' + h(c[0]) + h(c[1]) + h(c[2]);
}

/**
 * @param {Uint8ClampedArray} rgba
 * @param {number} w
 * @param {number} x
 * @param {number} y
 */
function getPixel(rgba, w, x, y) {
  var o = (y * w + x) * 4;
  return [rgba[o], rgba[o + 1], rgba[o + 2], rgba[o + 3]];
}

/**
 * @param {Uint8ClampedArray} rgba
 * @param {number} w
 * @param {number} h
 * @param {number} x
 * @param {number} y
 * @param {number[]} color
 */
function setPixel(rgba, w, h, x, y, color) {
  if (x < 0 || y < 0 || x >= w || y >= h) return false;
  var o = (y * w + x) * 4;
  if (rgba[o] === color[0] && rgba[o + 1] === color[1] &&
    rgba[o + 2] === color[2] && rgba[o + 3] === color[3]) return false;
  rgba[o] = color[0]; rgba[o + 1] = color[1]; rgba[o + 2] = color[2]; rgba[o + 3] = color[3];
  return true;
}

// Square brush of side `size` centred on (x, y); returns pixels changed.
/**
 * @param {Uint8ClampedArray} rgba
 * @param {number} w
 * @param {number} h
 * @param {number} x
 * @param {number} y
 * @param {number} size
 * @param {number[]} color
 */
function stamp(rgba, w, h, x, y, size, color) {
  var changed = 0;
  var off = Math.floor((size - 1) / 2);
  for (var dy = 0; dy < size; dy++) {
    for (var dx = 0; dx < size; dx++) {
      if (setPixel(rgba, w, h, x - off + dx, y - off + dy, color)) changed++;
    }
  }
  return changed;
}

// Bresenham line of brush stamps; returns pixels changed.
/**
 * @param {Uint8ClampedArray} rgba
 * @param {number} w
 * @param {number} h
 * @param {number} x0
 * @param {number} y0
 * @param {number} x1
 * @param {number} y1
 * @param {number} size
 * @param {number[]} color
 */
function line(rgba, w, h, x0, y0, x1, y1, size, color) {
  var changed = 0;
  var dx = Math.abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
  var dy = -Math.abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
  var err = dx + dy;
  for (;;) {
    changed += stamp(rgba, w, h, x0, y0, size, color);
    if (x0 === x1 && y0 === y1) break;
    var e2 = 2 * err;
    if (e2 >= dy) { err += dy; x0 += sx; }
    if (e2 <= dx) { err += dx; y0 += sy; }
  }
  return changed;
}

// Fills the 4-connected region of exactly the colour at (x, y). Every
// fully transparent pixel counts as the same colour whatever its RGB.
// Returns the number of pixels changed.
/**
 * @param {Uint8ClampedArray} rgba
 * @param {number} w
 * @param {number} h
 * @param {number} x
 * @param {number} y
 * @param {number[]} color
 */
function floodFill(rgba, w, h, x, y, color) {
  if (x < 0 || y < 0 || x >= w || y >= h) return 0;
  var target = getPixel(rgba, w, x, y);
  var same = /** @param {number} o */ function (o) {
    if (target[3] === 0) return rgba[o + 3] === 0;
    return rgba[o] === target[0] && rgba[o + 1] === target[1] &&
      rgba[o + 2] === target[2] && rgba[o + 3] === target[3];
  };
  if (target[3] === 0 ? color[3] === 0 :
    (target[0] === color[0] && target[1] === color[1] && target[2] === color[2] && target[3] === color[3])) {
    return 0;
  }
  var seen = new Uint8Array(w * h);
  var stack = [x, y];
  var changed = 0;
  while (stack.length) {
    var py = /** @type {number} */ (stack.pop()), px = /** @type {number} */ (stack.pop());
    var lx = px;
    while (lx > 0 && !seen[py * w + lx - 1] && same((py * w + lx - 1) * 4)) lx--;
    var rx = px;
    while (rx < w - 1 && !seen[py * w + rx + 1] && same((py * w + rx + 1) * 4)) rx++;
    for (var i = lx; i <= rx; i++) {
      var p = py * w + i;
      if (seen[p]) continue;
      seen[p] = 1;
      var o = p * 4;
      rgba[o] = color[0]; rgba[o + 1] = color[1]; rgba[o + 2] = color[2]; rgba[o + 3] = color[3];
      changed++;
      if (py > 0 && !seen[p - w] && same((p - w) * 4)) stack.push(i, py - 1);
      if (py < h - 1 && !seen[p + w] && same((p + w) * 4)) stack.push(i, py + 1);
    }
  }
  return changed;
}

// Fits a picture of any size into a 96 × 96 frame: pictures that are a
// whole-number fraction or multiple of 96 scale without blur; others are
// scaled with nearest-neighbour sampling and centred, keeping their shape.
/**
 * @param {Uint8ClampedArray} rgba
 * @param {number} w
 * @param {number} h
 */
function fitFrame(rgba, w, h) {
  if (w === SIZE && h === SIZE) return new Uint8ClampedArray(rgba);
  var scale = Math.min(SIZE / w, SIZE / h);
  var dw = Math.max(1, Math.round(w * scale)), dh = Math.max(1, Math.round(h * scale));
  var ox = Math.floor((SIZE - dw) / 2), oy = SIZE - dh; // stand on the bottom edge
  var out = blankFrame();
  for (var y = 0; y < dh; y++) {
    var sy = Math.min(h - 1, Math.floor((y + 0.5) / scale));
    for (var x = 0; x < dw; x++) {
      var sx = Math.min(w - 1, Math.floor((x + 0.5) / scale));
      var s = (sy * w + sx) * 4, d = ((oy + y) * SIZE + ox + x) * 4;
      out[d] = rgba[s]; out[d + 1] = rgba[s + 1]; out[d + 2] = rgba[s + 2]; out[d + 3] = rgba[s + 3];
    }
  }
  return out;
}

// How the desktop shrinks a 96-pixel sprite to the cat's size, repeated
// here step for step so that the previews show exactly what the desktop
// will (the desktop's copy is core/sprite_scale.cpp; both are tested on one
// shared fixture). Each output pixel keeps, of the source pixels it covers,
// the one that stands out most from the colour around it, so one-pixel
// eyes, outlines and collars survive. Growing axes take the nearest pixel.
/**
 * @param {number} i
 * @param {number} from
 * @param {number} to
 */
function coverSpan(i, from, to) {
  if (to >= from) {
    var s = Math.floor(((2 * i + 1) * from) / (2 * to));
    return [s, s + 1];
  }
  return [Math.floor((i * from) / to), Math.floor(((i + 1) * from + to - 1) / to)];
}

/**
 * @param {number} i
 * @param {number} from
 * @param {number} to
 */
function aroundSpan(i, from, to) {
  var own = coverSpan(i, from, to);
  var start = i > 0 ? coverSpan(i - 1, from, to)[0] : own[0];
  var end = i + 1 < to ? coverSpan(i + 1, from, to)[1] : own[1];
  return [start, end];
}

/**
 * @param {Uint8ClampedArray} rgba
 * @param {number} w
 * @param {number} h
 * @param {number} outW
 * @param {number} outH
 */
function shrinkSprite(rgba, w, h, outW, outH) {
  if (outW <= 0 || outH <= 0 || w <= 0 || h <= 0 || rgba.length < w * h * 4) return new Uint8ClampedArray(0);
  if (outW === w && outH === h) return new Uint8ClampedArray(rgba);
  var out = new Uint8ClampedArray(outW * outH * 4);
  var pix = /** @param {number} x @param {number} y */ function (x, y) {
    var o = (y * w + x) * 4;
    return ((rgba[o] << 24) | (rgba[o + 1] << 16) | (rgba[o + 2] << 8) | rgba[o + 3]) >>> 0;
  };
  var dist = /** @param {number} a @param {number} b */ function (a, b) {
    var sum = 0;
    for (var shift = 0; shift < 32; shift += 8) {
      var d = ((a >>> shift) & 255) - ((b >>> shift) & 255);
      sum += d * d;
    }
    return sum;
  };
  var values = [], counts = [];
  for (var y = 0; y < outH; y++) {
    var rows = coverSpan(y, h, outH), nearRows = aroundSpan(y, h, outH);
    for (var x = 0; x < outW; x++) {
      var cols = coverSpan(x, w, outW), nearCols = aroundSpan(x, w, outW);
      values.length = 0; counts.length = 0;
      var sx, sy, p, k;
      for (sy = nearRows[0]; sy < nearRows[1]; sy++) {
        for (sx = nearCols[0]; sx < nearCols[1]; sx++) {
          p = pix(sx, sy);
          if ((p & 255) < 128) continue;
          k = values.indexOf(p);
          if (k < 0) { values.push(p); counts.push(1); } else counts[k]++;
        }
      }
      var reference = 0, best = 0;
      for (k = 0; k < values.length; k++) {
        if (counts[k] > best) { best = counts[k]; reference = values[k]; }
      }
      var chosen = 0, have = false, farthest = -1, mostOpaque = 0, highest = -1;
      for (sy = rows[0]; sy < rows[1]; sy++) {
        for (sx = cols[0]; sx < cols[1]; sx++) {
          p = pix(sx, sy);
          var a = p & 255;
          if (a > highest) { highest = a; mostOpaque = p; }
          if (a < 128) continue;
          var d = dist(p, reference);
          if (d > farthest) { farthest = d; chosen = p; have = true; }
        }
      }
      var r = have ? chosen : mostOpaque, o = (y * outW + x) * 4;
      out[o] = r >>> 24; out[o + 1] = (r >>> 16) & 255; out[o + 2] = (r >>> 8) & 255; out[o + 3] = r & 255;
    }
  }
  return out;
}

/**
 * @param {Uint8ClampedArray} a
 * @param {Uint8ClampedArray} b
 */
function framesEqual(a, b) {
  if (a.length !== b.length) return false;
  for (var i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

// ---------------------------------------------------------------- history

// Undo and redo over an array of frames. Each step remembers the pictures
// of the frames it changed as they were before the change.
/**
 * @typedef {{index: number, before: Uint8ClampedArray}} Change
 */
class History {
  /** @param {number} [limit] */
  constructor(limit) {
    this.limit = limit || 100;
    /** @type {Change[][]} */
    this.undoStack = [];
    /** @type {Change[][]} */
    this.redoStack = [];
  }

  // changes: [{index, before}] with copies of the frames before the edit.
  /** @param {Change[] | null | undefined} changes */
  record(changes) {
    if (!changes || !changes.length) return;
    this.undoStack.push(changes);
    if (this.undoStack.length > this.limit) this.undoStack.shift();
    this.redoStack = [];
  }

  /**
   * @param {Change[][]} from
   * @param {Change[][]} to
   * @param {Uint8ClampedArray[]} frames
   * @returns {number[] | null}
   */
  swap(from, to, frames) {
    var step = from.pop();
    if (!step) return null;
    /** @type {Change[]} */
    var back = [];
    for (var i = 0; i < step.length; i++) {
      var c = step[i];
      back.push({ index: c.index, before: frames[c.index] });
      frames[c.index] = c.before;
    }
    to.push(back);
    return step.map(function (s) { return s.index; });
  }

  // Both return the indexes of the frames that changed, or null.
  /** @param {Uint8ClampedArray[]} frames */
  undo(frames) { return this.swap(this.undoStack, this.redoStack, frames); }
  /** @param {Uint8ClampedArray[]} frames */
  redo(frames) { return this.swap(this.redoStack, this.undoStack, frames); }
  canUndo() { return this.undoStack.length > 0; }
  canRedo() { return this.redoStack.length > 0; }
  clear() { this.undoStack = []; this.redoStack = []; }
}

// ---------------------------------------------------------------- frames

/**
 * @param {Uint8ClampedArray} rgba
 * @param {{indexed?: boolean}} [options]
 */
function frameToBase64(rgba, options) {
  return base64Encode(encodePNG(rgba, SIZE, SIZE, options));
}

// Decodes one stored sprite into a 96 × 96 frame; throws when unusable.
/**
 * @param {string} text
 */
function frameFromBase64(text) {
  var img = decodePNG(base64Decode(text), 1024 * 1024);
  return fitFrame(img.rgba, img.width, img.height);
}

export {
  SIZE,
  crc32,
  adler32,
  zlibCompress,
  zlibDecompress,
  encodePNG,
  decodePNG,
  pngInfo,
  base64Encode,
  base64Decode,
  blankFrame,
  parseColor,
  colorHex,
  getPixel,
  setPixel,
  stamp,
  line,
  floodFill,
  fitFrame,
  shrinkSprite,
  framesEqual,
  History,
  frameToBase64,
  frameFromBase64
};
