// The linter's rules for the settings page's modules (page/js) and for the
// page tests' own scripts. Patterns are relative to the repository, where
// it runs: tests/page/node_modules/.bin/eslint --config tests/page/eslint.config.mjs page/js tests/page
import js from '@eslint/js';
import globals from 'globals';

export default [
  {
    ignores: ['page/bundle.js', 'tests/page/node_modules/**'],
  },
  {
    files: ['page/js/**/*.js'],
    ...js.configs.recommended,
    languageOptions: {
      ecmaVersion: 2020,
      sourceType: 'module',
      globals: { ...globals.browser },
    },
    rules: {
      ...js.configs.recommended.rules,
      eqeqeq: ['error', 'always'],
      'no-implicit-globals': 'error',
      'no-shadow': 'error',
      'no-var': 'off',
      'prefer-const': 'off',
      'no-unused-vars': ['error', { args: 'none', caughtErrors: 'none' }],
    },
  },
  {
    files: ['tests/page/**/*.js', 'tests/page/**/*.mjs'],
    ...js.configs.recommended,
    languageOptions: {
      ecmaVersion: 2022,
      sourceType: 'commonjs',
      globals: { ...globals.node, ...globals.browser },
    },
    rules: {
      ...js.configs.recommended.rules,
      'no-unused-vars': ['error', { args: 'none', caughtErrors: 'none' }],
    },
  },
  {
    files: ['tests/page/**/*.mjs'],
    languageOptions: { sourceType: 'module' },
  },
];
