'use strict';
// Registers the shared scenarios (support/scenarios.js) as node tests for one
// engine. TAVI_SHOTS_DIR, when set, receives the screenshots they take.
const test = require('node:test');
const fs = require('node:fs');
const server = require('./server');
const engines = require('./engines');
const scenarios = require('./scenarios');

function suite(engineName) {
  let srv, session;
  const shots = process.env.TAVI_SHOTS_DIR || null;
  if (shots) fs.mkdirSync(shots, { recursive: true });

  test.before(async () => {
    srv = await server.start();
    session = await engines[engineName]();
  });
  test.after(async () => {
    if (session) await session.close();
    if (srv) await srv.close();
  });

  const cases = [
    ['the document is never taller than its window, on every tab, in both languages, at both sizes', scenarios.documentFitsTheWindow],
    ['the studio preview is the desktop picture, pixel for pixel, and follows every stroke', scenarios.previewEqualsDesktop],
    ['a maker\'s message is claimed only while the page is on screen', scenarios.broadcastOnlyWhenShown],
    ['mixed Persian and English read in their own directions, with Persian digits', scenarios.mixedDirections],
    ['settings and studio saves reach the native side', scenarios.savesReachTheNativeSide],
    ['onion skin off, the 21st frame explained, an honest look panel, a readable Peek tile', scenarios.smallConfusions],
    ['the floor and away switches change at once, in both languages', scenarios.floorAndAwaySwitches],
    ['the footer alone tells what is unsaved, on every tab, in both languages', scenarios.saveFlowSaidOnce],
    ['a studio save answered after the page stopped waiting counts as saved', scenarios.lateStudioSaveCounts],
    ['stored studio work that arrives late is never overwritten by a save', scenarios.lateStoredWorkIsKept],
    ['the page hands its state to the next one: tab, scroll, unsaved edits, the studio with its undo', scenarios.pageComesBackAsItWas]
  ];
  for (const [name, run] of cases) {
    test(`${engineName}: ${name}`, async () => {
      await session.setViewport(1100, 820);
      await run(session, srv.url, { shots });
    });
  }
}

module.exports = { suite };
