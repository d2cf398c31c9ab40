/*
 * The "Home & habits" tab: the cat's look, its props, mood, focus mode,
 * reminders and personal notes. Everything here edits the studio
 * preferences, which are saved together with the sprites.
 */
import { $, radios, ctx2d } from './dom.js';
import * as Model from './model.js';
import * as Cat from './pixel-cat.js';
import { Studio } from './studio.js';
import { I18n } from './i18n.js';

var t = I18n.t;


/** @type {{toast: import('./types.js').Toast}} */
var opts = { toast: function () {} };

// Prop picture lists: element id, preference key, prop kind of the file name.
var PROPS = [
  { list: 'bowlSoftList', key: 'bowlSoft', kind: 3 },
  { list: 'bowlBrightList', key: 'bowlBright', kind: 4 },
  { list: 'treeList', key: 'tree', kind: 5 },
  { list: 'litterList', key: 'litter', kind: 6 }
];

/** @type {{list: string, key: string, names: string, label: string, colors: (i: number) => any[] | null}[]} */
var SWATCHES = [
  { list: 'breedList', key: 'breed', names: 'breeds', label: 'breedName', colors: function (i) { return Cat.breedColors[i]; } },
  { list: 'eyesList', key: 'eyes', names: 'eyeNames', label: 'eyesName', colors: function (i) { return Cat.eyeColors[i]; } },
  { list: 'collarList', key: 'collar', names: 'collarNames', label: 'collarName', colors: function (i) { return Cat.collarColors[i]; } }
];

function prefs() { return Studio.prefs(); }

function edited() {
  Studio.changed();
}

// A group of 20 radio buttons with roving focus and arrow keys.
/**
 * @param {HTMLElement} box
 * @param {number} count
 * @param {(b: HTMLButtonElement, i: number) => void} build
 * @param {(i: number) => void} onPick
 */
function radioGrid(box, count, build, onPick) {
  box.textContent = '';
  for (var n = 0; n < count; n++) {
    (function (i) {
      var b = document.createElement('button');
      b.type = 'button';
      b.setAttribute('role', 'radio');
      b.dataset.value = String(i);
      build(b, i);
      b.addEventListener('click', function () { onPick(i); });
      b.addEventListener('keydown', function (e) {
        var rtl = document.documentElement.dir === 'rtl';
        var step = 0;
        if (e.key === 'ArrowRight') step = rtl ? -1 : 1;
        else if (e.key === 'ArrowLeft') step = rtl ? 1 : -1;
        else if (e.key === 'ArrowDown') step = 1;
        else if (e.key === 'ArrowUp') step = -1;
        if (!step) return;
        e.preventDefault();
        var next = (i + step + count) % count;
        onPick(next);
        /** @type {HTMLElement} */ (box.children[next]).focus();
      });
      box.appendChild(b);
    })(n);
  }
}

/**
 * @param {HTMLElement} box
 * @param {number} value
 */
function markGrid(box, value) {
  for (var i = 0; i < box.children.length; i++) {
    var on = i === value;
    box.children[i].setAttribute('aria-checked', on ? 'true' : 'false');
    /** @type {HTMLElement} */ (box.children[i]).tabIndex = on ? 0 : -1;
  }
}

function buildSwatches() {
  SWATCHES.forEach(function (s) {
    radioGrid($(s.list), 20, /** @param {HTMLButtonElement} b @param {number} i */ function (b, i) {
      b.className = 'swatch-choice';
      var dot = document.createElement('span');
      dot.className = 'swatch-dot';
      dot.setAttribute('aria-hidden', 'true');
      const cols = s.colors(i);
      if (!cols) {
        dot.classList.add('swatch-none');
      } else if (cols.length === 1) {
        dot.style.background = cols[0];
      } else {
        var stops = cols.map(function (c, k) {
          var a = Math.round(k / cols.length * 100), z = Math.round((k + 1) / cols.length * 100);
          return c + ' ' + a + '%, ' + c + ' ' + z + '%';
        });
        dot.style.background = 'linear-gradient(135deg, ' + stops.join(', ') + ')';
      }
      b.appendChild(dot);
    }, /** @param {number} i */ function (i) {
      prefs()[s.key] = i;
      renderSwatches();
      drawLook();
      edited();
    });
  });
}

