/*
 * The pixel studio: the 96 × 96 frame editor, the frame strip, previews,
 * and the studio's data: loading ("pixelReady" / pixelReceive), saving
 * ("studio" / pixelSaved) and backups ("exportBackup", "importBackup" /
 * pixelImport). The preferences form lives in home.js and edits the
 * preferences held here.
 */
import { $, ctx2d, all } from './dom.js';
import * as P from './pixel-core.js';
import * as Cat from './pixel-cat.js';
import * as Model from './model.js';
import { Bridge } from './bridge.js';
import { I18n } from './i18n.js';
import { Home } from './home.js';
import { bundledSprites } from './bundled-sprites.js';

var t = I18n.t;
var SIZE = P.SIZE;
var FRAME_COUNT = 21; // 20 sprites and the optional 21st

var PALETTE = ['#2a2630', '#4a4552', '#7d7884', '#b9b4bf', '#ffffff', '#fbf3e6',
  '#f3d9b1', '#e0bb86', '#c99a62', '#8a5e34', '#6b4632', '#3e2a20',
  '#fde7c8', '#f0a050', '#c8702a', '#e57b8c', '#f4a7b4', '#e04848',
  '#f2c62e', '#6cc04a', '#1fa36a', '#4a9fe0', '#25336e', '#9a6ee0'];


/** @type {{toast: import('./types.js').Toast, onStatus: () => void, onFramesChanged: () => void, showTab: (name: string) => void}} */
var opts = { toast: function () {}, onStatus: function () {}, onFramesChanged: function () {}, showTab: function () {} };

/** @type {import('./types.js').Frame[]} */
var frames = [];
var useExtra = false;
var prefs = Model.defaultPrefs();
var current = 4;
var tool = 'pencil';
var color = [240, 160, 80, 255];
var brush = 1;
var zoom = 4;
// Off until asked for: the previous frame is often an unrelated pose.
var onion = false;
var grid = true;
var history = new P.History(120);
var catSize = 48;
var visible = false;

var changeSeq = 0, savedSeq = 0;
var loaded = false;
// Whether the native side has told what the store holds. Until it has,
// the studio may show the bundled cat, but a save could overwrite work
// the page has not seen, so none is sent.
var storeKnown = false;
/** @type {string | null} */
var busy = null;          // 'saving' while a save is on its way
/** @type {import('./types.js').Notice | null} */
var message = null;       // {key, kind} for the footer
/** @type {import('./types.js').StudioCopy | null} */
var savedCopy = null;     // what the store holds: {prefs, frames, useExtra}
// The saves on their way, oldest first: what each makes the stored copy.
// The native side answers them in the order they were sent, also after
// the page stopped waiting for one.
/** @type {any[]} */
var pendingSaves = [];
var saveTimer = 0;
/** @type {Record<string, boolean>} */
var invalidFields = {};
var storedExists = false; // whether the store holds studio work   // set by home.js: field id → true while its text is invalid

// ------------------------------------------------------------ helpers

/**
 * @param {import('./types.js').Frame[]} list
 */
function cloneFrames(list) { return list.map(/** @param {import('./types.js').Frame} f */ function (f) { return new Uint8ClampedArray(f); }); }
/**
 * @param {any} p
 */
function clonePrefs(p) { return JSON.parse(JSON.stringify(p)); }
function look() { return { breed: prefs.breed, eyes: prefs.eyes, collar: prefs.collar }; }
function frameCount() { return useExtra ? 21 : 20; }

function changed() {
  changeSeq++;
  message = null;
  opts.onStatus();
}

function isDirty() { return changeSeq !== savedSeq; }

function status() {
  if (message) return message;
  if (busy === 'saving') return { key: 'studioSaving', kind: 'busy' };
  if (!loaded) return { key: 'studioLoading', kind: 'busy' };
  if (isDirty()) return { key: 'studioDirty', kind: 'dirty' };
  if (!storeKnown) return { key: 'studioWaiting', kind: 'busy' };
  return storedExists ? { key: 'studioClean', kind: 'clean' } : { key: 'studioFresh', kind: 'clean' };
}

// ------------------------------------------------------------ drawing

/** @type {HTMLCanvasElement} */
var editor;
/** @type {CanvasRenderingContext2D} */
var ectx;
/** @type {HTMLCanvasElement} */
var frameCanvas;
/** @type {CanvasRenderingContext2D} */
var fctx;
/** @type {HTMLCanvasElement} */
var onionCanvas;
/** @type {CanvasRenderingContext2D} */
var octx;
/** @type {HTMLCanvasElement | null} */
var checker = null;
var cursor = { x: 48, y: 48, show: false };
/** @type {{before: import('./types.js').Frame, last: number[], changed: number, index: number} | null} */
var stroke = null; // {before, last: [x, y], changed}

function setupCanvases() {
  editor = $('editor');
  ectx = ctx2d(editor);
  frameCanvas = document.createElement('canvas');
  frameCanvas.width = frameCanvas.height = SIZE;
  fctx = ctx2d(frameCanvas);
  onionCanvas = document.createElement('canvas');
  onionCanvas.width = onionCanvas.height = SIZE;
  octx = ctx2d(onionCanvas);
  resizeEditor();
}

function resizeEditor() {
  var dpr = Math.max(1, Math.min(3, window.devicePixelRatio || 1));
  var css = SIZE * zoom;
  editor.width = Math.round(css * dpr);
  editor.height = Math.round(css * dpr);
  editor.style.width = css + 'px';
  editor.style.height = css + 'px';
  checker = null;
  $('zoomLabel').textContent = t('zoomLabel', { n: zoom });
  $('zoomInBtn').disabled = zoom >= 10;
  $('zoomOutBtn').disabled = zoom <= 2;
  render();
}

