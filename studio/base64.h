// Standard base64 as the settings page sends sprites: the alphabet with "+"
// and "/", "=" padding to a multiple of four, CR and LF skipped anywhere.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tavi {

// Decodes `text` into `out`, whose storage is reused. False when `text` is
// not such base64 or would decode to more than `limit` bytes; `out` then
// holds nothing useful.
bool decodeBase64(std::string_view text, std::size_t limit, std::string& out);

// The decoded bytes, or nothing (as above).
std::optional<std::string> decodeBase64(std::string_view text, std::size_t limit);

}  // namespace tavi
