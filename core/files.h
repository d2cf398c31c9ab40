// File operations with the permissions and durability TaVi's state files
// need. Errors carry the operation, the path and the system's message.
#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

#include "core/status.h"

namespace tavi {

// Reads at most `limit` bytes.
Result<std::string> readFile(const std::string& path,
                             std::size_t limit = std::numeric_limits<std::size_t>::max());

// Creates `dir` and its missing parents with permissions 0700.
Status makeDirectories(const std::string& dir);

enum class Durability { Plain, Synced };

// Writes `data` to `path`, created with permissions 0600 or truncated.
// Synced data is on the disk when this returns.
Status writeFile(const std::string& path, std::string_view data, Durability durability = Durability::Plain);

// Writes `data` completely and durably to `tmpPath`, then renames it over
// `path`, so that even a power cut leaves the old or the new file whole.
Status replaceFile(const std::string& path, const std::string& tmpPath, std::string_view data);

// The directory part of a path ("." when there is none).
std::string parentDirectory(const std::string& path);
// Joins path elements with "/" and cleans the result lexically.
std::string joinPath(std::string_view a, std::string_view b);
std::string cleanPath(std::string_view path);

// Makes a recent rename inside `dir` durable.
void syncDirectory(const std::string& dir);

}  // namespace tavi
