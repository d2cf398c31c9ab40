/*
 * UTF-8 helpers built on decodeUtf8: counting, cutting and trimming walk the text one sequence at
 * a time and step one byte over anything invalid. Beside them sit HTML escaping, a fixed
 * identifier check and bidi isolation of label parts.
 */
#include "core/text.h"

namespace tavi {

// `at` must be below text.size(), since the lead byte is read unchecked; lead bytes C0, C1 and
// F5–FF, stray continuation bytes and truncated sequences give {0, 0}.
std::pair<char32_t, std::size_t> decodeUtf8(std::string_view text, std::size_t at) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  std::size_t n = text.size() - at;
  unsigned char c = byte(at);
  if (c < 0x80) return {c, 1};
  auto cont = [&](std::size_t i) { return (byte(i) & 0xC0) == 0x80; };
  if (c >= 0xC2 && c <= 0xDF) {
    if (n < 2 || !cont(at + 1)) return {0, 0};
    return {static_cast<char32_t>(((c & 0x1F) << 6) | (byte(at + 1) & 0x3F)), 2};
  }
  if (c >= 0xE0 && c <= 0xEF) {
    if (n < 3 || !cont(at + 1) || !cont(at + 2)) return {0, 0};
    char32_t cp = ((c & 0x0F) << 12) | ((byte(at + 1) & 0x3F) << 6) | (byte(at + 2) & 0x3F);
    // E.g. E0 80 80 decodes to 0, an overlong form, and ED A0 80 decodes to D800, a surrogate;
    // both are rejected.
    if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) return {0, 0};
    return {cp, 3};
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (n < 4 || !cont(at + 1) || !cont(at + 2) || !cont(at + 3)) return {0, 0};
    char32_t cp =
        ((c & 0x07) << 18) | ((byte(at + 1) & 0x3F) << 12) | ((byte(at + 2) & 0x3F) << 6) | (byte(at + 3) & 0x3F);
    if (cp < 0x10000 || cp > 0x10FFFF) return {0, 0};
    return {cp, 4};
  }
  return {0, 0};
}

std::size_t codePointCount(std::string_view text) {
  std::size_t count = 0;
  // count rises once per step, so "a\xFFb" counts 3.
  for (std::size_t i = 0; i < text.size(); ++count) {
    auto len = decodeUtf8(text, i).second;
    i += len == 0 ? 1 : len;
  }
  return count;
}

std::string firstCodePoints(std::string_view text, std::size_t limit) {
  std::size_t i = 0;
  for (std::size_t count = 0; i < text.size() && count < limit; ++count) {
    auto len = decodeUtf8(text, i).second;
    i += len == 0 ? 1 : len;
  }
  // Cuts only between sequences or after an invalid byte, so no valid character is split; a limit
  // of 0 gives "".
  return std::string(text.substr(0, i));
}

namespace {

bool isUnicodeSpace(char32_t c) {
  switch (c) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      // U+200B zero width space falls outside this range.
      return c >= 0x2000 && c <= 0x200A;
  }
}

}  // namespace

std::string_view trimSpace(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    auto [cp, len] = decodeUtf8(text, start);
    if (len == 0 || !isUnicodeSpace(cp)) break;
    start += len;
  }
  std::size_t end = text.size();
  while (end > start) {
    // Step back to the first byte of the last sequence.
    std::size_t back = end - 1;
    while (back > start && (static_cast<unsigned char>(text[back]) & 0xC0) == 0x80 && end - back < 4) --back;
    auto [cp, len] = decodeUtf8(text, back);
    if (len == 0 || back + len != end || !isUnicodeSpace(cp)) break;
    end = back;
  }
  return text.substr(start, end - start);
}

std::string HtmlEscaper::Replace(std::string_view text) const {
  std::string out;
  out.reserve(text.size());
  // Working byte by byte is enough, because no byte of a multi-byte UTF-8 sequence equals any of
  // these ASCII characters.
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '\'':
        out += "&#39;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&#34;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

bool UuidPattern::MatchString(std::string_view text) const {
  // Upper-case hex letters fail, as does any length other than 36.
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  return true;
}

// E.g. " / x" gives " / " then FSI x PDI: empty parts get no isolates, but their separators stay.
std::string isolateLabelParts(std::string_view label) {
  constexpr std::string_view kSeparator = " / ";
  constexpr std::string_view kFirstStrongIsolate = "\u2068";
  constexpr std::string_view kPopIsolate = "\u2069";
  std::string out;
  std::size_t start = 0;
  while (true) {
    std::size_t cut = label.find(kSeparator, start);
    std::string_view part = label.substr(start, cut == std::string_view::npos ? std::string_view::npos : cut - start);
    if (!part.empty()) {
      out.append(kFirstStrongIsolate).append(part).append(kPopIsolate);
    }
    if (cut == std::string_view::npos) break;
    out.append(kSeparator);
    start = cut + kSeparator.size();
  }
  return out;
}

}  // namespace tavi
