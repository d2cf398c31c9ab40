// Preferences of the desktop program that the settings file does not hold
// (its bytes are fixed): one small JSON object in "desktop.json" beside
// "settings.json". Read once at start-up, written whenever the page changes
// one, with the settings file's rules: lenient reading, an atomic write of a
// 0600 file in a 0700 directory, nothing written just by reading.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/status.h"

namespace tavi {

struct DesktopPrefs {
  // Whether start-up opens the settings window (and leaves the cat paused),
  // or lets the cat start playing at once, as one wants when it starts at login.
  bool OpenSettingsAtStart = true;
  // The monitor the cat was last dropped on (its key, core/monitors.h); the
  // cat lives there while it is connected, on the primary otherwise.
  std::string CatMonitor;
  // Whether the cat and its things hide while the active window on its
  // monitor is full screen.
  bool QuietInFullScreen = true;
  // Whether the cat stands on something (the tops of windows, the bottom of
  // the work area) and falls when it is in mid-air.
  bool KeepToFloor = false;
  // Whether the cat sleeps while the user has given no input for
  // `AwayMinutes` (in its range below; another value counts as the default).
  bool SleepWhenAway = false;
  std::int64_t AwayMinutes = 5;

  // Members of the file that this version does not know, written back as
  // they were so a newer version's preferences survive an older one.
  json::Value Unknown = json::Value::object();

  bool operator==(const DesktopPrefs&) const = default;
};

// The one table that drives reading, writing and the page's changes: each
// key of the file and the field it fills. A new preference is one new row.
std::span<const json::RecordField<DesktopPrefs>> desktopPrefFields();

// A whole-number preference's accepted values; one out of range counts as
// the default. The page is given these (page/js/contract.js).
struct DesktopPrefRange {
  std::string_view key;
  std::int64_t DesktopPrefs::*number;
  std::int64_t low;
  std::int64_t high;
};
std::span<const DesktopPrefRange> desktopPrefRanges();
// The preference's value, its default where the value is out of range.
std::int64_t inRange(const DesktopPrefs& prefs, const DesktopPrefRange& range);

// `AwayMinutes` in seconds, the default for a value out of range.
double awaySeconds(const DesktopPrefs& prefs);

// The file's name in the directory of the settings file.
inline constexpr std::string_view kDesktopPrefsName = "desktop.json";

// Never fails: a missing, unreadable or malformed file yields the defaults;
// a member of the wrong type keeps that field's default. Nothing is written.
DesktopPrefs loadDesktopPrefs(const std::string& path);

// Replaces the file atomically (directory 0700, file 0600).
Status saveDesktopPrefs(const std::string& path, const DesktopPrefs& prefs);

// The known fields as one compact JSON object in table order (the page's view).
std::string encodeDesktopPrefs(const DesktopPrefs& prefs);
// The file's text: every known field and the unknown members, two-space
// indentation, keys in byte order.
std::string encodeDesktopPrefsFile(const DesktopPrefs& prefs);

// Applies the members of `changes` that name a known field with a value of
// its type; others are ignored. Answers false when `changes` is not an
// object or any member was of the wrong type (the good ones still apply).
bool applyDesktopPrefs(const json::Node& changes, DesktopPrefs& prefs);

}  // namespace tavi