/**
 * @param {CanvasRenderingContext2D} ctx
 * @param {Uint8ClampedArray} rgba
 */
function put(ctx, rgba) {
  ctx.putImageData(new ImageData(new Uint8ClampedArray(rgba), SIZE, SIZE), 0, 0);
}

function render() {
  if (!editor || !frames[current]) return;
  var w = editor.width, h = editor.height;
  var px = w / SIZE;
  ectx.imageSmoothingEnabled = false;
  // Checkerboard shows transparency.
  if (!checker) {
    checker = document.createElement('canvas');
    checker.width = w; checker.height = h;
    var cctx = ctx2d(checker);
    cctx.fillStyle = '#fffaf3';
    cctx.fillRect(0, 0, w, h);
    cctx.fillStyle = '#f1e6d8';
    var cell = px * 4;
    for (var y = 0; y < SIZE / 4; y++) {
      for (var x = 0; x < SIZE / 4; x++) {
        if ((x + y) % 2) cctx.fillRect(x * cell, y * cell, cell, cell);
      }
    }
  }
  ectx.clearRect(0, 0, w, h);
  ectx.drawImage(checker, 0, 0);
  if (onion && current > 0 && current <= 19) {
    put(octx, frames[current - 1]);
    ectx.globalAlpha = 0.28;
    ectx.drawImage(onionCanvas, 0, 0, w, h);
    ectx.globalAlpha = 1;
  }
  put(fctx, frames[current]);
  ectx.drawImage(frameCanvas, 0, 0, w, h);
  if (grid && zoom >= 4) {
    ectx.lineWidth = 1;
    for (var i = 1; i < SIZE; i++) {
      ectx.strokeStyle = i % 8 === 0 ? 'rgba(120, 80, 50, 0.22)' : 'rgba(120, 80, 50, 0.08)';
      var p = Math.round(i * px) + 0.5;
      ectx.beginPath(); ectx.moveTo(p, 0); ectx.lineTo(p, h); ectx.stroke();
      ectx.beginPath(); ectx.moveTo(0, p); ectx.lineTo(w, p); ectx.stroke();
    }
  }
  if (cursor.show) {
    var off = Math.floor((brush - 1) / 2);
    var size = tool === 'pencil' || tool === 'eraser' ? brush : 1;
    if (tool === 'fill' || tool === 'picker') off = 0;
    ectx.lineWidth = Math.max(1, px / 6);
    ectx.strokeStyle = 'rgba(40, 25, 20, 0.85)';
    ectx.strokeRect((cursor.x - off) * px + 0.5, (cursor.y - off) * px + 0.5, size * px - 1, size * px - 1);
    ectx.strokeStyle = 'rgba(255, 255, 255, 0.9)';
    ectx.strokeRect((cursor.x - off) * px + 2, (cursor.y - off) * px + 2, size * px - 4, size * px - 4);
  }
}

/**
 * @param {PointerEvent} e
 */
function pixelAt(e) {
  var r = editor.getBoundingClientRect();
  var x = Math.floor((e.clientX - r.left) / r.width * SIZE);
  var y = Math.floor((e.clientY - r.top) / r.height * SIZE);
  return [Math.max(0, Math.min(SIZE - 1, x)), Math.max(0, Math.min(SIZE - 1, y))];
}

function paintColor() { return tool === 'eraser' ? [0, 0, 0, 0] : color; }

/**
 * @param {number} x
 * @param {number} y
 */
function beginStroke(x, y) {
  stroke = { before: new Uint8ClampedArray(frames[current]), last: [x, y], changed: 0, index: current };
  stroke.changed += P.stamp(frames[current], SIZE, SIZE, x, y, brush, paintColor());
}

/**
 * @param {number} x
 * @param {number} y
 */
function continueStroke(x, y) {
  if (!stroke) return;
  stroke.changed += P.line(frames[current], SIZE, SIZE, stroke.last[0], stroke.last[1], x, y, brush, paintColor());
  stroke.last = [x, y];
}

function endStroke() {
  if (!stroke) return;
  if (stroke.changed > 0) {
    history.record([{ index: stroke.index, before: stroke.before }]);
    frameEdited(stroke.index);
  }
  stroke = null;
}

/**
 * @param {number} x
 * @param {number} y
 * @param {boolean} alt
 */
function applyAt(x, y, alt) {
  var activeTool = alt ? 'picker' : tool;
  if (activeTool === 'picker') {
    var c = P.getPixel(frames[current], SIZE, x, y);
    if (c[3] > 0) setColor([c[0], c[1], c[2], 255]);
    return;
  }
  if (activeTool === 'fill') {
    var before = new Uint8ClampedArray(frames[current]);
    if (P.floodFill(frames[current], SIZE, SIZE, x, y, color) > 0) {
      history.record([{ index: current, before: before }]);
      frameEdited(current);
    }
    return;
  }
  beginStroke(x, y);
  endStroke();
}

/**
 * @param {number} index
 */
function frameEdited(index) {
  updateThumb(index);
  render();
  if (index === current) drawFramePreview();
  renderFrameButtons();
  changed();
  if (index === 4) opts.onFramesChanged();
}

