#include "core/config_file.h"

#include "core/files.h"
#include "core/json.h"

namespace tavi {

Config loadConfig(const std::string& path) {
  auto text = readFile(path);
  if (!text.ok()) return materialiseDefaults();
  auto doc = json::parse(text.value());
  if (!doc || doc->kind != json::Node::Kind::Object) return materialiseDefaults();
  Config c;
  if (!readConfig(*doc, c)) return materialiseDefaults();
  if (validate(c).failed()) return materialiseDefaults();
  return c;
}

std::string encodeSettingsFile(const Config& c) {
  json::Writer w(2);
  writeConfig(w, c);
  return w.take();
}

Status saveConfig(const std::string& path, const Config& c) {
  if (auto s = validate(c); s.failed()) return s;
  std::string text = encodeSettingsFile(c);
  if (auto s = makeDirectories(parentDirectory(path)); s.failed()) return s;
  return replaceFile(path, Temporary::named(fileName(path) + ".tmp"), text);
}

}  // namespace tavi
