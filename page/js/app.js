/*
 * The settings page: the configuration form, the live state from the
 * native side, the tabs, owner broadcasts and the functions the native side
 * calls. The page's entry module (tests/page/support/bundle-page.js bundles
 * it with what it imports); it posts "ready" once those functions exist.
 */
import { $, radios, ctx2d, all } from './dom.js';
import { I18n } from './i18n.js';
import * as Model from './model.js';
import { contract } from './contract.js';
import { Bridge, RPC } from './bridge.js';
import * as P from './pixel-core.js';
import { bundledSprites } from './bundled-sprites.js';
import { Studio } from './studio.js';
import { Home } from './home.js';
import { Desktop } from './desktop.js';
import { Capabilities } from './capabilities.js';

var t = I18n.t;

/**
 * @param {string} name
 */
function radioValue(name) {
  var r = radios(name).filter(function (x) { return x.checked; })[0];
  return r ? r.value : null;
}
/**
 * @param {string} name
 * @param {string | number} value
 */
function setRadio(name, value) {
  radios(name).forEach(function (r) { r.checked = r.value === String(value); });
}

// ------------------------------------------------------------ state

/** @type {import('./types.js').NativeState | null} */
var state = null;          // last state push: {active, config, hotkey, mode}
var baseline = Model.defaultConfig(); // the configuration in force, as the form shows it
/** @type {Record<string, boolean>} */
var enabled = {};          // the form's activity switches, keys outside the catalogue kept
/** @type {import('./types.js').Config | null} */
var pendingSave = null;    // the record sent with "save", until the native side confirms it
var pendingTimer = 0;
/** @type {import('./types.js').Notice | null} */
var saveMessage = null;    // {key, kind} shown in the footer instead of the dirty/clean text
var activeTab = 'settings';

// ------------------------------------------------------------ toast

var toastTimer = 0;
/**
 * @param {string} text
 * @param {string} [kind]
 * @param {number} [ms]
 */
function toast(text, kind, ms) {
  var el = $('toast');
  el.textContent = text;
  el.className = 'toast' + (kind ? ' toast-' + kind : '');
  el.hidden = false;
  clearTimeout(toastTimer);
  toastTimer = setTimeout(function () { el.hidden = true; }, ms || 4200);
}

/**
 * @param {string} command
 * @param {Record<string, unknown>} [fields]
 */
function sendOrWarn(command, fields) {
  if (Bridge.send(command, fields)) return true;
  toast(t('notConnected'), 'warn');
  return false;
}

// ------------------------------------------------------------ language

/**
 * @param {string} lang
 */
function applyLanguage(lang) {
  I18n.setLanguage(lang);
  var root = document.documentElement;
  root.lang = lang;
  root.dir = lang === 'fa' ? 'rtl' : 'ltr';
  all('[data-i18n]').forEach(function (el) {
    el.textContent = t(el.getAttribute('data-i18n'));
  });
  all('[data-i18n-aria]').forEach(function (el) {
    el.setAttribute('aria-label', t(el.getAttribute('data-i18n-aria')));
  });
  $('noteInput').placeholder = t('notePlaceholder');
  all('.tool').forEach(function (b) {
    var label = b.querySelector('.tool-label');
    if (label) b.title = label.textContent;
  });
  document.title = 'TaVi — ' + t('tabSettings');
  ['minInput', 'maxInput'].forEach(function (id) {
    var v = Model.parseWhole($(id).value);
    if (!isNaN(v)) $(id).value = I18n.digits(v);
  });
  renderActivities();
  Capabilities.render();
  renderStatus();
  renderTiming();
  renderSizeCaption();
  renderSaveStatus();
  Studio.relabel();
  Home.relabel();
  renderBroadcast();
  try { window.localStorage.setItem('tavi.language', lang); } catch (e) { /* storage may be off for file pages */ }
}

// ------------------------------------------------------------ form

function readTiming() {
  return {
    min: Model.parseWhole($('minInput').value),
    max: Model.parseWhole($('maxInput').value),
    follow: Number($('followInput').value)
  };
}