function wireEditor() {
  editor.addEventListener('contextmenu', /** @param {PointerEvent} e */ function (e) { e.preventDefault(); });
  editor.addEventListener('pointerdown', /** @param {PointerEvent} e */ function (e) {
    if (!frames[current]) return;
    e.preventDefault();
    // The pixel under the pointer first, and focus without scrolling: a
    // scroll here would move the canvas under the pointer and paint
    // another pixel than the one pressed.
    var p = pixelAt(e);
    editor.focus({ preventScroll: true });
    cursor.x = p[0]; cursor.y = p[1]; cursor.show = true;
    if (e.button === 2) { applyAt(p[0], p[1], true); render(); return; }
    if (e.button !== 0) return;
    if (tool === 'pencil' || tool === 'eraser') {
      try { editor.setPointerCapture(e.pointerId); } catch (err) { /* capture is a nicety */ }
      beginStroke(p[0], p[1]);
      render();
    } else {
      applyAt(p[0], p[1], false);
    }
  });
  editor.addEventListener('pointermove', /** @param {PointerEvent} e */ function (e) {
    var p = pixelAt(e);
    cursor.x = p[0]; cursor.y = p[1]; cursor.show = true;
    if (stroke && (e.buttons & 1)) continueStroke(p[0], p[1]);
    render();
  });
  var finish = function () { if (stroke) endStroke(); };
  editor.addEventListener('pointerup', finish);
  editor.addEventListener('pointercancel', finish);
  editor.addEventListener('pointerleave', function () {
    if (!stroke) { cursor.show = document.activeElement === editor; render(); }
  });
  editor.addEventListener('focus', function () { cursor.show = true; render(); });
  editor.addEventListener('blur', function () { cursor.show = false; render(); });
  editor.addEventListener('keydown', /** @param {KeyboardEvent} e */ function (e) {
    /** @type {Record<string, number[]>} */
    var moves = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };
    if (moves[e.key]) {
      e.preventDefault();
      cursor.x = Math.max(0, Math.min(SIZE - 1, cursor.x + moves[e.key][0]));
      cursor.y = Math.max(0, Math.min(SIZE - 1, cursor.y + moves[e.key][1]));
      cursor.show = true;
      render();
    } else if (e.key === ' ' || e.key === 'Enter') {
      e.preventDefault();
      applyAt(cursor.x, cursor.y, false);
      render();
    }
  });
}

// Shortcuts work while the studio tab is shown and no text field has focus.
/**
 * @param {KeyboardEvent} e
 */
function studioKeys(e) {
  if (!visible) return;
  var tag = (e.target && /** @type {Element} */ (e.target).tagName) || '';
  if (tag === 'INPUT' || tag === 'TEXTAREA' || tag === 'SELECT') return;
  var k = e.key;
  if ((e.ctrlKey || e.metaKey) && (k === 'z' || k === 'Z')) {
    e.preventDefault();
    if (e.shiftKey) redo(); else undo();
    return;
  }
  if ((e.ctrlKey || e.metaKey) && (k === 'y' || k === 'Y')) { e.preventDefault(); redo(); return; }
  if (e.ctrlKey || e.metaKey || e.altKey) return;
  /** @type {Record<string, string>} */
  var tools = { b: 'pencil', e: 'eraser', g: 'fill', i: 'picker' };
  var lower = k.length === 1 ? k.toLowerCase() : k;
  if (tools[lower]) { setTool(tools[lower]); e.preventDefault(); }
  else if (k === '+' || k === '=') { setZoom(zoom + 1); e.preventDefault(); }
  else if (k === '-' || k === '_') { setZoom(zoom - 1); e.preventDefault(); }
  else if (k === '[') { selectFrame(Math.max(0, current - 1)); e.preventDefault(); }
  else if (k === ']') { selectFrame(Math.min(frameCount() - 1, current + 1)); e.preventDefault(); }
}

// ------------------------------------------------------------ tools

/**
 * @param {string} name
 */
function setTool(name) {
  tool = name;
  all('#toolbar [data-tool]').forEach(function (b) {
    b.setAttribute('aria-pressed', b.getAttribute('data-tool') === name ? 'true' : 'false');
  });
  editor.dataset.tool = name;
  render();
}

/**
 * @param {number[]} c
 */
function setColor(c) {
  color = c;
  var hex = P.colorHex(c);
  $('currentSwatch').style.background = hex;
  $('colorInput').value = hex;
  all('#palette .swatch').forEach(function (s) {
    s.setAttribute('aria-checked', s.dataset.color === hex ? 'true' : 'false');
  });
  if (tool === 'eraser' || tool === 'picker') setTool('pencil');
}

/**
 * @param {number} z
 */
function setZoom(z) {
  zoom = Math.max(2, Math.min(10, z));
  resizeEditor();
}

function undo() {
  var idx = history.undo(frames);
  if (idx) afterHistory(idx);
}
function redo() {
  var idx = history.redo(frames);
  if (idx) afterHistory(idx);
}
/**
 * @param {number[]} indexes
 */
function afterHistory(indexes) {
  indexes.forEach(updateThumb);
  render();
  drawFramePreview();
  renderFrameButtons();
  changed();
  opts.onFramesChanged();
}

function renderFrameButtons() {
  $('undoBtn').disabled = !history.canUndo();
  $('redoBtn').disabled = !history.canRedo();
  $('copyPrevBtn').disabled = current === 0;
}

// Replaces several frames at once as one undoable step.
/**
 * @param {import('./types.js').Frame[]} newFrames
 * @param {number[]} indexes
 */
function replaceFrames(newFrames, indexes) {
  /** @type {import('./pixel-core.js').Change[]} */
  var changes = [];
  indexes.forEach(/** @param {number} i */ function (i) {
    if (!newFrames[i]) return;
    changes.push({ index: i, before: frames[i] });
    frames[i] = newFrames[i];
  });
  history.record(changes);
  indexes.forEach(updateThumb);
  render();
  drawFramePreview();
  renderFrameButtons();
  opts.onFramesChanged();
}

