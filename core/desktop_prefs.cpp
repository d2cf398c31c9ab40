#include "core/desktop_prefs.h"

#include <cctype>
#include <type_traits>

#include "core/files.h"

namespace tavi {
namespace {

// A preferences file is a few hundred bytes; anything near this is not ours.
constexpr std::size_t kMaxFileBytes = 64 * 1024;

bool sameKeyIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

bool isKnownKey(std::string_view key) {
  for (const DesktopPrefField& f : desktopPrefFields()) {
    if (sameKeyIgnoringCase(f.Key, key)) return true;
  }
  return false;
}

// Decodes the known fields; a member of the wrong type leaves its field as it was.
bool readKnown(const json::Node& object, DesktopPrefs& prefs) {
  std::vector<json::Field> fields;
  bool ok = true;
  for (const DesktopPrefField& f : desktopPrefFields()) {
    fields.push_back(json::Field{f.Key, [&prefs, &f, &ok](const json::Node& n) {
                                   bool good = std::visit(
                                       [&](auto member) {
                                         auto value = prefs.*member;
                                         bool read;
                                         if constexpr (std::is_same_v<decltype(value), bool>) {
                                           read = json::readBool(n, value);
                                         } else if constexpr (std::is_same_v<decltype(value), std::int64_t>) {
                                           read = json::readInt(n, value);
                                         } else {
                                           read = json::readString(n, value);
                                         }
                                         if (read) prefs.*member = std::move(value);
                                         return read;
                                       },
                                       f.Member);
                                   if (!good) ok = false;
                                   return true;
                                 }});
  }
  if (!json::decodeRecord(object, fields)) return false;
  return ok;
}

json::Value knownAsValue(const DesktopPrefs& prefs) {
  json::Value out = json::Value::object();
  for (const DesktopPrefField& f : desktopPrefFields()) {
    std::visit([&](auto member) { out[std::string(f.Key)] = prefs.*member; }, f.Member);
  }
  return out;
}

}  // namespace

const std::vector<DesktopPrefField>& desktopPrefFields() {
  static const std::vector<DesktopPrefField> fields = {
      {"catMonitor", &DesktopPrefs::CatMonitor},
      {"openSettingsAtStart", &DesktopPrefs::OpenSettingsAtStart},
      {"quietInFullScreen", &DesktopPrefs::QuietInFullScreen},
  };
  return fields;
}

DesktopPrefs loadDesktopPrefs(const std::string& path) {
  DesktopPrefs prefs;
  auto text = readFile(path, kMaxFileBytes + 1);
  if (!text.ok() || text.value().size() > kMaxFileBytes) return prefs;
  auto doc = json::parse(text.value());
  if (!doc || doc->kind != json::Node::Kind::Object) return prefs;
  static_cast<void>(readKnown(*doc, prefs));
  for (const auto& [key, member] : doc->members) {
    if (isKnownKey(key)) continue;
    if (auto value = json::toValue(member)) prefs.Unknown[key] = std::move(*value);
  }
  return prefs;
}

std::string encodeDesktopPrefs(const DesktopPrefs& prefs) { return json::encode(knownAsValue(prefs)); }

std::string encodeDesktopPrefsFile(const DesktopPrefs& prefs) {
  json::Value all = prefs.Unknown.is_object() ? prefs.Unknown : json::Value::object();
  const json::Value known = knownAsValue(prefs);
  for (const auto& [key, value] : known.items()) all[key] = value;
  json::Writer w(2);
  w.value(all);
  return w.take();
}

Status saveDesktopPrefs(const std::string& path, const DesktopPrefs& prefs) {
  std::string text = encodeDesktopPrefsFile(prefs);
  if (auto s = makeDirectories(parentDirectory(path)); s.failed()) return s;
  return replaceFile(path, Temporary::named(fileName(path) + ".tmp"), text);
}

bool applyDesktopPrefs(const json::Node& changes, DesktopPrefs& prefs) {
  if (changes.kind != json::Node::Kind::Object) return false;
  return readKnown(changes, prefs);
}

}  // namespace tavi
