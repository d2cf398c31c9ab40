/*
 * The settings page's data rules, kept free of the DOM so node can test
 * them: the configuration record and its accepted values, the studio
 * preferences, and the backup file format.
 * The facts the native side shares (catalogue, defaults, choices, ranges)
 * come from contract.js.
 */
import { contract } from './contract.js';

var ACTIVITY_KEYS = contract.activities.slice();
var LANGUAGES = contract.config.choices.language.slice();
var VOLUMES = contract.config.choices.volume.slice();
var SIZES = contract.config.choices.size.slice();
var MISCHIEF = contract.config.choices.mischief.slice();
var MOODS = ['', 'sleepy', 'playful', 'affectionate'];

var RANGES = contract.config.ranges;
var MIN_LOW = RANGES.min.low, MIN_HIGH = RANGES.min.high, MAX_HIGH = RANGES.max.high;
var FOLLOW_LOW = RANGES.follow.low, FOLLOW_HIGH = RANGES.follow.high;
// The studio's reminder minutes: the page's own, stored with the studio.
var MINUTES_LOW = 5, MINUTES_HIGH = 240;

/** @returns {import('./types.js').Config} */
function defaultConfig() {
  /** @type {Record<string, boolean>} */
  var enabled = {};
  ACTIVITY_KEYS.forEach(function (k) { enabled[k] = true; });
  /** @type {Record<string, unknown>} */
  var defaults = contract.config.defaults;
  /** @type {any} */
  var out = {};
  // In the settings file's order of fields, as the page sends them.
  contract.config.fields.forEach(function (f) { out[f] = f === 'enabled' ? enabled : defaults[f]; });
  return out;
}

// The configuration's fields in the settings file's order, and those the
// form edits one value each (all but the activities).
var FIELDS = contract.config.fields.slice();
var PLAIN_FIELDS = FIELDS.filter(function (f) { return f !== 'enabled'; });

/**
 * @param {unknown} v
 */
function isWhole(v) { return typeof v === 'number' && isFinite(v) && Math.floor(v) === v; }

// Whether `v` is a value the field may hold by itself: one of its choices,
// a whole number in its range, or a value of its default's kind.
/**
 * @param {string} field
 * @param {unknown} v
 */
function fieldAccepts(field, v) {
  /** @type {Record<string, any>} */
  var choices = contract.config.choices;
  /** @type {Record<string, {low: number, high: number}>} */
  var ranges = contract.config.ranges;
  /** @type {Record<string, unknown>} */
  var defaults = contract.config.defaults;
  if (choices[field]) return choices[field].indexOf(v) >= 0;
  var r = ranges[field];
  if (r) return isWhole(v) && /** @type {number} */ (v) >= r.low && /** @type {number} */ (v) <= r.high;
  return v !== undefined && typeof v === typeof defaults[field];
}

// The native side's own rule, checked in the same order with the same
// words, so the page never sends a record that would be dropped.
/**
 * @param {any} c
 */
function validateConfig(c) {
  if (!c || typeof c !== 'object') return contract.config.checks[0].word;
  for (var i = 0; i < contract.config.checks.length; i++) {
    var check = contract.config.checks[i];
    if (!fieldValid(c, check.field)) return check.word;
  }
  return null;
}

/** @type {Record<string, ReadonlyArray<string | number>>} */
var CHOICES = contract.config.choices;
/** @type {Record<string, {low: number, high: number}>} */
var FIELD_RANGES = contract.config.ranges;
/** @type {Record<string, string>} */
var AT_LEAST = contract.config.atLeast;

// One field by the native side's rule for it: one of its choices, a whole
// number in its range (and not below the field it must reach), or for the
// activity switches, an object.
/**
 * @param {any} c
 * @param {string} field
 */
function fieldValid(c, field) {
  var v = c[field];
  if (CHOICES[field]) return CHOICES[field].indexOf(v) >= 0;
  var range = FIELD_RANGES[field];
  if (range) {
    if (!isWhole(v) || v < range.low || v > range.high) return false;
    var floor = AT_LEAST[field];
    return !floor || v >= c[floor];
  }
  if (field === 'enabled') return !!v && typeof v === 'object' && !Array.isArray(v);
  return true;
}