function formConfig() {
  var tm = readTiming();
  /** @type {Record<string, boolean>} */
  var en = {};
  Object.keys(enabled).forEach(function (k) { en[k] = enabled[k] === true; });
  /** @type {any} */
  var out = {};
  /** @type {any} */
  var base = baseline;
  // Each field by its kind: a group of radio buttons named after it for one
  // of its choices, a checkbox with its name for a yes or no; the timing
  // fields have inputs of their own.
  Model.PLAIN_FIELDS.forEach(function (f) {
    var d = base[f];
    if (Model.CHOICES[f]) out[f] = typeof d === 'number' ? Number(radioValue(f)) : radioValue(f) || d;
    else if (typeof d === 'boolean') out[f] = /** @type {HTMLInputElement} */ ($(f)).checked;
  });
  out.min = tm.min;
  out.max = tm.max;
  out.follow = tm.follow;
  out.enabled = en;
  // In the settings file's order of fields, as the program writes them.
  /** @type {any} */
  var ordered = {};
  Model.FIELDS.forEach(function (f) { ordered[f] = out[f]; });
  return /** @type {import('./types.js').Config} */ (ordered);
}

/**
 * @param {import('./types.js').Config} c
 */
function fillForm(c) {
  // The language goes first: numbers are written in its digits.
  if (I18n.language() !== c.language) applyLanguage(c.language);
  /** @type {any} */
  var values = c;
  Model.PLAIN_FIELDS.forEach(function (f) {
    if (Model.CHOICES[f]) setRadio(f, values[f]);
    else if (typeof values[f] === 'boolean') /** @type {HTMLInputElement} */ ($(f)).checked = values[f];
  });
  $('minInput').value = I18n.digits(c.min);
  $('maxInput').value = I18n.digits(c.max);
  $('followInput').value = String(c.follow);
  enabled = {};
  Object.keys(c.enabled || {}).forEach(function (k) { enabled[k] = c.enabled[k] === true; });
  renderVolumeState();
  renderActivities();
  renderTiming(true);
  renderSizeCaption();
  Studio.setCatSize(c.size);
}

function isDirty() { return !Model.configsEqual(formConfig(), baseline); }

function onFormChange() {
  saveMessage = null;
  renderSaveStatus();
}

// Shows the range messages; `quiet` hides them until the user has typed.
/** @type {Record<string, boolean>} */
var touched = { min: false, max: false };
/**
 * @param {boolean} [quiet]
 */
function renderTiming(quiet) {
  if (quiet) touched = { min: false, max: false };
  var tm = readTiming();
  var errs = Model.timingErrors(tm.min, tm.max, tm.follow);
  showFieldError('minInput', 'minError', touched.min ? errs.min : null, 'errMin');
  showFieldError('maxInput', 'maxError', touched.max ? errs.max : null, 'errMax');
  showFieldError('followInput', 'followError', errs.follow, 'errFollow');
  $('followValue').textContent = t('followValue', { n: tm.follow });
  return errs;
}

/**
 * @param {string} inputId
 * @param {string} errorId
 * @param {import('./types.js').RangeError_ | null} err
 * @param {string} key
 */
function showFieldError(inputId, errorId, err, key) {
  var input = $(inputId), box = $(errorId);
  if (err) {
    box.textContent = t(key, { low: err.low, high: err.high });
    box.hidden = false;
    input.setAttribute('aria-invalid', 'true');
  } else {
    box.textContent = '';
    box.hidden = true;
    input.removeAttribute('aria-invalid');
  }
}

function renderVolumeState() {
  var on = $('sound').checked;
  $('volumeGroup').classList.toggle('is-disabled', !on);
  radios('volume').forEach(function (r) { r.disabled = !on; });
}

function renderSizeCaption() {
  var size = Number(radioValue('size')) || baseline.size;
  $('sizeCaption').textContent = t('sizeCaption', { n: size });
  drawSizePreview();
}

// The resting cat exactly as the desktop will draw it at the chosen size.
function drawSizePreview() {
  var frame = Studio.frame(4);
  if (frame) Studio.drawAtCatSize($('sizePreview'), frame, Number(radioValue('size')) || baseline.size);
}

