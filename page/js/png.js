/*
 * The studio's file codecs, needing no browser: PNG encoding and decoding,
 * the zlib streams inside (fflate), checksums and base64. The PNG framing is
 * ours rather than a canvas's: the page runs from a file URL inside WebKit,
 * where a canvas that touched a local image may refuse to give its pixels
 * back, and a canvas premultiplies alpha, so a half-transparent pixel would
 * not come back as it was drawn. Used by the page and by node's test runner.
 */
import { inflateSync, zlibSync } from 'fflate';

/**
 * The codecs take any byte-like input.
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

export {
  crc32,
  adler32,
  zlibCompress,
  zlibDecompress,
  encodePNG,
  decodePNG,
  pngInfo,
  base64Encode,
  base64Decode
};