// A configuration pushed by the native side, made safe to show in the
// form: each field that is out of range shows its default instead.
/**
 * @param {unknown} pushed
 */
function configForForm(pushed) {
  var d = defaultConfig();
  /** @type {any} */
  var c = pushed && typeof pushed === 'object' ? pushed : {};
  /** @type {any} */
  var out = defaultConfig();
  out.enabled = {};
  PLAIN_FIELDS.forEach(function (f) {
    if (fieldAccepts(f, c[f])) out[f] = c[f];
  });
  // A field that may not fall below another (max below min) is raised to it.
  /** @type {Record<string, string>} */
  var atLeast = contract.config.atLeast;
  Object.keys(atLeast).forEach(function (f) {
    var floor = out[atLeast[f]];
    if (out[f] < floor) out[f] = Math.max(floor, /** @type {any} */ (d)[f]);
  });
  if (c.enabled && typeof c.enabled === 'object' && !Array.isArray(c.enabled)) {
    // Keys outside the catalogue are kept so that a save does not drop them.
    Object.keys(c.enabled).forEach(function (k) { out.enabled[k] = c.enabled[k] === true; });
  } else {
    out.enabled = d.enabled;
  }
  return out;
}

/**
 * @param {Record<string, boolean> | undefined} enabled
 * @param {string} key
 */
function enabledOn(enabled, key) { return !!(enabled && enabled[key] === true); }

/**
 * @param {import('./types.js').Config | null} a
 * @param {import('./types.js').Config | null} b
 */
function configsEqual(a, b) {
  if (!a || !b) return false;
  /** @type {any} */
  var x = a;
  /** @type {any} */
  var y = b;
  for (var i = 0; i < PLAIN_FIELDS.length; i++) if (x[PLAIN_FIELDS[i]] !== y[PLAIN_FIELDS[i]]) return false;
  /** @type {Record<string, number>} */
  var keys = {};
  Object.keys(a.enabled || {}).concat(Object.keys(b.enabled || {})).forEach(function (k) { keys[k] = 1; });
  return Object.keys(keys).every(function (k) { return enabledOn(a.enabled, k) === enabledOn(b.enabled, k); });
}

// Digits typed in Persian or Arabic-Indic script count like Latin ones.
/**
 * @param {unknown} text
 */
function latinDigits(text) {
  return String(text).replace(/[\u06f0-\u06f9]/g, function (d) { return String(d.charCodeAt(0) - 0x06f0); })
    .replace(/[\u0660-\u0669]/g, function (d) { return String(d.charCodeAt(0) - 0x0660); });
}

/**
 * @param {unknown} text
 */
function persianDigits(text) {
  return String(text).replace(/[0-9]/g, function (d) { return String.fromCharCode(0x06f0 + Number(d)); });
}

// A whole number typed by the user, or NaN for anything else.
/**
 * @param {unknown} text
 */
function parseWhole(text) {
  var s = latinDigits(text).trim();
  if (!/^[0-9]{1,6}$/.test(s)) return NaN;
  return Number(s);
}

// A number of minutes (fractions allowed) or NaN.
/**
 * @param {unknown} text
 */
function parseMinutes(text) {
  var s = latinDigits(text).trim().replace('\u066b', '.').replace(/,/g, '.');
  if (!/^[0-9]{1,4}(\.[0-9]{1,3})?$/.test(s)) return NaN;
  return Number(s);
}

/** @typedef {import('./types.js').RangeError_} RangeProblem */

// Errors of the three typed timing fields: {min, max, follow}, each null
// or {code, low, high}.
/**
 * @param {number} min
 * @param {number} max
 * @param {number} follow
 */
function timingErrors(min, max, follow) {
  /** @type {{min: RangeProblem | null, max: RangeProblem | null, follow: RangeProblem | null}} */
  var e = { min: null, max: null, follow: null };
  var minOk = isWhole(min) && min >= MIN_LOW && min <= MIN_HIGH;
  if (!minOk) e.min = { code: 'range', low: MIN_LOW, high: MIN_HIGH };
  var low = minOk ? min : MIN_LOW;
  if (!(isWhole(max) && max >= low && max <= MAX_HIGH)) e.max = { code: 'range', low: low, high: MAX_HIGH };
  if (!(isWhole(follow) && follow >= FOLLOW_LOW && follow <= FOLLOW_HIGH)) {
    e.follow = { code: 'range', low: FOLLOW_LOW, high: FOLLOW_HIGH };
  }
  return e;
}