// ------------------------------------------------------------ activities

// The sprite that pictures each activity on its tile.
/** @type {Record<string, number>} */
var ACTIVITY_FRAMES = {
  roam: 1, mouse: 0, footprints: 2, notes: 12, photos: 9, yarn: 16, box: 19, butterfly: 17,
  pounce: 8, tail: 11, roll: 10, pet: 14, sleep: 6, peek: 15, push: 3, groom: 5, stretch: 7
};

function renderActivities() {
  var list = $('activityList');
  var saved = state && state.config ? state.config.enabled : null;
  var on = 0;
  var existing = list.children.length === Model.ACTIVITY_KEYS.length;
  Model.ACTIVITY_KEYS.forEach(function (key, i) {
    var a = I18n.activity(key);
    var li;
    if (!existing) {
      li = document.createElement('li');
      li.className = 'activity';
      li.dataset.key = key;
      var icon = document.createElement('span');
      icon.className = 'activity-icon';
      icon.setAttribute('aria-hidden', 'true');
      var pic = document.createElement('canvas');
      pic.width = pic.height = 96;
      pic.className = 'pixelated';
      pic.dataset.frame = String(ACTIVITY_FRAMES[key]);
      icon.appendChild(pic);
      var text = document.createElement('div');
      text.className = 'activity-text';
      var name = document.createElement('span');
      name.className = 'activity-name';
      name.id = 'act-name-' + key;
      var help = document.createElement('span');
      help.className = 'activity-help';
      help.id = 'act-help-' + key;
      text.appendChild(name);
      text.appendChild(help);
      var sw = document.createElement('input');
      sw.type = 'checkbox';
      sw.className = 'switch';
      sw.setAttribute('role', 'switch');
      sw.id = 'act-' + key;
      sw.setAttribute('aria-labelledby', 'act-name-' + key);
      sw.setAttribute('aria-describedby', 'act-help-' + key);
      sw.addEventListener('change', function () {
        enabled[key] = sw.checked;
        renderActivities();
        onFormChange();
      });
      var tryBtn = document.createElement('button');
      tryBtn.type = 'button';
      tryBtn.className = 'btn btn-small btn-try';
      tryBtn.addEventListener('click', function () { tryActivity(key); });
      var tryIcon = document.createElement('span');
      tryIcon.className = 'icon icon-play';
      tryIcon.setAttribute('aria-hidden', 'true');
      var tryLabel = document.createElement('span');
      tryLabel.className = 'try-label';
      tryBtn.appendChild(tryIcon);
      tryBtn.appendChild(tryLabel);
      var controls = document.createElement('div');
      controls.className = 'activity-controls';
      controls.appendChild(tryBtn);
      controls.appendChild(sw);
      li.appendChild(icon);
      li.appendChild(text);
      li.appendChild(controls);
      list.appendChild(li);
    }
    li = list.children[i];
    li.querySelector('.activity-name').textContent = a.name;
    li.querySelector('.activity-help').textContent = a.help;
    var input = li.querySelector('input');
    input.checked = enabled[key] === true;
    li.classList.toggle('is-off', !input.checked);
    var btn = li.querySelector('.btn-try');
    btn.querySelector('.try-label').textContent = t('tryIt');
    btn.setAttribute('aria-label', t('tryAria', { name: a.name }));
    btn.title = t('tryAria', { name: a.name });
    btn.classList.toggle('is-unsaved', !!saved && saved[key] !== true);
    if (input.checked) on++;
  });
  $('activityCount').textContent = t('activityCount', { on: on, total: Model.ACTIVITY_KEYS.length });
  $('noneWarning').hidden = on > 0;
}

/**
 * @param {string} key
 */
function tryActivity(key) {
  var name = I18n.activity(key).name;
  if (!sendOrWarn('try', { key: key })) return;
  // The native side only starts activities that the saved settings allow.
  var saved = state && state.config ? state.config.enabled : null;
  if (saved && saved[key] !== true) toast(t('tryOff', { name: name }), 'warn');
  else toast(t('trySent', { name: name }));
}

/**
 * @param {boolean} value
 */