// ------------------------------------------------------------ frames strip

/** @type {HTMLCanvasElement[]} */
var thumbs = [];

function buildStrip() {
  var box = $('frames');
  box.textContent = '';
  thumbs = [];
  for (var f = 0; f < FRAME_COUNT; f++) {
    (function (i) {
      var b = document.createElement('button');
      b.type = 'button';
      b.className = 'frame';
      b.dataset.index = String(i);
      var c = document.createElement('canvas');
      c.width = c.height = SIZE;
      c.className = 'pixelated';
      c.setAttribute('aria-hidden', 'true');
      var n = document.createElement('span');
      n.className = 'frame-no';
      b.appendChild(c);
      b.appendChild(n);
      b.addEventListener('click', function () { selectFrame(i); });
      b.addEventListener('keydown', function (e) {
        var rtl = document.documentElement.dir === 'rtl';
        var step = e.key === 'ArrowRight' ? (rtl ? -1 : 1) : e.key === 'ArrowLeft' ? (rtl ? 1 : -1) : 0;
        if (!step) return;
        e.preventDefault();
        var next = Math.max(0, Math.min(frameCount() - 1, i + step));
        selectFrame(next);
        box.children[next].focus();
      });
      box.appendChild(b);
      thumbs.push(c);
    })(f);
  }
}

/**
 * @param {number} i
 */
function updateThumb(i) {
  if (!thumbs[i] || !frames[i]) return;
  put(ctx2d(thumbs[i]), frames[i]);
}

function renderStrip() {
  var box = $('frames');
  for (var i = 0; i < box.children.length; i++) {
    var b = box.children[i];
    b.hidden = i >= frameCount();
    var on = i === current;
    b.setAttribute('aria-pressed', on ? 'true' : 'false');
    b.tabIndex = on ? 0 : -1;
    b.querySelector('.frame-no').textContent = I18n.digits(i + 1);
    b.setAttribute('aria-label', t('frameAria', { n: i + 1, role: I18n.list('roles', i) }));
    b.title = I18n.list('roles', i);
  }
}

/**
 * @param {number} i
 */
function selectFrame(i) {
  if (i < 0 || i >= frameCount()) return;
  current = i;
  renderStrip();
  var btn = $('frames').children[i];
  if (btn && btn.scrollIntoView && visible) btn.scrollIntoView({ block: 'nearest', inline: 'nearest' });
  renderTitle();
  renderFrameButtons();
  render();
  drawFramePreview();
}

function renderTitle() {
  $('editorTitle').textContent = t('editorTitle', { n: current + 1, role: I18n.list('roles', current) });
  $('framePreviewCaption').textContent = t('framePreviewCaption', { n: current + 1, size: catSize });
}

// ------------------------------------------------------------ previews

var walkTimer = 0, walkFrame = 0;

function drawFramePreview() {
  var c = $('framePreview');
  if (!c || !frames[current]) return;
  drawAtCatSize(c, frames[current], catSize);
}

// Draws a frame the way the desktop draws the cat: shrunk by the desktop's
// own rule to the cat's size in device pixels (a 2× screen shows all 96).
/**
 * @param {HTMLCanvasElement} canvas
 * @param {import('./types.js').Frame} frame
 * @param {number} points
 */
function drawAtCatSize(canvas, frame, points) {
  var dpr = Math.max(1, Math.min(3, Math.round(window.devicePixelRatio || 1)));
  var side = Math.round(points * dpr);
  canvas.width = canvas.height = side;
  canvas.style.width = canvas.style.height = points + 'px';
  var pixels = P.shrinkSprite(frame, SIZE, SIZE, side, side);
  ctx2d(canvas).putImageData(new ImageData(pixels, side, side), 0, 0);
}

function drawWalk() {
  var c = $('walkPreview');
  if (!frames[walkFrame]) return;
  put(ctx2d(c), frames[walkFrame]);
  walkFrame = (walkFrame + 1) % 4;
}

// `v`: the studio tab is the one shown. Nothing runs while the whole
// page is hidden; showing it again draws what changed meanwhile.
/**
 * @param {boolean} v
 */
function setVisible(v) {
  visible = v;
  clearInterval(walkTimer);
  walkTimer = 0;
  if (v && !document.hidden) {
    walkTimer = setInterval(drawWalk, 1000 / 7);
    drawWalk();
    drawFramePreview();
    render();
  }
}

// ------------------------------------------------------------ loading

/**
 * @param {import('./types.js').Frame[]} list
 * @param {boolean} extraOn
 */
function setAllFrames(list, extraOn) {
  frames = list;
  useExtra = !!extraOn;
  $('extraFrame').checked = useExtra;
  if (current >= frameCount()) current = 4;
  history.clear();
  for (var i = 0; i < FRAME_COUNT; i++) updateThumb(i);
  renderStrip();
  renderTitle();
  renderFrameButtons();
  render();
  drawFramePreview();
  opts.onFramesChanged();
}

// Drawing the built-in cat takes a moment, so the last set is kept.
/** @type {{key: string, frames: import('./types.js').Frame[] | null}} */
var builtIn = { key: '', frames: null };
function builtInFrames() {
  var key = JSON.stringify(look());
  if (builtIn.key !== key) builtIn = { key: key, frames: Cat.drawAll(look(), FRAME_COUNT) };
  return cloneFrames(/** @type {import('./types.js').Frame[]} */ (builtIn.frames));
}

