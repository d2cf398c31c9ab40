// The backup import's script literal. It is valid UTF-8 without a line
// terminator or NUL, and a script reads valid UTF-8 input back unchanged.
// The reading is done here by a small decoder of script string literals
// (the escapes a script engine knows), so millions of inputs need no node.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "check.h"
#include "settings/backup.h"

namespace {

// Strict UTF-8 (no overlong forms, surrogates or values above U+10FFFF),
// written out here so the check does not lean on the decoder under test.
bool validUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (len == 0 || i + len > s.size()) return false;
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (std::size_t k = 1; k < len; ++k) {
      unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kLeast[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::optional<char32_t> hexDigits(std::string_view s, std::size_t& i, std::size_t count) {
  if (i + count > s.size()) return std::nullopt;
  char32_t v = 0;
  for (std::size_t k = 0; k < count; ++k) {
    char c = s[i + k];
    int d = c >= '0' && c <= '9'   ? c - '0'
            : c >= 'a' && c <= 'f' ? c - 'a' + 10
            : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                   : -1;
    if (d < 0) return std::nullopt;
    v = v * 16 + static_cast<char32_t>(d);
  }
  i += count;
  return v;
}

// The text a double-quoted script string literal stands for, as UTF-8;
// nothing when it is not such a literal. \x and \u escapes of values below
// 0x80 give those bytes; a \x escape above gives the character of that
// value (which is where bytes of invalid UTF-8 would differ).
std::optional<std::string> readLiteral(std::string_view lit) {
  if (lit.size() < 2 || lit.front() != '"' || lit.back() != '"') return std::nullopt;
  std::string out;
  std::size_t i = 1;
  const std::size_t end = lit.size() - 1;
  while (i < end) {
    char c = lit[i];
    if (c == '"' || c == '\n' || c == '\r') return std::nullopt;
    if (c != '\\') {
      out += c;
      ++i;
      continue;
    }
    if (++i >= end) return std::nullopt;
    char e = lit[i++];
    switch (e) {
      case 'b':
        out += '\b';
        break;
      case 't':
        out += '\t';
        break;
      case 'n':
        out += '\n';
        break;
      case 'v':
        out += '\v';
        break;
      case 'f':
        out += '\f';
        break;
      case 'r':
        out += '\r';
        break;
      case '"':
        out += '"';
        break;
      case '\\':
        out += '\\';
        break;
      case '\'':
        out += '\'';
        break;
      case 'x': {
        auto v = hexDigits(lit, i, 2);
        if (!v) return std::nullopt;
        appendUtf8(out, *v);
        break;
      }
      case 'u': {
        std::optional<char32_t> v;
        if (i < end && lit[i] == '{') {
          std::size_t close = lit.find('}', i);
          if (close == std::string_view::npos || close >= end || close - i - 1 > 6 || close == i + 1)
            return std::nullopt;
          ++i;
          v = hexDigits(lit, i, close - i);
          ++i;
        } else {
          v = hexDigits(lit, i, 4);
        }
        if (!v || *v > 0x10FFFF || (*v >= 0xD800 && *v <= 0xDFFF)) return std::nullopt;
        appendUtf8(out, *v);
        break;
      }
      default:
        // \0 and the other letters would stand for something else or nothing.
        return std::nullopt;
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string lit = tavi::importLiteral(bytes);
  FUZZ_CHECK(validUtf8(lit));
  FUZZ_CHECK(lit.find('\0') == std::string::npos);
  FUZZ_CHECK(lit.find('\n') == std::string::npos && lit.find('\r') == std::string::npos);
  FUZZ_CHECK(lit.find("\xE2\x80\xA8") == std::string::npos && lit.find("\xE2\x80\xA9") == std::string::npos);
  auto text = readLiteral(lit);
  FUZZ_CHECK(text);
  if (validUtf8(bytes)) FUZZ_CHECK(*text == bytes);
  return 0;
}
