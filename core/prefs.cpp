/*
 * Typed readers over a JSON preferences object: each looks the key up through prefValue, which
 * gives nullptr for a non-object or a missing key, and a value of the wrong JSON type reads as
 * false, "" or nothing.
 */
#include "core/prefs.h"

namespace tavi {

const json::Value* prefValue(const json::Value& prefs, std::string_view key) {
  if (!prefs.is_object()) return nullptr;
  auto it = prefs.find(key);
  if (it == prefs.end()) return nullptr;
  return &*it;
}

bool prefTrue(const json::Value& prefs, std::string_view key) {
  const json::Value* v = prefValue(prefs, key);
  return v && v->is_boolean() && v->get<bool>();
}

std::string prefString(const json::Value& prefs, std::string_view key) {
  const json::Value* v = prefValue(prefs, key);
  if (!v || !v->is_string()) return {};
  return v->get<std::string>();
}

std::optional<double> prefNumber(const json::Value& prefs, std::string_view key) {
  const json::Value* v = prefValue(prefs, key);
  if (!v || !v->is_number()) return std::nullopt;
  return v->get<double>();
}

}  // namespace tavi
