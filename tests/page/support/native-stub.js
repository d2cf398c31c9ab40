'use strict';
// The native side as the page sees it, for the browser tests: a stand-in for
// window.webkit.messageHandlers.tavi that records every posted message and
// answers the way the application does (state pushes, pixelReceive,
// pixelSaved, pixelImport, TaviRPC.resolve), always asynchronously.
// `installNative` runs inside the page (it is passed to addInitScript).

function installNative(options) {
  const opts = options || {};
  // The program's own tables (page/js/contract.js), handed in by `withContract`.
  const facts = opts.contract.config;
  const KEYS = opts.contract.activities;
  const enabled = {};
  KEYS.forEach((k) => { enabled[k] = true; });
  const native = {
    sent: [],          // raw bodies, exactly as posted
    nonStrings: 0,
    state: {
      active: !!opts.active,
      // The stand-in starts the page in English, the tests' language.
      config: Object.assign({}, facts.defaults, { language: 'en', enabled }, opts.config || {}),
      hotkey: true,
      mode: opts.active ? 'roam' : 'idle'
    },
    stored: opts.stored || { preferences: null, sprites: null },
    failSave: false,
    failStudio: false,
    importText: null,
    exported: [],
    broadcast: opts.broadcast || null,
    current: true,
    answerRpc: true,
    autostart: false,  // the autostart entry (null: a desktop without one)
    autostartRefused: false,  // the program's path is one no entry can start
    desktopPrefs: { openSettingsAtStart: true, quietInFullScreen: true, keepToFloor: false, sleepWhenAway: false, awayMinutes: 5 },
    capabilities: opts.capabilities || null,  // the "capabilities" reply (null: none)
    globalsAtReady: null,
    claims: 0,
    // Answers held back until the test lets them go: the studio's stored
    // work (`holdStored`, released by `sendStored`) and the studio saves'
    // outcomes (`holdSaves`, released in order by `answerSaves`).
    holdStored: !!opts.holdStored,
    holdSaves: false,
    heldSaves: [],
    storedAsked: 0,
    sendStored() {
      later(() => window.pixelReceive && window.pixelReceive(clone(native.stored)));
    },
    answerSaves() {
      const held = native.heldSaves.splice(0);
      held.forEach((ok) => later(() => window.pixelSaved && window.pixelSaved(ok)));
    },
    pushState(change) {
      Object.assign(native.state, change);
      push();
    },
    // Whether the settings window is on screen: the page reads it from
    // document.visibilityState, the native side refuses claims without it.
    shown: opts.hidden !== true,
    setShown(v) {
      native.shown = v;
      document.dispatchEvent(new Event('visibilitychange'));
    }
  };
  window.__native = native;
  // The page's own waits (seconds long) pass twenty times faster, so a test
  // can let one run out.
  if (opts.fastWaits) {
    const setTimeoutOf = window.setTimeout.bind(window);
    window.setTimeout = (fn, ms, ...args) => setTimeoutOf(fn, ms >= 1000 ? ms / 20 : ms, ...args);
  }
  Object.defineProperty(document, 'visibilityState', {
    configurable: true,
    get() { return native.shown ? 'visible' : 'hidden'; }
  });

  const later = (fn) => setTimeout(fn, 5);
  const clone = (v) => JSON.parse(JSON.stringify(v));
  const push = () => later(() => window.nativeState && window.nativeState(clone(native.state)));
  const inRange = (v, r) => Number.isInteger(v) && v >= r.low && v <= r.high;
  const valid = (c) => c &&
    Object.keys(facts.choices).every((k) => facts.choices[k].includes(c[k])) &&
    Object.keys(facts.ranges).every((k) => inRange(c[k], facts.ranges[k])) &&
    Object.keys(facts.atLeast).every((k) => c[k] >= c[facts.atLeast[k]]) &&
    c.enabled !== null && typeof c.enabled === 'object';

  function rpc(id, resource, payload) {
    if (!native.answerRpc || id < 1 || id > 100000000) return;
    const reply = (v) => later(() => window.TaviRPC && window.TaviRPC.resolve(id, v));
    const running = native.state.active;
    if (resource === 'broadcast') reply(running ? native.broadcast : null);
    else if (resource === 'broadcastCurrent') reply({ current: running && native.current });
    else if (resource === 'app' && payload && payload.action === 'broadcast_claim') {
      const m = native.broadcast;
      const claimed = running && native.shown && m && m.id === payload.key ? m : null;
      if (claimed) native.claims++;
      reply({ ok: true, message: claimed });
    } else if (resource === 'desktop') {
      if (payload && payload.autostart === true && native.autostartRefused) {
        reply({ autostart: native.autostart, autostartRefused: 'path', ok: false, prefs: clone(native.desktopPrefs) });
        return;
      }
      if (payload && typeof payload.autostart === 'boolean' && native.autostart !== null) native.autostart = payload.autostart;
      for (const key of ['openSettingsAtStart', 'quietInFullScreen', 'keepToFloor', 'sleepWhenAway']) {
        if (payload && payload.prefs && typeof payload.prefs[key] === 'boolean') native.desktopPrefs[key] = payload.prefs[key];
      }
      if (payload && payload.prefs && Number.isInteger(payload.prefs.awayMinutes)) native.desktopPrefs.awayMinutes = payload.prefs.awayMinutes;
      reply({ autostart: native.autostart, ok: true, prefs: clone(native.desktopPrefs) });
    } else if (resource === 'capabilities') {
      reply(clone(native.capabilities));
    } else if (resource === 'updates') {
      // never answered in the tests: used to check time-outs
    } else reply({ ok: false });
  }

  window.webkit = {
    messageHandlers: {
      tavi: {
        postMessage(body) {
          native.sent.push(body);
          if (typeof body !== 'string') { native.nonStrings++; return; }
          let msg;
          try { msg = JSON.parse(body); } catch (e) { return; }
          switch (msg.command) {
            case 'ready':
              native.globalsAtReady = ['nativeState', 'saveFailed', 'pixelReceive', 'pixelSaved', 'pixelImport']
                .every((f) => typeof window[f] === 'function') &&
                !!window.TaviRPC && typeof window.TaviRPC.resolve === 'function';
              push();
              break;
            case 'save':
              if (!valid(msg.config)) break;
              if (native.failSave) { later(() => window.saveFailed && window.saveFailed()); break; }
              native.state.config = msg.config;
              native.state.active = true;
              native.state.mode = KEYS.find((k) => msg.config.enabled[k] === true) || '';
              push();
              break;
            case 'try':
              if (native.state.config.enabled[msg.key] === true) {
                native.state.active = true;
                native.state.mode = msg.key;
                push();
              }
              break;
            case 'toggle':
              native.state.active = !native.state.active;
              native.state.mode = native.state.active ? 'roam' : 'idle';
              push();
              break;
            case 'discard': push(); break;
            case 'support':
              if (opts.supportFails) later(() => window.supportFailed && window.supportFailed('https://t.me/tavi_support_test'));
              break;
            case 'pixelReady':
              native.storedAsked++;
              if (!native.holdStored) native.sendStored();
              break;
            case 'studio':
              if (native.failStudio) { later(() => window.pixelSaved && window.pixelSaved(false)); break; }
              native.stored = clone(msg.payload);
              if (native.holdSaves) native.heldSaves.push(true);
              else later(() => window.pixelSaved && window.pixelSaved(true));
              break;
            case 'exportBackup':
              if (typeof msg.backup === 'string' && new TextEncoder().encode(msg.backup).length <= 65536) {
                native.exported.push(msg.backup);
              }
              break;
            case 'importBackup':
              if (native.importText !== null) {
                const text = native.importText;
                later(() => window.pixelImport && window.pixelImport(text));
              }
              break;
            case 'appleRPC': rpc(msg.rpcId, msg.resource, msg.payload); break;
            default: break;
          }
        }
      }
    }
  };
}

// Messages of one command, parsed.
// The "On this computer" and "What this desktop can do" cards read the
// desktop's state whenever the page is paused; those calls are left out
// unless `options.desktop` asks for them.
async function messages(page, command, options) {
  const sent = await page.evaluate(() => window.__native.sent);
  const desktop = !!(options && options.desktop);
  return sent.filter((s) => typeof s === 'string').map((s) => JSON.parse(s))
    .filter((m) => !command || m.command === command)
    .filter((m) => desktop || !(m.command === 'appleRPC' && ['desktop', 'capabilities'].includes(m.resource)));
}

// The options for `installNative` with the program's tables added: the
// stand-in knows no activity, default or range of its own.
function withContract(options) {
  const { loadContract } = require('./native-host');
  return Object.assign({ contract: loadContract() }, options || {});
}

module.exports = { installNative, withContract, messages };