// ------------------------------------------------------------ studio

var REQUIRED_PREFS = ['breed', 'eyes', 'collar', 'bowlSoft', 'bowlBright', 'tree', 'litter'];
var PREFS_LIMIT = 32768;
var NOTE_LIMIT = 280;

/** @returns {import('./types.js').Prefs} */
function defaultPrefs() {
  return {
    // The look of the cat TaVi ships: a ginger tabby with dark eyes and
    // no collar, so the look panel describes the cat on the desktop.
    breed: 0, eyes: 19, collar: 0,
    bowlPalette: 'soft', bowlSoft: 0, bowlBright: 0, tree: 0, litter: 0,
    showBowl: false, showTree: false, showLitter: false,
    mood: '', focus: false,
    water: false, waterMinutes: 60, breaks: false, breakMinutes: 60,
    notes: []
  };
}

/**
 * @param {unknown} v
 */
function design(v) {
  return typeof v === 'number' && isFinite(v) && v >= 0 && v <= 19 && Math.floor(v) === v ? v : 0;
}

// Studio preferences from storage or a backup: every key is kept (keys the
// page does not know are stored back unchanged), the ones it knows are
// brought into range so that a save is never refused.
/**
 * @param {any} input
 * @returns {import('./types.js').Prefs}
 */
function sanitizePrefs(input) {
  var d = defaultPrefs();
  var src = input && typeof input === 'object' && !Array.isArray(input) ? input : {};
  /** @type {any} */
  var out = {};
  Object.keys(src).forEach(function (k) { out[k] = src[k]; });
  REQUIRED_PREFS.forEach(function (k) { out[k] = k in src ? design(src[k]) : d[k]; });
  out.bowlPalette = src.bowlPalette === 'bright' ? 'bright' : 'soft';
  ['showBowl', 'showTree', 'showLitter', 'focus', 'water', 'breaks'].forEach(function (k) {
    out[k] = src[k] === true;
  });
  out.mood = MOODS.indexOf(src.mood) >= 0 ? src.mood : '';
  ['waterMinutes', 'breakMinutes'].forEach(function (k) {
    out[k] = minutesValid(src[k]) ? src[k] : d[k];
  });
  out.notes = Array.isArray(src.notes) ? src.notes.filter(/** @param {unknown} n */ function (n) {
    return typeof n === 'string' && n.trim() !== '';
  }).map(/** @param {string} n */ function (n) { return Array.from(n.trim()).slice(0, NOTE_LIMIT).join(''); }) : [];
  return out;
}

/**
 * @param {unknown} v
 */
function minutesValid(v) {
  return typeof v === 'number' && isFinite(v) && v >= MINUTES_LOW && v <= MINUTES_HIGH;
}

/**
 * @param {any} value
 * @returns {string}
 */
function sortedJSON(value) {
  if (Array.isArray(value)) return '[' + value.map(sortedJSON).join(',') + ']';
  if (value && typeof value === 'object') {
    return '{' + Object.keys(value).sort().filter(function (k) { return value[k] !== undefined; })
      .map(function (k) { return JSON.stringify(k) + ':' + sortedJSON(value[k]); }).join(',') + '}';
  }
  return JSON.stringify(value === undefined ? null : value);
}

/**
 * @param {string} text
 */
function utf8Length(text) {
  var n = 0;
  for (var i = 0; i < text.length; i++) {
    var c = text.charCodeAt(i);
    if (c < 0x80) n += 1;
    else if (c < 0x800) n += 2;
    else if (c >= 0xd800 && c <= 0xdbff && i + 1 < text.length) { n += 4; i++; }
    else n += 3;
  }
  return n;
}

// Bytes of the preferences as the store measures them: compact, keys
// sorted, with <, >, &, U+2028 and U+2029 as six-byte escapes.
/**
 * @param {Record<string, any>} prefs
 */
function prefsSize(prefs) {
  var text = sortedJSON(prefs).replace(/[<>&\u2028\u2029]/g, /** @param {string} ch */ function (ch) {
    return '\\u' + ('000' + ch.charCodeAt(0).toString(16)).slice(-4);
  });
  return utf8Length(text);
}

