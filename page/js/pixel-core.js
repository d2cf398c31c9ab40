/*
 * Pixel studio logic that needs no browser: frames, drawing (flood fill,
 * lines, scaling) and the undo history; the file codecs are in png.js.
 * Used by the page and by node's test runner.
 */
import { base64Decode, base64Encode, decodePNG, encodePNG } from './png.js';

var SIZE = 96;

// ---------------------------------------------------------------- pixels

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

// The codecs are the studio's too: whoever imports the studio's logic finds
// them here.
export * from './png.js';

export {
  SIZE,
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