function renderSwatches() {
  SWATCHES.forEach(function (s) {
    var box = $(s.list);
    var v = prefs()[s.key];
    markGrid(box, v);
    for (var i = 0; i < box.children.length; i++) {
      var name = I18n.list(s.names, i);
      box.children[i].setAttribute('aria-label', name);
      box.children[i].title = name;
    }
    $(s.label).textContent = I18n.list(s.names, v);
  });
}

function drawLook() {
  var c = $('lookPreview');
  var f = Cat.drawFrame(4, Studio.look());
  ctx2d(c).putImageData(new ImageData(f, 96, 96), 0, 0);
}

function buildProps() {
  PROPS.forEach(function (p) {
    radioGrid($(p.list), 20, /** @param {HTMLButtonElement} b @param {number} i */ function (b, i) {
      b.className = 'design';
      var img = document.createElement('img');
      img.alt = '';
      img.className = 'pixelated';
      img.loading = 'lazy';
      img.src = 'pixel/assets/object-' + p.kind + '-' + i + '.png';
      img.addEventListener('error', function () { b.classList.add('is-missing'); });
      var no = document.createElement('span');
      no.className = 'design-no';
      b.appendChild(img);
      b.appendChild(no);
    }, /** @param {number} i */ function (i) {
      prefs()[p.key] = i;
      renderProps();
      edited();
    });
  });
}

function renderProps() {
  var pr = prefs();
  PROPS.forEach(function (p) {
    var box = $(p.list);
    markGrid(box, pr[p.key]);
    for (var i = 0; i < box.children.length; i++) {
      var label = t('design', { n: i + 1 });
      box.children[i].setAttribute('aria-label', label);
      box.children[i].title = label;
      box.children[i].querySelector('.design-no').textContent = I18n.digits(i + 1);
    }
  });
  $('showBowl').checked = pr.showBowl === true;
  $('showTree').checked = pr.showTree === true;
  $('showLitter').checked = pr.showLitter === true;
  radios('bowlPalette').forEach(function (r) { r.checked = r.value === pr.bowlPalette; });
  $('bowlSoftList').hidden = pr.bowlPalette !== 'soft';
  $('bowlBrightList').hidden = pr.bowlPalette === 'soft';
  [['showBowl', 'bowl'], ['showTree', 'tree'], ['showLitter', 'litter']].forEach(function (x) {
    $(x[0]).closest('.prop').classList.toggle('is-off', pr[x[0]] !== true);
  });
}

// ------------------------------------------------------------ reminders

/** @typedef {{toggle: string, field: string, error: string}} Reminder */
/** @type {Reminder[]} */
var REMINDERS = [
  { toggle: 'water', field: 'waterMinutes', error: 'waterError' },
  { toggle: 'breaks', field: 'breakMinutes', error: 'breakError' }
];

/**
 * @param {Reminder} r
 * @param {boolean} [show]
 */
function checkMinutes(r, show) {
  var input = $(r.field);
  var v = Model.parseMinutes(input.value);
  var ok = Model.minutesValid(v);
  if (ok) prefs()[r.field] = v;
  Studio.setInvalid(r.field, !ok);
  var box = $(r.error);
  if (!ok && show) {
    box.textContent = t('errMinutes', { low: Model.MINUTES_LOW, high: Model.MINUTES_HIGH });
    box.hidden = false;
    input.setAttribute('aria-invalid', 'true');
  } else if (ok) {
    box.hidden = true;
    box.textContent = '';
    input.removeAttribute('aria-invalid');
  }
  return ok;
}

function renderReminders() {
  var pr = prefs();
  REMINDERS.forEach(function (r) {
    $(r.toggle).checked = pr[r.toggle] === true;
    $(r.field).value = I18n.digits(pr[r.field]);
    $(r.field).closest('.reminder').classList.toggle('is-off', pr[r.toggle] !== true);
    checkMinutes(r, true);
  });
}

// ------------------------------------------------------------ notes

