'use strict';
// The scenarios shared with Chromium (support/scenarios.js), in WebKitGTK,
// the engine the program shows the page in: Debian's WebKitWebDriver drives
// its MiniBrowser on a private Xvfb display.
require('../support/engine-suite').suite('webkit');
