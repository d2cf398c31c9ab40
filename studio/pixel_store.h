// The pixel studio's saved work: validated payloads stored as complete
// generations on disk, switched to with one atomic rename.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/random.h"
#include "core/status.h"

namespace tavi {

// What the store accepts, which the settings page is told as well
// (page/js/contract.js): preferences of at most this many bytes as stored,
// each required selection a whole number from 0 to kMaxSelection, sprites of
// at most kMaxSpriteBytes, kSpriteSide pixels square.
inline constexpr std::size_t kMaxPreferencesBytes = 32768;
inline constexpr std::size_t kMaxSpriteBytes = 100000;
inline constexpr std::uint32_t kSpriteSide = 96;
inline constexpr std::array<std::string_view, 7> kRequiredSelections = {"breed",      "eyes", "collar", "bowlSoft",
                                                                        "bowlBright", "tree", "litter"};
inline constexpr int kMaxSelection = 19;

struct PixelPayload {
  std::optional<json::Value> Preferences;           // an object; absent is null
  std::optional<std::vector<std::string>> Sprites;  // base64 PNG texts
};

// Lenient decoding of a payload document. False on a wrong member type; the
// members that could be read are set even then.
bool decodePixelPayload(const json::Node& node, PixelPayload& out);
// Compact JSON: {"preferences":…,"sprites":…}, absent members as null.
std::string encodePixelPayload(const PixelPayload& payload);

// Nothing when the payload may be stored, else one of "invalid payload",
// "preferences too large", "invalid selection", "invalid image",
// "invalid dimensions" (the first that applies).
Status pixelValidate(const std::optional<json::Value>& preferences,
                     const std::optional<std::vector<std::string>>& sprites);

// Validates and stores a new generation under baseDir/pixel-studio, then
// points "current.json" at it and removes the generations older than the
// one it replaced.
Status savePixelPayload(Random& random, const std::string& baseDir, const std::optional<json::Value>& preferences,
                        const std::optional<std::vector<std::string>>& sprites);

// Start-up's tidying of the studio directory after crashes: removes stale
// temporaries of the pointer and every generation but the current one and the one it
// replaced (generations that never became current included). With no
// current generation the generations stay as they are.
void tidyPixelStudio(const std::string& baseDir);

// The current generation directory, or "" when there is none.
std::string pixelDirectory(const std::string& baseDir);

// The file of sprite `index` in a generation directory, or "" when it is not
// a file the store could have written (a regular file of at most 100,000
// bytes), so the desktop's image loader never meets a pipe or a device.
std::string pixelSprite(const std::string& generationDir, std::size_t index);

// The current generation's payload; both members absent when there is none.
PixelPayload readPixelPayload(const std::string& baseDir);

}  // namespace tavi