function setAll(value) {
  Model.ACTIVITY_KEYS.forEach(function (k) { enabled[k] = value; });
  renderActivities();
  onFormChange();
}

// ------------------------------------------------------------ save

function save() {
  touched = { min: true, max: true };
  var errs = renderTiming();
  if (errs.min || errs.max || errs.follow) {
    saveMessage = { key: 'fixFields', kind: 'error' };
    renderSaveStatus();
    var first = errs.min ? 'minInput' : errs.max ? 'maxInput' : 'followInput';
    $(first).focus();
    return false;
  }
  var config = formConfig();
  if (Model.validateConfig(config) !== null) {
    saveMessage = { key: 'fixFields', kind: 'error' };
    renderSaveStatus();
    return false;
  }
  if (!Bridge.send('save', { config: config })) {
    saveMessage = { key: 'notConnected', kind: 'error' };
    renderSaveStatus();
    return false;
  }
  pendingSave = config;
  saveMessage = { key: 'saving', kind: 'busy' };
  renderSaveStatus();
  clearTimeout(pendingTimer);
  // The native side answers a stored save with a state push; if nothing
  // comes, the edits stay and the footer says they are unsaved.
  pendingTimer = setTimeout(function () {
    if (pendingSave) {
      pendingSave = null;
      saveMessage = null;
      renderSaveStatus();
    }
  }, 6000);
  return true;
}

function discard() {
  pendingSave = null;
  saveMessage = null;
  fillForm(baseline);
  renderSaveStatus();
  sendOrWarn('discard');
}

// The footer is the one place that tells what is unsaved, on every tab.
// The settings form and the studio (its frames on the Studio tab, its
// preferences on the Home tab) are saved apart: the footer speaks of the
// work the tab's Save button keeps, and names the other when that has
// unsaved changes too. With nothing unsaved it claims no save: it says
// only that nothing is unsaved (the Studio tab also says whether the
// studio holds saved work).
function saveSummary() {
  var settingsDirty = formToFill === null && isDirty();
  var studio = Studio.status();
  var studioDirty = Studio.isDirty();
  var own;
  /** @type {string | null} */
  var other = null;
  if (activeTab === 'settings') {
    if (saveMessage) own = saveMessage;
    else if (settingsDirty) own = { key: 'saveDirty', kind: 'dirty' };
    else if (studioDirty) return { text: t('studioDirty'), kind: 'dirty' };
    else return { text: t('saveClean'), kind: 'clean' };
    if (studioDirty) other = 'alsoStudio';
  } else {
    own = studio;
    var quiet = !studio.kind || studio.kind === 'clean';
    if (quiet && settingsDirty) return { text: t('settingsDirtyElsewhere'), kind: 'dirty' };
    // The studio's "saved" and "nothing saved yet" belong to the studio's own tab.
    if (quiet && activeTab !== 'studio') own = { key: 'saveClean', kind: 'clean' };
    if (settingsDirty) other = 'alsoSettings';
  }
  return { text: t(own.key) + (other ? ' ' + t(other) : ''), kind: own.kind };
}

function renderSaveStatus() {
  var el = $('saveStatus');
  var summary = saveSummary();
  el.textContent = summary.text;
  el.className = 'save-status is-' + summary.kind;
  $('studioRevertBtn').disabled = !Studio.isDirty();
  reportPageState();
}

// ------------------------------------------------------------ status

function renderStatus() {
  var active = !!(state && state.active);
  var mode = state ? String(state.mode || '') : 'idle';
  $('statusState').textContent = active ? t('statusRunning') : t('statusPaused');
  var modeText;
  if (!active) modeText = t('modePaused');
  else if (mode === 'idle') modeText = t('modeIdle');
  else if (mode === '') modeText = t('modeNone');
  else if (Model.ACTIVITY_KEYS.indexOf(mode) >= 0) modeText = I18n.activity(mode).name;
  else modeText = mode;
  $('statusMode').textContent = modeText;
  $('status').classList.toggle('is-active', active);
  $('toggleLabel').textContent = active ? t('pause') : t('resume');
  $('toggleIcon').className = 'icon ' + (active ? 'icon-pause' : 'icon-play');
  var hk = $('hotkeyHint');
  if (state) {
    hk.textContent = state.hotkey ? t('hotkeyOn') : t('hotkeyOff');
    hk.hidden = false;
  } else {
    hk.hidden = true;
  }
}