// The copy of the bundled sprites that ships inside the page's scripts.
/**
 * @param {number} i
 */
function embeddedFrame(i) {
  var list = bundledSprites;
  if (!Array.isArray(list) || typeof list[i] !== 'string') return null;
  try { return P.frameFromBase64(list[i]); } catch (e) { return null; }
}

// Reads the bundled sprites through a canvas. WebKit taints a canvas that
// drew a picture from a file URL, so reading its pixels can throw; then
// the copy embedded in the page's scripts is used, and for a picture that
// is missing from both, the built-in cat.
/**
 * @param {(list: import('./types.js').Frame[], fromFiles: boolean) => void} done
 */
function loadBundled(done) {
  var names = [];
  for (var k = 0; k < 20; k++) names.push('assets/cat' + k + '.png');
  names.push('assets/pixel-pickup.png');
  var fallback = builtInFrames();
  var results = new Array(names.length);
  var left = names.length;
  var blocked = false;
  var scratch = document.createElement('canvas');
  scratch.width = scratch.height = SIZE;
  var sctx = ctx2d(scratch, { willReadFrequently: true });
  names.forEach(function (src, i) {
    var img = new Image();
    img.onload = function () {
      if (blocked) { finish(); return; } // one refusal is enough to know
      try {
        sctx.clearRect(0, 0, SIZE, SIZE);
        sctx.imageSmoothingEnabled = false;
        var w = img.naturalWidth, h = img.naturalHeight;
        var s = Math.min(SIZE / w, SIZE / h);
        var dw = Math.round(w * s), dh = Math.round(h * s);
        sctx.drawImage(img, Math.floor((SIZE - dw) / 2), SIZE - dh, dw, dh);
        results[i] = new Uint8ClampedArray(sctx.getImageData(0, 0, SIZE, SIZE).data);
      } catch (e) {
        blocked = true;
      }
      finish();
    };
    img.onerror = finish;
    img.src = src;
  });
  function finish() {
    if (--left > 0) return;
    var got = 0;
    var out = [];
    for (var i = 0; i < names.length; i++) {
      var f = !blocked && results[i] ? results[i] : embeddedFrame(i);
      if (f) got++;
      out.push(f || fallback[i]);
    }
    done(out, got > 0);
  }
}

// Reads a stored payload: its preferences, and its frames or (when it has
// none) the bundled ones, handed to `done(prefs, frames, extraOn)`.
/**
 * @param {any} payload
 * @param {(stored: any, list: import('./types.js').Frame[], extraOn: boolean) => void} done
 */
function readPayload(payload, done) {
  var p = payload && typeof payload === 'object' ? payload : {};
  var stored = Model.sanitizePrefs(p.preferences && typeof p.preferences === 'object' ? p.preferences : {});
  if (!p.preferences) stored = Model.sanitizePrefs(Model.defaultPrefs());
  var sprites = Array.isArray(p.sprites) && (p.sprites.length === 20 || p.sprites.length === 21) ? p.sprites : null;
  if (sprites) {
    var fallback = builtInFrames();
    var list = [];
    for (var i = 0; i < FRAME_COUNT; i++) {
      try {
        list.push(i < sprites.length ? P.frameFromBase64(sprites[i]) : fallback[i]);
      } catch (e) {
        list.push(fallback[i]);
      }
    }
    done(stored, list, sprites.length === 21);
  } else {
    loadBundled(/** @param {import('./types.js').Frame[]} bundled */ function (bundled) { done(stored, bundled, false); });
  }
}

// What the native side says the store holds (null from a plain browser or
// when no answer came in time: the bundled cat, the store still unknown).
/**
 * @param {any} payload
 * @param {boolean} fromStore
 */
function receive(payload, fromStore) {
  var late = loaded && !storeKnown && fromStore;
  if (fromStore) storeKnown = true;
  var p = payload && typeof payload === 'object' ? payload : {};
  if (late && isDirty()) {
    // The stored work came after the user began editing the bundled cat:
    // the edits stay, unsaved, and the stored work becomes what "Undo
    // unsaved changes" brings back, so nothing is lost either way.
    readPayload(p, /** @param {any} stored @param {any} list @param {boolean} extraOn */ function (stored, list, extraOn) {
      storedExists = !!(p.preferences && typeof p.preferences === 'object');
      savedCopy = { prefs: stored, frames: list, useExtra: extraOn };
      message = { key: 'studioArrived', kind: 'dirty' };
      opts.onStatus();
    });
    return;
  }
  if (isDirty() && loaded) return; // the user's edits win
  storedExists = !!(p.preferences && typeof p.preferences === 'object');
  readPayload(p, /** @param {any} stored @param {any} list @param {boolean} extraOn */ function (stored, list, extraOn) {
    prefs = stored;
    finishLoad(list, extraOn);
  });
}

/**
 * @param {import('./types.js').Frame[]} list
 * @param {boolean} extraOn
 */
function finishLoad(list, extraOn) {
  setAllFrames(list, extraOn);
  loaded = true;
  busy = null;
  message = null;
  savedCopy = { prefs: clonePrefs(prefs), frames: cloneFrames(frames), useExtra: useExtra };
  savedSeq = changeSeq;
  Home.fill();
  opts.onStatus();
  if (pendingRestore) {
    var snap = pendingRestore;
    pendingRestore = null;
    restore(snap);
  }
}

// ------------------------------------------------------------ hand-over

