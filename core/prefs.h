// Reading the studio preferences: a key of another JSON type than the reader
// expects counts as absent.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"

namespace tavi {

// True only when `key` holds the JSON value true.
bool prefTrue(const json::Value& prefs, std::string_view key);
// The string at `key`, or "" when there is none.
std::string prefString(const json::Value& prefs, std::string_view key);
// The number at `key`, when it is one.
std::optional<double> prefNumber(const json::Value& prefs, std::string_view key);
// The value at `key`, or nullptr when absent.
const json::Value* prefValue(const json::Value& prefs, std::string_view key);

}  // namespace tavi
