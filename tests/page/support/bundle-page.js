'use strict';
// Builds page/bundle.js, the one script page/index.html loads, from the ES
// modules in page/js (app.js and what it imports, fflate included) with
// esbuild. The page cannot load the modules themselves: WebKit refuses
// module scripts from a file URL while the view keeps file access off, and
// the page is opened from a file URL on every desktop. The bundle is kept
// in the tree so that a build needs no node; a unit test fails while it
// differs from what this script makes from the modules. It is minified: the
// page parses less when it opens, and a generated copy of the modules is
// not read as code written twice.
// Run after changing page/js: node tests/page/support/bundle-page.js
const fs = require('fs');
const path = require('path');
const esbuild = require('esbuild');

const REPO = path.resolve(__dirname, '..', '..', '..');
const ENTRY = path.join(REPO, 'page', 'js', 'app.js');
const OUT = path.join(REPO, 'page', 'bundle.js');

const BANNER = [
  '/*',
  ' * The settings page\'s script, made by tests/page/support/bundle-page.js',
  ' * from the modules in page/js and the fflate library. Edit those, not this.',
  ' */'
].join('\n');

function render() {
  const result = esbuild.buildSync({
    entryPoints: [ENTRY],
    bundle: true,
    write: false,
    format: 'iife',
    target: ['es2020'],
    charset: 'utf8',
    minify: true,
    legalComments: 'inline',
    banner: { js: BANNER },
    nodePaths: [path.join(__dirname, '..', 'node_modules')],
    absWorkingDir: REPO,
    logLevel: 'silent'
  });
  return result.outputFiles[0].text;
}

if (require.main === module) {
  fs.writeFileSync(OUT, render());
  console.log('wrote ' + path.relative(REPO, OUT));
}

module.exports = { render, OUT };