// The studio as the user left it, for a page loaded later to take up: the
// frames, the undo and redo steps, the tool and the frame in hand, and
// whether that differs from what is stored. Frames travel as PNG; the
// oldest undo steps are left out where the whole would pass `limit`
// characters.
/** @type {any} */
var pendingRestore = null;
/**
 * @param {import('./pixel-core.js').Change[][]} stack
 */
function encodeSteps(stack) {
  return stack.map(/** @param {import('./pixel-core.js').Change[]} step */ function (step) {
    return step.map(function (c) { return { index: c.index, before: P.frameToBase64(c.before) }; });
  });
}
/**
 * @param {any} list
 */
function decodeSteps(list) {
  if (!Array.isArray(list)) return [];
  /** @type {import('./pixel-core.js').Change[][]} */
  var out = [];
  list.forEach(/** @param {unknown} step */ function (step) {
    if (!Array.isArray(step)) return;
    /** @type {import('./pixel-core.js').Change[]} */
    var changes = [];
    step.forEach(/** @param {any} c */ function (c) {
      if (!c || typeof c.index !== 'number' || c.index < 0 || c.index >= FRAME_COUNT || typeof c.before !== 'string') return;
      try { changes.push({ index: c.index, before: P.frameFromBase64(c.before) }); } catch (e) { /* left out */ }
    });
    if (changes.length) out.push(changes);
  });
  return out;
}
/**
 * @param {{before: string}[][]} list
 */
function stepsSize(list) {
  var n = 0;
  list.forEach(function (step) { step.forEach(function (c) { n += c.before.length + 24; }); });
  return n;
}
/**
 * @param {number} limit
 */
function snapshot(limit) {
  if (!loaded) return null;
  var out = {
    frames: frames.map(function (f) { return P.frameToBase64(f); }),
    useExtra: useExtra, prefs: clonePrefs(prefs), dirty: isDirty(), invalid: invalidFields,
    current: current, tool: tool, color: Array.prototype.slice.call(color), brush: brush, zoom: zoom,
    onion: onion, grid: grid,
    undo: encodeSteps(history.undoStack), redo: encodeSteps(history.redoStack)
  };
  var size = JSON.stringify(out).length;
  while (size > limit && (out.undo.length || out.redo.length)) {
    var step = out.redo.length ? out.redo.shift() : out.undo.shift();
    if (step) size -= stepsSize([step]);
  }
  return out;
}
/**
 * @param {any} snap
 */
function restore(snap) {
  if (!snap || typeof snap !== 'object' || !Array.isArray(snap.frames) || snap.frames.length !== FRAME_COUNT) return;
  if (!loaded) { pendingRestore = snap; return; }
  var list = [];
  for (var i = 0; i < FRAME_COUNT; i++) {
    try { list.push(P.frameFromBase64(snap.frames[i])); } catch (e) { return; }
  }
  if (snap.prefs && typeof snap.prefs === 'object') prefs = Model.sanitizePrefs(snap.prefs);
  if (snap.invalid && typeof snap.invalid === 'object') invalidFields = snap.invalid;
  setAllFrames(list, snap.useExtra === true);
  history.undoStack = decodeSteps(snap.undo);
  history.redoStack = decodeSteps(snap.redo);
  changeSeq++;
  if (snap.dirty !== true) savedSeq = changeSeq;
  if (typeof snap.zoom === 'number' && snap.zoom !== zoom) setZoom(snap.zoom);
  onion = snap.onion === true;
  grid = snap.grid !== false;
  $('onionBtn').setAttribute('aria-pressed', onion ? 'true' : 'false');
  $('gridBtn').setAttribute('aria-pressed', grid ? 'true' : 'false');
  if (typeof snap.brush === 'number') {
    brush = snap.brush;
    all('input[name="brush"]').forEach(function (r) { r.checked = Number(r.value) === brush; });
  }
  if (Array.isArray(snap.color) && snap.color.length === 4) setColor(snap.color.map(/** @param {boolean} v */ function (v) { return Number(v) & 255; }));
  if (typeof snap.tool === 'string' && document.querySelector('#toolbar [data-tool="' + snap.tool.replace(/[^a-z]/g, '') + '"]')) setTool(snap.tool);
  if (typeof snap.current === 'number') selectFrame(Math.floor(snap.current));
  renderFrameButtons();
  Home.fill();
  opts.onFramesChanged();
  opts.onStatus();
}

var receiveTimer = 0;
// Called once after the globals exist. Inside TaVi the stored work comes
// through pixelReceive; in a plain browser, or when no answer comes, the
// studio starts from the bundled sprites.
/**
 * @param {boolean} connected
 */
function begin(connected) {
  // Without TaVi there is no store to overwrite.
  if (!connected) { receive(null, true); return; }
  receiveTimer = setTimeout(function () { if (!loaded) receive(null, false); }, 4000);
}

// ------------------------------------------------------------ saving

/**
 * @param {{indexed?: boolean}} [options]
 */
function encodeSprites(options) {
  var out = [];
  for (var i = 0; i < frameCount(); i++) out.push(P.frameToBase64(frames[i], options));
  return out;
}

// Checks what the native store would refuse; returns the footer message
// key or null.
function studioProblem() {
  var fields = Object.keys(invalidFields).filter(function (k) { return invalidFields[k]; });
  if (fields.length) return { key: 'fixFields', field: fields[0] };
  var pr = Model.prefsProblem(prefs);
  if (pr === 'tooLarge') return { key: 'notesTooLarge', field: 'noteInput' };
  if (pr) return { key: 'fixFields', field: null };
  return null;
}

