/*
 * Reads, writes and edits the desktop preferences through one field table. Loading fills the known
 * fields from a parsed object and keeps every other member in `Unknown`; saving lays the known
 * fields over those members before the atomic replace. `inRange` enforces the ranges only when a
 * value is read, not at load.
 */
#include "core/desktop_prefs.h"

#include "core/files.h"

namespace tavi {
namespace {

// A preferences file is a few hundred bytes; anything near this is not ours.
constexpr std::size_t kMaxFileBytes = 64 * 1024;

// Writes the record through the table and parses the text back, so the known fields can be merged
// as a JSON value.
json::Value knownAsValue(const DesktopPrefs& prefs) {
  json::Writer w;
  json::writeRecord(w, prefs, desktopPrefFields());
  return json::Value::parse(w.text());
}

}  // namespace

std::span<const json::RecordField<DesktopPrefs>> desktopPrefFields() {
  static const json::RecordField<DesktopPrefs> fields[] = {
      json::field<&DesktopPrefs::CatMonitor>("catMonitor"),
      json::field<&DesktopPrefs::OpenSettingsAtStart>("openSettingsAtStart"),
      json::field<&DesktopPrefs::QuietInFullScreen>("quietInFullScreen"),
      json::field<&DesktopPrefs::KeepToFloor>("keepToFloor"),
      json::field<&DesktopPrefs::SleepWhenAway>("sleepWhenAway"),
      json::field<&DesktopPrefs::AwayMinutes>("awayMinutes"),
  };
  return fields;
}

DesktopPrefs loadDesktopPrefs(const std::string& path) {
  DesktopPrefs prefs;
  // Reading one byte past the limit lets the size check below tell an over-limit file from one
  // exactly at it.
  auto text = readFile(path, kMaxFileBytes + 1);
  if (!text.ok() || text.value().size() > kMaxFileBytes) return prefs;
  auto doc = json::parse(text.value());
  if (!doc || doc->kind != json::Node::Kind::Object) return prefs;
  // A member of the wrong type only leaves its field at the default, so the answer is ignored.
  static_cast<void>(json::readRecord(*doc, prefs, desktopPrefFields()));
  // Members the table names are skipped so they never also land in `Unknown`.
  for (const auto& [key, member] : doc->members) {
    if (json::findByName(desktopPrefFields(), key)) continue;
    if (auto value = json::toValue(member)) prefs.Unknown[key] = std::move(*value);
  }
  return prefs;
}

namespace {

constexpr DesktopPrefRange kAwayMinutes{"awayMinutes", &DesktopPrefs::AwayMinutes, 1, 240};
constexpr DesktopPrefRange kDesktopPrefRanges[] = {kAwayMinutes};

}  // namespace

std::span<const DesktopPrefRange> desktopPrefRanges() { return kDesktopPrefRanges; }

std::int64_t inRange(const DesktopPrefs& prefs, const DesktopPrefRange& range) {
  std::int64_t v = prefs.*range.number;
  // An out-of-range value gives the default-constructed value: AwayMinutes 0 or 300 gives 5, while
  // 240 stays.
  return v < range.low || v > range.high ? DesktopPrefs{}.*range.number : v;
}

double awaySeconds(const DesktopPrefs& prefs) { return 60.0 * static_cast<double>(inRange(prefs, kAwayMinutes)); }

std::string encodeDesktopPrefs(const DesktopPrefs& prefs) { return json::encode(knownAsValue(prefs)); }

std::string encodeDesktopPrefsFile(const DesktopPrefs& prefs) {
  json::Value all = prefs.Unknown.is_object() ? prefs.Unknown : json::Value::object();
  const json::Value known = knownAsValue(prefs);
  // Known fields go in last, so they win over an unknown member of the same name.
  for (const auto& [key, value] : known.items()) all[key] = value;
  json::Writer w(2);
  w.value(all);
  return w.take();
}

Status saveDesktopPrefs(const std::string& path, const DesktopPrefs& prefs) {
  std::string text = encodeDesktopPrefsFile(prefs);
  if (auto s = makeDirectories(parentDirectory(path)); s.failed()) return s;
  return replaceFile(path, Temporary::beside(path), text);
}

bool applyDesktopPrefs(const json::Node& changes, DesktopPrefs& prefs) {
  if (changes.kind != json::Node::Kind::Object) return false;
  return json::readRecord(changes, prefs, desktopPrefFields());
}

}  // namespace tavi