// A hidden page keeps what the native side tells it but draws nothing;
// it catches up when it is shown again.
/** @type {import('./types.js').Config | null} */
var formToFill = null;     // a config pushed while hidden, for the form
var stale = false;         // pushes arrived while hidden

/**
 * @param {any} s
 */
function nativeState(s) {
  if (!s || typeof s !== 'object') return;
  state = s;
  // Opening the settings pauses the cat: read the autostart truth again then.
  if (!s.active) Desktop.refresh();
  if (s.config && typeof s.config === 'object') {
    var pushed = Model.configForForm(s.config);
    var wasDirty = formToFill === null && isDirty();
    if (pendingSave && Model.configsEqual(pushed, pendingSave)) {
      pendingSave = null;
      clearTimeout(pendingTimer);
      baseline = pushed;
      formToFill = pushed;
      saveMessage = { key: 'saved', kind: 'ok' };
    } else {
      baseline = pushed;
      // Edits in progress win over a push; a clean form follows it.
      if (!wasDirty && !pendingSave) formToFill = pushed;
    }
  }
  if (document.hidden) {
    stale = true;
    return;
  }
  renderNativeState();
}

function renderNativeState() {
  stale = false;
  if (formToFill) {
    var fill = formToFill;
    formToFill = null;
    fillForm(fill);
  }
  renderStatus();
  renderActivities();
  renderSaveStatus();
  broadcastTick(false);
}

// Tells the native side whether anything here is unsaved (the settings
// form or the studio) and which tab shows, whenever either changes: a
// page with unsaved edits is never released while hidden, and a page
// loaded again comes back on the same tab.
/** @type {string | null} */
var reported = null;
function reportPageState() {
  var unsaved = !!pendingSave || (formToFill === null && isDirty()) || Studio.isDirty() ||
    Studio.status().kind === 'busy';
  var now = (unsaved ? '1' : '0') + activeTab;
  if (now === reported) return;
  if (Bridge.send('pageState', { unsaved: unsaved, tab: activeTab })) reported = now;
}

// No timers, polling or drawing while hidden; on showing, what happened
// meanwhile is drawn and the polling resumes.
var pollTimer = 0;
function onVisibility() {
  clearInterval(pollTimer);
  pollTimer = 0;
  if (document.hidden) return;
  pollTimer = setInterval(function () { broadcastTick(false); }, 15000);
  if (stale) renderNativeState(); else broadcastTick(false);
}

function tabFromAddress() {
  var m = /^#tab=([A-Za-z0-9_-]+)$/.exec(window.location.hash || '');
  return m && TABS.indexOf(m[1]) >= 0 ? m[1] : 'settings';
}

function saveFailed() {
  pendingSave = null;
  clearTimeout(pendingTimer);
  saveMessage = { key: 'saveFailed', kind: 'error' };
  renderSaveStatus();
  toast(t('saveFailed'), 'error');
}

// ------------------------------------------------------------ tabs

var TABS = ['settings', 'studio', 'home'];
/**
 * @param {string} name
 * @param {boolean} focus
 */
function selectTab(name, focus) {
  // Each tab opens at its top, not where the previous one was left.
  if (name !== activeTab) $('panels').scrollTop = 0;
  activeTab = name;
  TABS.forEach(function (n) {
    var tab = $('tab-' + n), panel = $('panel-' + n);
    var on = n === name;
    tab.setAttribute('aria-selected', on ? 'true' : 'false');
    tab.tabIndex = on ? 0 : -1;
    panel.hidden = !on;
    if (on && focus) tab.focus();
  });
  $('settingsActions').hidden = name !== 'settings';
  $('studioActions').hidden = name === 'settings';
  Studio.setVisible(name === 'studio');
  renderSaveStatus();
}

/**
 * @param {KeyboardEvent} e
 */
