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
