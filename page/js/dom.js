/*
 * The two element lookups every part of the page uses.
 */

/**
 * The element with this id. The page's markup is fixed, so a caller names
 * only ids that exist; a missing one is a fault in the page itself.
 * @param {string} id
 * @returns {any}
 */
export function $(id) {
  return /** @type {any} */ (document.getElementById(id));
}

/**
 * The radio buttons of one group, in document order.
 * @param {string} name
 * @returns {HTMLInputElement[]}
 */
export function radios(name) {
  return Array.from(document.querySelectorAll('input[name="' + name + '"]'));
}

/**
 * A canvas's 2D context. Every engine the page runs in has one; a canvas
 * without it means the page is broken, not the user's input.
 * @param {HTMLCanvasElement} canvas
 * @param {CanvasRenderingContext2DSettings} [settings]
 * @returns {CanvasRenderingContext2D}
 */
export function ctx2d(canvas, settings) {
  var c = canvas.getContext('2d', settings);
  if (!c) throw new Error('no 2D canvas');
  return c;
}

/**
 * The elements a selector matches, typed as the page uses them (inputs,
 * canvases and buttons alike).
 * @param {string} selector
 * @param {ParentNode} [root]
 * @returns {any[]}
 */
export function all(selector, root) {
  return Array.from((root || document).querySelectorAll(selector));
}