function tabKeys(e) {
  var i = TABS.indexOf(activeTab);
  var rtl = document.documentElement.dir === 'rtl';
  /** @type {number | null} */
  var next = null;
  if (e.key === 'ArrowRight') next = rtl ? i - 1 : i + 1;
  else if (e.key === 'ArrowLeft') next = rtl ? i + 1 : i - 1;
  else if (e.key === 'Home') next = 0;
  else if (e.key === 'End') next = TABS.length - 1;
  if (next === null) return;
  e.preventDefault();
  selectTab(TABS[(next + TABS.length) % TABS.length], true);
}

// ------------------------------------------------------------ broadcasts

// The maker's message is asked for while the cat is awake (the native side
// offers none while it is paused or in focus mode). Claiming counts a
// showing, so the page claims only while it is on screen; with the window
// hidden the panel beside the cat shows the message (and the native side
// refuses a claim from a hidden window as well). A claimed message stays
// on the page until the user dismisses it or the service withdraws it.
/** @type {import('./types.js').Broadcast | null} */
var broadcast = null;       // the message shown, or null
/** @type {Record<string, boolean>} */
var dismissed = {};         // ids the user closed in this session
var lastPoll = 0;
var polling = false;
var POLL_MS = 60000;

/**
 * @param {boolean} force
 */
function broadcastTick(force) {
  if (!Bridge.connected() || polling) return;
  if (!state || !state.active) return;
  if (!broadcast && !pageOnScreen()) return;
  var now = Date.now();
  if (!force && now - lastPoll < POLL_MS) return;
  lastPoll = now;
  polling = true;
  var done = function () { polling = false; };
  if (broadcast) {
    Bridge.call('broadcastCurrent', { id: broadcast.id }).then(function (reply) {
      // Only a running cat gets a meaningful answer.
      if (reply && reply.current === false && state && state.active) {
        broadcast = null;
        renderBroadcast();
      }
    }).catch(function () {}).then(done);
    return;
  }
  Bridge.call('broadcast', null).then(function (msg) {
    if (!validMessage(msg) || dismissed[msg.id] || !pageOnScreen()) return null;
    return Bridge.call('app', { action: 'broadcast_claim', key: msg.id }).then(function (reply) {
      var claimed = reply && reply.message;
      if (validMessage(claimed)) {
        broadcast = { id: claimed.id, title: claimed.title, text: claimed.text };
        renderBroadcast();
      }
    });
  }).catch(function () {}).then(done);
}

function pageOnScreen() { return document.visibilityState === 'visible'; }

/**
 * @param {any} m
 */
function validMessage(m) {
  return !!(m && typeof m === 'object' && typeof m.id === 'string' && m.id &&
    typeof m.title === 'string' && typeof m.text === 'string');
}

function renderBroadcast() {
  var box = $('broadcast');
  if (!broadcast) { box.hidden = true; return; }
  // Text only: the message comes from outside and is never markup here.
  $('broadcastTitle').textContent = broadcast.title;
  $('broadcastText').textContent = broadcast.text;
  box.hidden = false;
}

// ------------------------------------------------------------ wiring

