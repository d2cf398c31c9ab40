// The settings file: read once at start-up, written only when the page saves.
#pragma once

#include <string>

#include "core/config.h"
#include "core/status.h"

namespace tavi {

// Never fails: whatever is wrong with the file yields the whole defaults.
Config loadConfig(const std::string& path);

// Validates, then replaces the file atomically (directory 0700, file 0600).
Status saveConfig(const std::string& path, const Config& c);

// Removes the temporaries of saves that were killed before their rename,
// beside the file and, when the file is a link, beside the file it links to.
// For start-up, before anything saves.
void tidySettingsFile(const std::string& path);

// The file's text: two-space indentation, no newline after the last brace.
std::string encodeSettingsFile(const Config& c);

}  // namespace tavi