function save() {
  if (!loaded) return false;
  if (!storeKnown) {
    // Asked again: the first answer may have been lost.
    Bridge.send('pixelReady');
    message = { key: 'studioNotArrived', kind: 'error' };
    opts.onStatus();
    return false;
  }
  var problem = studioProblem();
  if (problem) {
    message = { key: problem.key, kind: 'error' };
    opts.onStatus();
    if (problem.field) {
      opts.showTab('home');
      var el = $(problem.field);
      if (el) el.focus();
    }
    return false;
  }
  var payload = { preferences: clonePrefs(prefs), sprites: encodeSprites() };
  if (!Bridge.send('studio', { payload: payload })) {
    message = { key: 'notConnected', kind: 'error' };
    opts.onStatus();
    return false;
  }
  busy = 'saving';
  message = null;
  pendingSaves.push({ seq: changeSeq, prefs: clonePrefs(prefs), frames: cloneFrames(frames), useExtra: useExtra });
  opts.onStatus();
  clearTimeout(saveTimer);
  // A save that takes this long stops showing as on its way (the edits
  // show as unsaved); its answer still counts when it comes.
  saveTimer = setTimeout(function () {
    if (busy === 'saving') { busy = null; opts.onStatus(); }
  }, 10000);
  return true;
}

/**
 * @param {boolean} ok
 */
function saved(ok) {
  var done = pendingSaves.shift();
  // An answer to a save this page did not send (one from before it was
  // loaded again) tells it nothing.
  if (!done) return;
  if (!pendingSaves.length) {
    clearTimeout(saveTimer);
    busy = null;
  }
  if (ok) {
    savedSeq = done.seq;
    storedExists = true;
    savedCopy = { prefs: done.prefs, frames: done.frames, useExtra: done.useExtra };
    message = isDirty() ? null : { key: 'studioSaved', kind: 'ok' };
  } else {
    message = { key: 'studioFailed', kind: 'error' };
    opts.toast(t('studioFailed'), 'error');
  }
  opts.onStatus();
}

function revert() {
  if (!savedCopy) return;
  prefs = clonePrefs(savedCopy.prefs);
  invalidFields = {};
  setAllFrames(cloneFrames(savedCopy.frames), savedCopy.useExtra);
  savedSeq = ++changeSeq;
  message = null;
  Home.fill();
  opts.onStatus();
}

// ------------------------------------------------------------ backups

function exportBackup() {
  var built = Model.buildBackup(clonePrefs(prefs), encodeSprites({ indexed: true }));
  if (!built.fits) {
    showBackupMessage('backupTooLarge', 'error');
    return false;
  }
  if (!Bridge.send('exportBackup', { backup: built.text })) {
    showBackupMessage('notConnected', 'error');
    return false;
  }
  showBackupMessage(built.sprites ? 'backupSent' : 'backupNoSprites', built.sprites ? 'info' : 'warn');
  return true;
}

function requestImport() {
  if (!Bridge.send('importBackup')) {
    showBackupMessage('notConnected', 'error');
    return;
  }
  showBackupMessage('backupAsked', 'info');
}

/**
 * @param {unknown} text
 */
function importBackup(text) {
  var parsed = Model.parseBackup(text);
  if (!parsed.ok) {
    var key = parsed.reason === 'newer' ? 'newerBackup' : parsed.reason === 'damaged' ? 'damagedBackup' : 'notBackup';
    showBackupMessage(key, 'error');
    return false;
  }
  /** @type {import('./types.js').Frame[] | null} */
  var list = null;
  if (parsed.sprites) {
    list = [];
    try {
      for (var i = 0; i < parsed.sprites.length; i++) list.push(P.frameFromBase64(parsed.sprites[i]));
    } catch (e) {
      showBackupMessage('damagedBackup', 'error');
      return false;
    }
  }
  prefs = parsed.preferences;
  invalidFields = {};
  if (list) {
    var indexes = [];
    for (var k = 0; k < list.length; k++) indexes.push(k);
    replaceFrames(list, indexes);
    useExtra = list.length === 21;
    $('extraFrame').checked = useExtra;
    if (current >= frameCount()) current = 4;
    renderStrip();
    renderTitle();
  }
  changed();
  Home.fill();
  showBackupMessage(list ? 'backupLoaded' : 'backupLoadedNoSprites', 'ok');
  return true;
}

/** @type {import('./types.js').Notice | null} */
var backupKey = null;
/**
 * @param {string} key
 * @param {string} kind
 */
function showBackupMessage(key, kind) {
  backupKey = key ? { key: key, kind: kind } : null;
  var box = $('backupMessage');
  if (!backupKey) { box.hidden = true; return; }
  box.textContent = t(key);
  box.className = 'message message-' + kind;
  box.hidden = false;
}

// ------------------------------------------------------------ imports and actions

/**
 * @param {File} file
 */
function importPng(file) {
  if (!file) return;
  var target = current;
  var reader = new FileReader();
  reader.onload = function () {
    /** @type {Uint8ClampedArray | null} */
    var frame;
    var resized = false;
    try {
      var img = P.decodePNG(new Uint8Array(/** @type {ArrayBuffer} */ (reader.result)), 4096 * 4096);
      resized = img.width !== SIZE || img.height !== SIZE;
      frame = P.fitFrame(img.rgba, img.width, img.height);
    } catch (e) {
      frame = null;
    }
    if (frame) return place(frame, resized);
    opts.toast(t('importFailed'), 'error');
  };
  reader.onerror = function () { opts.toast(t('importFailed'), 'error'); };
  reader.readAsArrayBuffer(file);
  /**
   * @param {import('./types.js').Frame} frame
   * @param {boolean} resized
   */
  function place(frame, resized) {
    var list = [];
    list[target] = frame;
    replaceFrames(list, [target]);
    changed();
    opts.toast(t(resized ? 'importResized' : 'importDone', { n: target + 1 }));
  }
}