// Problems that would make the native store refuse the preferences.
/**
 * @param {Record<string, any>} prefs
 */
function prefsProblem(prefs) {
  for (var i = 0; i < REQUIRED_PREFS.length; i++) {
    var v = prefs[REQUIRED_PREFS[i]];
    if (typeof v !== 'number' || v < 0 || v > 19 || Math.floor(v) !== v) return 'selection';
  }
  if (prefsSize(prefs) > PREFS_LIMIT) return 'tooLarge';
  return null;
}

// ------------------------------------------------------------ backups

var BACKUP_FORMAT = 'tavi-pixel-studio-backup';
var BACKUP_VERSION = 1;
var BACKUP_LIMIT = contract.limits.backupBytes;

// Builds the backup text. Sprites travel with it only while the whole file
// stays within the 65,536 bytes that the native side will write; otherwise
// the backup keeps the preferences (notes included) and says so.
/**
 * @param {Record<string, any>} prefs
 * @param {string[] | null} sprites
 * @param {Date} [when]
 */
function buildBackup(prefs, sprites, when) {
  var doc = {
    format: BACKUP_FORMAT,
    version: BACKUP_VERSION,
    saved: when || new Date().toISOString(),
    preferences: prefs,
    sprites: sprites && sprites.length ? sprites : null
  };
  var text = JSON.stringify(doc);
  if (utf8Length(text) <= BACKUP_LIMIT) return { text: text, sprites: !!doc.sprites, fits: true };
  doc.sprites = null;
  text = JSON.stringify(doc);
  return { text: text, sprites: false, fits: utf8Length(text) <= BACKUP_LIMIT };
}

// Reads a backup text: {ok: true, preferences, sprites} or {ok: false,
// reason: 'notBackup' | 'newer' | 'damaged'}.
/**
 * @typedef {{ok: true, preferences: import('./types.js').Prefs, sprites: string[] | null} |
 *   {ok: false, reason: string}} ParsedBackup
 */
/**
 * @param {unknown} text
 * @returns {ParsedBackup}
 */
function parseBackup(text) {
  var doc;
  try {
    doc = JSON.parse(String(text).replace(/^\ufeff/, ''));
  } catch (e) {
    return { ok: false, reason: 'notBackup' };
  }
  if (!doc || typeof doc !== 'object' || doc.format !== BACKUP_FORMAT) return { ok: false, reason: 'notBackup' };
  if (!isWhole(doc.version) || doc.version < 1) return { ok: false, reason: 'damaged' };
  if (doc.version > BACKUP_VERSION) return { ok: false, reason: 'newer' };
  if (!doc.preferences || typeof doc.preferences !== 'object' || Array.isArray(doc.preferences)) {
    return { ok: false, reason: 'damaged' };
  }
  var sprites = doc.sprites;
  if (sprites !== null && sprites !== undefined) {
    if (!Array.isArray(sprites) || (sprites.length !== 20 && sprites.length !== 21) ||
      !sprites.every(function (s) { return typeof s === 'string'; })) {
      return { ok: false, reason: 'damaged' };
    }
  } else {
    sprites = null;
  }
  return { ok: true, preferences: sanitizePrefs(doc.preferences), sprites: sprites };
}

export {
  ACTIVITY_KEYS,
  CHOICES,
  FIELDS,
  PLAIN_FIELDS,
  LANGUAGES,
  VOLUMES,
  SIZES,
  MISCHIEF,
  MOODS,
  REQUIRED_PREFS,
  PREFS_LIMIT,
  NOTE_LIMIT,
  MINUTES_LOW,
  MINUTES_HIGH,
  BACKUP_FORMAT,
  BACKUP_VERSION,
  BACKUP_LIMIT,
  defaultConfig,
  validateConfig,
  configForForm,
  configsEqual,
  enabledOn,
  latinDigits,
  persianDigits,
  parseWhole,
  parseMinutes,
  timingErrors,
  defaultPrefs,
  sanitizePrefs,
  minutesValid,
  prefsSize,
  prefsProblem,
  utf8Length,
  buildBackup,
  parseBackup
};
