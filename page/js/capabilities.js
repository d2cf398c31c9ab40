/*
 * "What this desktop can do": the native side's findings (the "capabilities"
 * call) turned into one line per matter, each saying what it means for the
 * user and, where something is missing, what to do. The page never probes the
 * desktop itself. A line also says what was found at start when that differs
 * from now (a compositor started later, a panel restarted).
 */
import { $ } from './dom.js';
import { Bridge } from './bridge.js';
import { I18n } from './i18n.js';


/** @type {any} */
var last = null;

// How each value reads: "ok" (all is well), "warn" (works, with a catch)
// or "missing" (the user goes without it).
/** @type {Record<string, Record<string, string>>} */
var LEVELS = {
  transparency: { compositor: 'ok', shaped: 'warn', none: 'missing' },
  statusItem: { statusNotifier: 'ok', tray: 'ok', none: 'missing' },
  hotkey: { ours: 'ok', taken: 'missing', unavailable: 'missing' },
  sound: { working: 'ok', none: 'missing', unchecked: 'warn' },
  session: { x11: 'ok', xwayland: 'warn', xwaylandChosen: 'warn', wayland: 'warn', other: 'ok' },
  floor: { windows: 'ok', workArea: 'warn' },
  idle: { known: 'ok', unknown: 'missing' }
};
var ORDER = ['transparency', 'statusItem', 'hotkey', 'sound', 'session', 'floor', 'idle'];

/**
 * @param {string} name
 */
function cap(name) { return name.charAt(0).toUpperCase() + name.slice(1); }

// The sentence for one matter's value: "cap<Matter>_<value>" in the tables.
/**
 * @param {string} matter
 * @param {string} value
 * @param {Record<string, any>} now
 */
function sentence(matter, value, now) {
  // A desktop that does not name its sound output gets the sentence without it.
  if (matter === 'sound' && value === 'working' && !now.soundSink) return I18n.t('capSound_workingUnnamed');
  return I18n.t('cap' + cap(matter) + '_' + value, { sink: now.soundSink || '' });
}

/**
 * @param {string} level
 * @param {string} title
 * @param {string} text
 * @param {string[]} [extra]
 */
function line(level, title, text, extra) {
  var li = document.createElement('li');
  li.className = 'capability capability-' + level;
  var head = document.createElement('span');
  head.className = 'capability-name';
  head.textContent = title;
  var body = document.createElement('span');
  body.className = 'capability-text';
  body.textContent = text;
  li.appendChild(head);
  li.appendChild(body);
  (extra || []).forEach(/** @param {string} e */ function (e) {
    var more = document.createElement('span');
    more.className = 'capability-more';
    more.textContent = e;
    li.appendChild(more);
  });
  return li;
}

/**
 * @param {string} matter
 * @param {string} value
 */
function known(matter, value) { return LEVELS[matter] && LEVELS[matter][value] !== undefined; }

/**
 * @param {string} matter
 * @param {Record<string, any>} now
 * @param {Record<string, any>} atStart
 */
function matterLine(matter, now, atStart) {
  var value = now[matter];
  if (!known(matter, value)) return null;
  var extra = [];
  var before = atStart && atStart[matter];
  // "unchecked" at start says nothing worth telling.
  if (known(matter, before) && before !== value && before !== 'unchecked') {
    extra.push(I18n.t('capAtStart', { what: I18n.t('capShort' + cap(matter) + '_' + before) }));
  }
  return line(LEVELS[matter][value], I18n.t('capName' + cap(matter)), sentence(matter, value, now), extra);
}

/**
 * @param {Record<string, any>} now
 */
function scaleLine(now) {
  var n = typeof now.scale === 'number' && now.scale > 0 ? now.scale : 1;
  return line('ok', I18n.t('capNameScale'), I18n.t(n > 1 ? 'capScaleMany' : 'capScaleOne', { n: n }));
}

/**
 * @param {any} m
 */
function monitorText(m) {
  var f = m.frame || {};
  var parts = [(m.name || I18n.t('capMonitorUnnamed')) + ' — ' +
    I18n.t('capMonitorSize', { w: Math.round(f.width || 0), h: Math.round(f.height || 0) })];
  if (m.primary) parts.push(I18n.t('capMonitorPrimary'));
  if (m.cat) parts.push(I18n.t('capMonitorCat'));
  return parts.join(I18n.t('capListSeparator'));
}

/**
 * @param {any} reply
 */
function monitorsLine(reply) {
  var monitors = Array.isArray(reply.monitors) ? reply.monitors : [];
  var extra = monitors.map(monitorText);
  var text = monitors.length > 1 ? I18n.t('capMonitorsMany', { n: monitors.length })
    : monitors.length === 1 ? I18n.t('capMonitorsOne') : I18n.t('capMonitorsUnknown');
  if (reply.fullScreen === true) extra.push(I18n.t('capFullScreenNow'));
  return line('ok', I18n.t('capNameMonitors'), text, extra);
}

function render() {
  var list = $('capabilityList');
  if (!list || !last) return;
  var now = last.now && typeof last.now === 'object' ? last.now : {};
  var atStart = last.start && typeof last.start === 'object' ? last.start : {};
  list.textContent = '';
  ORDER.forEach(function (matter) {
    var li = matterLine(matter, now, atStart);
    if (li) list.appendChild(li);
  });
  list.appendChild(scaleLine(now));
  list.appendChild(monitorsLine(last));
  $('capabilitiesCard').hidden = false;
}

/**
 * @param {any} reply
 */
function show(reply) {
  if (!reply || typeof reply !== 'object' || !reply.now) return;
  last = reply;
  render();
}

function refresh() {
  if (!Bridge.connected()) return;
  Bridge.call('capabilities', null).then(show).catch(function () {});
}

function start() {
  if (!Bridge.connected()) return;
  $('capabilitiesRefresh').addEventListener('click', refresh);
  refresh();
}

if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
else start();

export const Capabilities = { refresh: refresh, render: render };
