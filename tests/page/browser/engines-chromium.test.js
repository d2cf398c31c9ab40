'use strict';
// The scenarios shared with WebKitGTK (support/scenarios.js), in Chromium.
require('../support/engine-suite').suite('chromium');
