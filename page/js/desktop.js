/*
 * "On this computer": starting at login, whether the settings open at start,
 * whether the cat hides while a window is full screen, stands on the floor
 * and on windows, and sleeps while the user is away (after how many
 * minutes). All take effect at once, outside the settings form and its Save
 * button, through the "desktop" call; every reply says what is true on the
 * computer now, and the switches show just that.
 */
import { $ } from './dom.js';
import { Bridge } from './bridge.js';
import { I18n } from './i18n.js';
import { contract } from './contract.js';

var AWAY = contract.desktopPrefs.ranges.awayMinutes;


var lastRefresh = 0;

/**
 * @param {any} reply
 */
function show(reply) {
  if (!reply || typeof reply !== 'object') return;
  var canAutostart = typeof reply.autostart === 'boolean';
  $('autostartRow').hidden = !canAutostart;
  if (canAutostart) $('autostart').checked = reply.autostart;
  var prefs = reply.prefs && typeof reply.prefs === 'object' ? reply.prefs : {};
  if (typeof prefs.openSettingsAtStart === 'boolean') $('openAtStart').checked = prefs.openSettingsAtStart;
  if (typeof prefs.quietInFullScreen === 'boolean') $('quietFullScreen').checked = prefs.quietInFullScreen;
  if (typeof prefs.keepToFloor === 'boolean') $('keepToFloor').checked = prefs.keepToFloor;
  if (typeof prefs.sleepWhenAway === 'boolean') $('sleepWhenAway').checked = prefs.sleepWhenAway;
  // The field being typed in keeps what the user types.
  if (typeof prefs.awayMinutes === 'number' && document.activeElement !== $('awayMinutes')) {
    $('awayMinutes').value = String(prefs.awayMinutes);
  }
  $('awayMinutes').disabled = !$('sleepWhenAway').checked;
  $('desktopCard').hidden = false;
}

// `why`: the reply's reason when the change was refused, if it gave one.
/**
 * @param {boolean} on
 * @param {unknown} [why]
 */
function showError(on, why) {
  var box = $('desktopError');
  box.textContent = !on ? '' : I18n.t(why === 'path' ? 'autostartRefused' : 'desktopFailed');
  box.hidden = !on;
}

// Reads the truth again (the entry may have been removed by hand); at most
// once a second however often the native side pushes its state.
function refresh() {
  if (!Bridge.connected()) return;
  var now = Date.now();
  if (now - lastRefresh < 1000) return;
  lastRefresh = now;
  Bridge.call('desktop', null).then(show).catch(function () {});
}

// The switches stay enabled (disabling one would take the keyboard focus
// away); the native side answers in order, so the last reply is the truth.
/**
 * @param {Record<string, unknown>} payload
 */
function change(payload) {
  Bridge.call('desktop', payload).then(function (reply) {
    show(reply);
    showError(!reply || reply.ok !== true, reply && reply.autostartRefused);
  }).catch(function () {
    showError(true);
  });
}

function start() {
  $('awayMinutes').min = String(AWAY.low);
  $('awayMinutes').max = String(AWAY.high);
  $('awayMinutes').value = String(contract.desktopPrefs.defaults.awayMinutes);
  if (!Bridge.connected()) return;
  $('autostart').addEventListener('change', function () { change({ autostart: $('autostart').checked }); });
  $('openAtStart').addEventListener('change', function () {
    change({ prefs: { openSettingsAtStart: $('openAtStart').checked } });
  });
  $('quietFullScreen').addEventListener('change', function () {
    change({ prefs: { quietInFullScreen: $('quietFullScreen').checked } });
  });
  $('keepToFloor').addEventListener('change', function () {
    change({ prefs: { keepToFloor: $('keepToFloor').checked } });
  });
  $('sleepWhenAway').addEventListener('change', function () {
    change({ prefs: { sleepWhenAway: $('sleepWhenAway').checked } });
  });
  // Whole minutes in the native side's range; anything else is not sent.
  $('awayMinutes').addEventListener('change', function () {
    var n = Number($('awayMinutes').value);
    if (Number.isInteger(n) && n >= AWAY.low && n <= AWAY.high) change({ prefs: { awayMinutes: n } });
  });
  window.addEventListener('focus', refresh);
  document.addEventListener('visibilitychange', function () { if (!document.hidden) refresh(); });
  refresh();
}

if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
else start();

export const Desktop = { refresh: refresh };