function wire() {
  radios('language').forEach(function (r) {
    r.addEventListener('change', function () { applyLanguage(r.value); onFormChange(); });
  });
  $('sound').addEventListener('change', function () { renderVolumeState(); onFormChange(); });
  ['volume', 'mischief'].forEach(function (n) {
    radios(n).forEach(function (r) { r.addEventListener('change', onFormChange); });
  });
  radios('size').forEach(function (r) {
    r.addEventListener('change', function () {
      renderSizeCaption();
      Studio.setCatSize(Number(r.value));
      onFormChange();
    });
  });
  ['minInput', 'maxInput'].forEach(function (id) {
    var which = id === 'minInput' ? 'min' : 'max';
    $(id).addEventListener('input', function () {
      I18n.localizeField($(id));
      touched[which] = true;
      renderTiming();
      onFormChange();
    });
    $(id).addEventListener('blur', function () {
      touched[which] = true;
      var v = Model.parseWhole($(id).value);
      if (!isNaN(v)) $(id).value = I18n.digits(v);
      renderTiming();
    });
  });
  $('followInput').addEventListener('input', function () { renderTiming(); onFormChange(); });
  $('allOn').addEventListener('click', function () { setAll(true); });
  $('allOff').addEventListener('click', function () { setAll(false); });
  $('saveBtn').addEventListener('click', save);
  $('discardBtn').addEventListener('click', discard);
  $('toggleBtn').addEventListener('click', function () { sendOrWarn('toggle'); });
  $('closeMediaBtn').addEventListener('click', function () {
    if (sendOrWarn('closeMedia')) toast(t('cardsClosed'));
  });
  $('supportBtn').addEventListener('click', function () { sendOrWarn('support'); });
  $('accountBtn').addEventListener('click', function () { sendOrWarn('account'); });
  $('quitBtn').addEventListener('click', function () { sendOrWarn('quit'); });
  $('broadcastClose').addEventListener('click', function () {
    if (broadcast) dismissed[broadcast.id] = true;
    broadcast = null;
    renderBroadcast();
  });
  TABS.forEach(function (n) {
    $('tab-' + n).addEventListener('click', function () { selectTab(n, false); });
    $('tab-' + n).addEventListener('keydown', tabKeys);
  });
  $('studioSaveBtn').addEventListener('click', function () { Studio.save(); });
  $('studioRevertBtn').addEventListener('click', function () { Studio.revert(); });
  document.addEventListener('keydown', function (e) {
    if ((e.ctrlKey || e.metaKey) && e.key === 's') {
      e.preventDefault();
      if (activeTab === 'settings') save(); else Studio.save();
    }
  });
}

function start() {
  // The slider's bounds are the native side's, from the shared facts.
  $('followInput').min = String(contract.config.ranges.follow.low);
  $('followInput').max = String(contract.config.ranges.follow.high);
  var lang = 'fa';
  try {
    var stored = window.localStorage.getItem('tavi.language');
    if (stored === 'en' || stored === 'fa') lang = stored;
  } catch (e) { /* no storage: start in Persian, the default */ }
  baseline.language = lang;
  Studio.init({
    toast: toast,
    onStatus: renderSaveStatus,
    onFramesChanged: drawCatPictures,
    showTab: /** @param {string} n */ function (n) { selectTab(n, false); }
  });
  Home.init({ toast: toast });
  wire();
  fillForm(baseline);
  applyLanguage(lang);
  selectTab(tabFromAddress(), false);
  $('offlineNotice').hidden = Bridge.connected();
  drawCatPictures();
  document.addEventListener('visibilitychange', onVisibility);
  onVisibility();
}

// The header mascot and the size preview show the studio's resting frame.
function drawCatPictures() {
  var paint = /** @param {HTMLCanvasElement} canvas @param {number} index */ function (canvas, index) {
    var frame = Studio.frame(index);
    if (!frame) return;
    ctx2d(canvas).putImageData(new ImageData(new Uint8ClampedArray(frame), 96, 96), 0, 0);
  };
  paint($('mascot'), 4);
  drawSizePreview();
  all('.activity-icon canvas').forEach(function (c) {
    var frame = Studio.frame(Number(c.dataset.frame));
    if (frame) paintCropped(c, frame);
  });
}

// Activity tiles show the drawn part of a sprite, squared and filling the
// tile: a sprite such as peeking, drawn low in its frame, would otherwise
// be a sliver at the bottom of a small tile.
/**
 * @param {HTMLCanvasElement} canvas
 * @param {import('./types.js').Frame} frame
 */
