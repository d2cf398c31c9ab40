// The resolve hook that support/page-imports.mjs registers.
const TESTS = new URL('../package.json', import.meta.url).href;
const PAGE = new URL('../../../page/', import.meta.url).href;

/**
 * @param {string} specifier
 * @param {{parentURL?: string}} context
 * @param {Function} next
 */
export async function resolve(specifier, context, next) {
  const bare = !/^(\.|\/|[a-z]+:)/.test(specifier);
  if (bare && context.parentURL && context.parentURL.startsWith(PAGE)) {
    return next(specifier, { ...context, parentURL: TESTS });
  }
  return next(specifier, context);
}
