/*
 * The page's line to the native side. Every message is one JSON object sent
 * as a string to the "tavi" script message handler; the native side answers
 * by calling the page's global functions. Calls that expect an answer go as
 * "appleRPC" and come back through window.TaviRPC.resolve(id, value).
 *
 * {"command":"pageState","unsaved":bool,"tab":name} tells the native side,
 * whenever either changes, whether the page holds unsaved edits (settings
 * form or studio, a save in flight included) and which tab shows. A hidden
 * page with nothing unsaved may be released after a while and loaded again
 * when next shown, with "#tab=<name>" after its address: it then opens on
 * that tab. Before the release the native side calls pageHandOff(), and the
 * page answers {"command":"pageSnapshot","state":text} with its state; the
 * next page gets that text back through pageRestore(text) (app.js). While
 * hidden (document.hidden) the page runs no timers and draws
 * nothing; the native side sends it state only when that state changes.
 */
import { contract } from './contract.js';

// Ids the native side accepts for a call.
var RPC_MIN_ID = contract.limits.rpcIdLow;
var RPC_MAX_ID = contract.limits.rpcIdHigh;
var RPC_TIMEOUT_MS = 10000;

function handler() {
  try {
    var h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tavi;
    return h && typeof h.postMessage === 'function' ? h : null;
  } catch (e) {
    return null;
  }
}

// Whether the page runs inside TaVi (as opposed to a plain browser).
function connected() { return handler() !== null; }

// Sends one command; returns false when there is nobody to send it to.
/**
 * @param {string} command
 * @param {Record<string, unknown>} [fields]
 */
function send(command, fields) {
  var h = handler();
  if (!h) return false;
  /** @type {Record<string, unknown>} */
  var msg = { command: command };
  if (fields) Object.keys(fields).forEach(function (k) { msg[k] = fields[k]; });
  try {
    h.postMessage(JSON.stringify(msg));
    return true;
  } catch (e) {
    return false;
  }
}

// Pending calls by id. Ids run from a random start so that a reloaded page
// does not take answers meant for its previous life.
var pending = new Map();
var nextId = RPC_MIN_ID + Math.floor(Math.random() * (RPC_MAX_ID / 2));

function takeId() {
  var id = nextId;
  nextId = nextId >= RPC_MAX_ID ? RPC_MIN_ID : nextId + 1;
  return id;
}

// Makes one call; resolves with the reply, rejects on time-out or when the
// page is not connected.
/**
 * @param {string} resource
 * @param {unknown} payload
 * @param {number} [timeoutMs]
 */
function call(resource, payload, timeoutMs) {
  return new Promise(function (resolve, reject) {
    if (!connected()) {
      reject(new Error('not connected'));
      return;
    }
    var id = takeId();
    var timer = setTimeout(function () {
      if (pending.delete(id)) reject(new Error('timed out'));
    }, timeoutMs || RPC_TIMEOUT_MS);
    pending.set(id, { resolve: resolve, timer: timer });
    if (!send('appleRPC', { rpcId: id, resource: resource, payload: payload === undefined ? null : payload })) {
      clearTimeout(timer);
      pending.delete(id);
      reject(new Error('not connected'));
    }
  });
}

export const RPC = {
  // Called by the native side; an unknown or late id is ignored.
  resolve: /** @param {number} id @param {unknown} value */ function (id, value) {
    var entry = pending.get(id);
    if (!entry) return false;
    pending.delete(id);
    clearTimeout(entry.timer);
    entry.resolve(value === undefined ? null : value);
    return true;
  },
  pendingCount: function () { return pending.size; }
};

export const Bridge = { send: send, call: call, connected: connected };