function paintCropped(canvas, frame) {
  var size = 96, x0 = size, y0 = size, x1 = -1, y1 = -1;
  for (var y = 0; y < size; y++) {
    for (var x = 0; x < size; x++) {
      if (frame[(y * size + x) * 4 + 3] === 0) continue;
      if (x < x0) x0 = x;
      if (x > x1) x1 = x;
      if (y < y0) y0 = y;
      if (y > y1) y1 = y;
    }
  }
  if (x1 < 0) { x0 = y0 = 0; x1 = y1 = size - 1; }
  var side = Math.max(x1 - x0 + 1, y1 - y0 + 1) + 4;
  var left = Math.floor((x0 + x1 + 1 - side) / 2), top = Math.floor((y0 + y1 + 1 - side) / 2);
  var out = new Uint8ClampedArray(side * side * 4);
  for (var oy = 0; oy < side; oy++) {
    var sy = top + oy;
    if (sy < 0 || sy >= size) continue;
    for (var ox = 0; ox < side; ox++) {
      var sx = left + ox;
      if (sx < 0 || sx >= size) continue;
      out.set(frame.subarray((sy * size + sx) * 4, (sy * size + sx) * 4 + 4), (oy * side + ox) * 4);
    }
  }
  canvas.width = canvas.height = side;
  ctx2d(canvas).putImageData(new ImageData(out, side, side), 0, 0);
}

// The native side's way in: the names it calls with evaluateJavaScript are
// fixed by the native code, so they stay on window; nothing else does.
window.TaviRPC = RPC;
window.nativeState = function (s) { try { nativeState(s); } catch (e) { /* keep the page alive */ } };
window.saveFailed = function () { try { saveFailed(); } catch (e) { /* keep the page alive */ } };
// Beyond the fixed contract: the native side calls this after "support"
// when no browser took the link; the page then shows the link itself.
window.supportFailed = function (url) {
  try { if (typeof url === 'string') toast(t('supportFailed', { url: url }), 'warn', 12000); } catch (e) { /* keep the page alive */ }
};
window.pixelReceive = function (p) { try { Studio.receive(p); } catch (e) { /* keep the page alive */ } };
window.pixelSaved = function (ok) { try { Studio.saved(ok === true); } catch (e) { /* keep the page alive */ } };
window.pixelImport = function (text) { try { Studio.importBackup(text); } catch (e) { /* keep the page alive */ } };

window.pageHandOff = function () { try { handOff(); } catch (e) { /* the native side waits, then decides */ } };
window.pageRestore = function (text) { try { restorePage(text); } catch (e) { /* keep the page alive */ } };
// What the page's own tests and the inspector look at.
window.TaviPage = {
  save: save, selectTab: selectTab, state: function () { return state; },
  studio: Studio, home: Home, bridge: Bridge, pixel: P, sprites: bundledSprites
};

start();

if (Bridge.connected()) {
  Bridge.send('ready');
  Bridge.send('pixelReady');
}
Studio.begin(Bridge.connected());

// The hand-over: before the native side releases a hidden page it asks
// for the page's state ("pageSnapshot"); the next page loaded gets it back
// through pageRestore, after the studio's stored work, and shows what the
// user left: the tab and where it was scrolled, the settings form with its
// unsaved edits, the studio with its history.
// The native side takes a hand-over of up to contract.limits.snapshotBytes;
// a mebibyte is left for the escaping the message adds around the state.
var SNAPSHOT_LIMIT = contract.limits.snapshotBytes - 1024 * 1024;
function handOff() {
  var form = formToFill === null && isDirty() ? formConfig() : null;
  var snap = {
    v: 1, tab: activeTab, scroll: $('panels').scrollTop, form: form,
    studio: Studio.snapshot(SNAPSHOT_LIMIT - 4096)
  };
  Bridge.send('pageSnapshot', { state: JSON.stringify(snap) });
}
/**
 * @param {string} text
 */
function restorePage(text) {
  var snap = JSON.parse(text);
  if (!snap || typeof snap !== 'object' || snap.v !== 1) return;
  if (snap.form && typeof snap.form === 'object') {
    var form = Model.configForForm(snap.form);
    // A push of a newer stored config meanwhile stays the baseline: the
    // edits go on top of it as edits.
    if (!Model.configsEqual(form, baseline)) fillForm(form);
  }
  if (snap.studio) Studio.restore(snap.studio);
  if (TABS.indexOf(snap.tab) >= 0) selectTab(snap.tab, false);
  if (typeof snap.scroll === 'number') {
    var top = snap.scroll;
    // After the studio's frames are laid out.
    requestAnimationFrame(function () { $('panels').scrollTop = top; });
  }
  renderSaveStatus();
}
