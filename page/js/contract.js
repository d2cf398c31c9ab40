/*
 * What the page and the native side must agree on: the activity catalogue
 * in its order, the configuration's defaults, choices and ranges, the
 * desktop preferences' defaults and ranges, and the commands the page may
 * send. The native side holds the same facts in core/config.h,
 * core/config.cpp, core/desktop_prefs.h and settings/commands.cpp.
 */
export const contract = {
  activities: ['roam', 'mouse', 'footprints', 'notes', 'photos', 'yarn', 'box', 'butterfly', 'pounce',
    'tail', 'roll', 'pet', 'sleep', 'peek', 'push', 'groom', 'stretch'],
  config: {
    defaults: {
      language: 'fa', sound: true, volume: 55, size: 48, mischief: 'playful', min: 10, max: 25, follow: 8
    },
    choices: {
      language: ['fa', 'en'],
      volume: [25, 55, 85],
      size: [32, 48, 64],
      mischief: ['calm', 'playful', 'extra']
    },
    // `max` may not be below `min` either.
    ranges: {
      min: { low: 3, high: 300 },
      max: { low: 3, high: 600 },
      follow: { low: 1, high: 8 }
    }
  },
  desktopPrefs: {
    defaults: {
      openSettingsAtStart: true, quietInFullScreen: true, keepToFloor: false, sleepWhenAway: false, awayMinutes: 5
    },
    ranges: {
      awayMinutes: { low: 1, high: 240 }
    }
  },
  commands: ['ready', 'save', 'try', 'toggle', 'discard', 'quit', 'support', 'account', 'closeMedia', 'studio',
    'pageState', 'pageSnapshot', 'pixelReady', 'exportBackup', 'importBackup', 'appleRPC']
};