function renderNotes() {
  var list = $('notesList');
  var notes = prefs().notes || [];
  list.textContent = '';
  notes.forEach(function (text, i) {
    var li = document.createElement('li');
    li.className = 'note';
    var p = document.createElement('p');
    p.className = 'note-text';
    p.dir = 'auto';
    p.textContent = text; // personal text: never markup
    var b = document.createElement('button');
    b.type = 'button';
    b.className = 'btn btn-small btn-ghost note-remove';
    b.textContent = t('removeNote');
    b.setAttribute('aria-label', t('removeNoteAria', { n: i + 1 }));
    b.addEventListener('click', function () {
      prefs().notes.splice(i, 1);
      renderNotes();
      edited();
      var rest = list.querySelectorAll('.note-remove');
      if (rest.length) rest[Math.min(i, rest.length - 1)].focus(); else $('noteInput').focus();
    });
    li.appendChild(p);
    li.appendChild(b);
    list.appendChild(li);
  });
  $('notesEmpty').hidden = notes.length > 0;
  renderCounter();
}

function renderCounter() {
  var left = Model.NOTE_LIMIT - Array.from($('noteInput').value).length;
  $('noteCounter').textContent = t('noteCounter', { n: Math.max(0, left) });
}

function addNote() {
  var input = $('noteInput');
  var text = Array.from(input.value.trim()).slice(0, Model.NOTE_LIMIT).join('');
  if (!text) { input.focus(); return; }
  var pr = prefs();
  if (!Array.isArray(pr.notes)) pr.notes = [];
  pr.notes.push(text);
  if (Model.prefsSize(pr) > Model.PREFS_LIMIT) {
    pr.notes.pop();
    showNotesError(true);
    return;
  }
  showNotesError(false);
  input.value = '';
  renderNotes();
  edited();
  input.focus();
}

/**
 * @param {boolean} on
 */
function showNotesError(on) {
  var box = $('notesError');
  box.textContent = on ? t('notesTooLarge') : '';
  box.hidden = !on;
}

// ------------------------------------------------------------ mood and focus

function renderMood() {
  var pr = prefs();
  radios('mood').forEach(function (r) { r.checked = r.value === (pr.mood || ''); });
  $('focus').checked = pr.focus === true;
}

// ------------------------------------------------------------ public

function fill() {
  renderSwatches();
  drawLook();
  renderProps();
  renderReminders();
  renderNotes();
  renderMood();
  showNotesError(false);
}

/**
 * @param {{toast: import('./types.js').Toast}} o
 */
function init(o) {
  if (o && o.toast) opts.toast = o.toast;
  buildSwatches();
  buildProps();
  $('applyLookBtn').addEventListener('click', function () { Studio.applyLook(); });
  ['showBowl', 'showTree', 'showLitter', 'focus', 'water', 'breaks'].forEach(function (id) {
    $(id).addEventListener('change', function () {
      prefs()[id] = $(id).checked;
      renderProps();
      REMINDERS.forEach(function (r) {
        $(r.field).closest('.reminder').classList.toggle('is-off', prefs()[r.toggle] !== true);
      });
      edited();
    });
  });
  radios('bowlPalette').forEach(function (r) {
    r.addEventListener('change', function () {
      prefs().bowlPalette = r.value === 'bright' ? 'bright' : 'soft';
      renderProps();
      edited();
    });
  });
  radios('mood').forEach(function (r) {
    r.addEventListener('change', function () { prefs().mood = r.value; edited(); });
  });
  REMINDERS.forEach(function (r) {
    $(r.field).addEventListener('input', function () { I18n.localizeField($(r.field)); checkMinutes(r, true); edited(); });
    $(r.field).addEventListener('blur', function () {
      if (checkMinutes(r, true)) $(r.field).value = I18n.digits(prefs()[r.field]);
    });
  });
  $('noteInput').addEventListener('input', renderCounter);
  $('noteInput').addEventListener('keydown', /** @param {KeyboardEvent} e */ function (e) {
    if (e.key === 'Enter' && (e.ctrlKey || e.metaKey)) { e.preventDefault(); addNote(); }
  });
  $('addNoteBtn').addEventListener('click', addNote);
  fill();
}

function relabel() {
  renderSwatches();
  renderProps();
  renderNotes();
  REMINDERS.forEach(function (r) {
    if (!$(r.error).hidden) checkMinutes(r, true);
    if (Model.minutesValid(Model.parseMinutes($(r.field).value))) $(r.field).value = I18n.digits(prefs()[r.field]);
  });
  if (!$('notesError').hidden) showNotesError(true);
}

export const Home = { init: init, fill: fill, relabel: relabel };