function copyPrevious() {
  if (current === 0) return;
  var list = [];
  list[current] = new Uint8ClampedArray(frames[current - 1]);
  replaceFrames(list, [current]);
  changed();
  opts.toast(t('copiedPrev', { n: current }));
}

function clearFrame() {
  var list = [];
  list[current] = P.blankFrame();
  replaceFrames(list, [current]);
  changed();
  opts.toast(t('cleared'));
}

function allIndexes() {
  var out = [];
  for (var i = 0; i < FRAME_COUNT; i++) out.push(i);
  return out;
}

function startFromBundled() {
  loadBundled(/** @param {any} list @param {boolean} fromFiles */ function (list, fromFiles) {
    replaceFrames(list, allIndexes());
    changed();
    opts.toast(t(fromFiles ? 'replacedAll' : 'bundledFallback'), fromFiles ? undefined : 'warn');
  });
}

function applyLook() {
  replaceFrames(builtInFrames(), allIndexes());
  changed();
  opts.toast(t('lookApplied'));
}

// ------------------------------------------------------------ palette

function buildPalette() {
  var box = $('palette');
  box.textContent = '';
  PALETTE.forEach(function (hex) {
    var b = document.createElement('button');
    b.type = 'button';
    b.className = 'swatch';
    b.dataset.color = hex;
    b.setAttribute('role', 'radio');
    b.setAttribute('aria-label', hex);
    b.style.background = hex;
    b.addEventListener('click', function () { setColor(P.parseColor(hex)); });
    box.appendChild(b);
  });
}

// ------------------------------------------------------------ public

/**
 * @param {any} o
 */
function init(o) {
  Object.assign(opts, o || {});
  frames = builtInFrames();
  setupCanvases();
  buildStrip();
  buildPalette();
  wireEditor();
  all('#toolbar [data-tool]').forEach(function (b) {
    b.addEventListener('click', function () { setTool(b.getAttribute('data-tool')); });
  });
  document.addEventListener('visibilitychange', function () { setVisible(visible); });
  $('undoBtn').addEventListener('click', undo);
  $('redoBtn').addEventListener('click', redo);
  $('zoomInBtn').addEventListener('click', function () { setZoom(zoom + 1); });
  $('zoomOutBtn').addEventListener('click', function () { setZoom(zoom - 1); });
  $('onionBtn').addEventListener('click', function () {
    onion = !onion;
    $('onionBtn').setAttribute('aria-pressed', onion ? 'true' : 'false');
    render();
  });
  $('gridBtn').addEventListener('click', function () {
    grid = !grid;
    $('gridBtn').setAttribute('aria-pressed', grid ? 'true' : 'false');
    render();
  });
  all('input[name="brush"]').forEach(function (r) {
    r.addEventListener('change', function () { brush = Number(r.value); render(); });
  });
  $('colorInput').addEventListener('input', function () { setColor(P.parseColor($('colorInput').value)); });
  $('importPngBtn').addEventListener('click', function () { $('importPngFile').click(); });
  $('importPngFile').addEventListener('change', function () {
    var f = $('importPngFile').files[0];
    $('importPngFile').value = '';
    importPng(f);
  });
  $('copyPrevBtn').addEventListener('click', copyPrevious);
  $('clearFrameBtn').addEventListener('click', clearFrame);
  $('bundledBtn').addEventListener('click', startFromBundled);
  $('extraFrame').addEventListener('change', function () {
    useExtra = $('extraFrame').checked;
    if (current >= frameCount()) current = 19;
    renderStrip();
    selectFrame(current);
    changed();
  });
  $('exportBtn').addEventListener('click', exportBackup);
  $('importBtn').addEventListener('click', requestImport);
  document.addEventListener('keydown', studioKeys);
  setColor(color);
  setTool('pencil');
  for (var i = 0; i < FRAME_COUNT; i++) updateThumb(i);
  selectFrame(4);
}

function relabel() {
  if (!editor) return;
  renderStrip();
  renderTitle();
  $('zoomLabel').textContent = t('zoomLabel', { n: zoom });
  all('input[name="brush"] + span').forEach(function (sp) {
    sp.textContent = I18n.digits(sp.previousElementSibling.value);
  });
  if (backupKey) showBackupMessage(backupKey.key, backupKey.kind);
}

export const Studio = {
  init: init,
  begin: begin,
  receive: /** @param {any} p */ function (p) { clearTimeout(receiveTimer); receive(p, true); },
  saved: saved,
  save: save,
  revert: revert,
  importBackup: importBackup,
  exportBackup: exportBackup,
  applyLook: applyLook,
  relabel: relabel,
  status: status,
  isDirty: isDirty,
  setVisible: setVisible,
  setCatSize: /** @param {number} n */ function (n) { catSize = n; if (editor) { renderTitle(); drawFramePreview(); } },
  frame: /** @param {number} i */ function (i) { return frames[i]; },
  drawAtCatSize: drawAtCatSize,
  prefs: function () { return prefs; },
  look: look,
  changed: changed,
  setInvalid: /** @param {string} field @param {boolean} bad */ function (field, bad) { invalidFields[field] = !!bad; opts.onStatus(); },
  selectFrame: selectFrame,
  setTool: setTool,
  setColor: setColor,
  snapshot: snapshot,
  restore: restore
};
