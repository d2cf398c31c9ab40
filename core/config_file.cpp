#include "core/config_file.h"

#include "core/files.h"
#include "core/json.h"

namespace tavi {
namespace {

// The file holds nine short keys: some four hundred bytes. Far more than any
// page could save, yet a larger file (a runaway array, a link to a device)
// is refused before it is parsed, so start-up stays small and quick.
constexpr std::size_t kSettingsFileLimit = 256 * 1024;

}  // namespace

Config loadConfig(const std::string& path) {
  auto text = readFile(path, kSettingsFileLimit);
  if (!text.ok()) return materialiseDefaults();
  auto doc = json::parse(text.value());
  if (!doc || doc->kind != json::Node::Kind::Object) return materialiseDefaults();
  Config c;
  if (!readConfig(*doc, c)) return materialiseDefaults();
  if (validate(c).failed()) return materialiseDefaults();
  return c;
}

void tidySettingsFile(const std::string& path) { removeStaleTemporaries(path, fileName(path) + ".tmp"); }

std::string encodeSettingsFile(const Config& c) {
  json::Writer w(2);
  writeConfig(w, c);
  return w.take();
}

Status saveConfig(const std::string& path, const Config& c) {
  if (auto s = validate(c); s.failed()) return s;
  std::string text = encodeSettingsFile(c);
  // What is saved must load again: a file over the reading limit would
  // silently bring back the defaults at the next start.
  if (text.size() > kSettingsFileLimit) return Status::failure("settings file too large");
  if (auto s = makeDirectories(parentDirectory(path)); s.failed()) return s;
  return replaceFile(path, Temporary::beside(path), text);
}

}  // namespace tavi
