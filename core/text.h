// Small text helpers shared by every subsystem: UTF-8 walking, trimming and
// the two fixed matchers/escapers that cards and broadcasts rely on.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace tavi {

// Decodes the UTF-8 sequence starting at byte `at`. Returns the code point
// and its length in bytes; a length of 0 means the byte at `at` does not
// start a valid sequence (overlong forms and surrogates included).
std::pair<char32_t, std::size_t> decodeUtf8(std::string_view text, std::size_t at);

// Number of code points, each invalid byte counting as one.
std::size_t codePointCount(std::string_view text);

// The first `limit` code points of `text` (invalid bytes count as one).
std::string firstCodePoints(std::string_view text, std::size_t limit);

// `text` without Unicode white space at either end.
std::string_view trimSpace(std::string_view text);

// A label for drawing whose parts, separated by " / " (a Persian half and an
// English half), each read in their own direction: every part is wrapped in
// FIRST STRONG ISOLATE ... POP DIRECTIONAL ISOLATE. Without it the English
// half joins the Latin name inside the Persian half and the two halves run
// into each other. The label itself is stored and compared unwrapped.
std::string isolateLabelParts(std::string_view label);

// Makes text safe inside card markup: & ' < > and " become entities, in one
// left-to-right pass.
struct HtmlEscaper {
  std::string Replace(std::string_view text) const;
};
inline constexpr HtmlEscaper htmlEscaper{};

// Matches a whole lower-case hexadecimal identifier grouped 8-4-4-4-12.
struct UuidPattern {
  bool MatchString(std::string_view text) const;
};
inline constexpr UuidPattern uuidPattern{};

}  // namespace tavi
