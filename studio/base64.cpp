#include "studio/base64.h"

#include <array>
#include <cstdint>

namespace tavi {
namespace {

constexpr std::uint8_t kInvalid = 0xFF;
constexpr std::uint8_t kPad = 0xFE;
constexpr std::uint8_t kSkip = 0xFD;

constexpr std::array<std::uint8_t, 256> makeTable() {
  std::array<std::uint8_t, 256> t{};
  for (auto& v : t) v = kInvalid;
  constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < alphabet.size(); ++i)
    t[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
  t['='] = kPad;
  t['\r'] = kSkip;
  t['\n'] = kSkip;
  return t;
}

constexpr std::array<std::uint8_t, 256> kTable = makeTable();

std::uint8_t symbol(char c) { return kTable[static_cast<unsigned char>(c)]; }

}  // namespace

bool decodeBase64(std::string_view text, std::size_t limit, std::string& out) {
  // The size first, so an oversized text costs one pass and no allocation.
  std::size_t symbols = 0;
  std::size_t pads = 0;
  for (char c : text) {
    std::uint8_t v = symbol(c);
    if (v < 64) {
      ++symbols;
    } else if (v == kPad) {
      ++symbols;
      ++pads;
    } else if (v == kInvalid) {
      return false;
    }
  }
  if (symbols % 4 != 0 || pads > 2) return false;
  std::size_t size = symbols / 4 * 3 - pads;
  if (size > limit) return false;

  // Resizing a reused buffer to the size it had costs nothing.
  out.resize(size);
  char* dst = out.data();
  std::size_t at = 0;
  std::size_t seen = 0;
  while (seen < symbols) {
    std::uint8_t q[4];
    // Most groups are four plain symbols in a row; the rest are gathered
    // one symbol at a time past line breaks.
    if (text.size() - at >= 4 && (q[0] = symbol(text[at])) < 64 && (q[1] = symbol(text[at + 1])) < 64 &&
        (q[2] = symbol(text[at + 2])) < 64 && (q[3] = symbol(text[at + 3])) < 64) {
      at += 4;
    } else {
      for (std::size_t n = 0; n < 4; ++at) {
        std::uint8_t v = symbol(text[at]);
        if (v != kSkip) q[n++] = v;
      }
    }
    seen += 4;
    // Padding may only end the last group, as "xx==" or "xxx=".
    bool last = seen == symbols;
    if (q[0] == kPad || q[1] == kPad) return false;
    if (q[2] == kPad && (q[3] != kPad || !last)) return false;
    if (q[3] == kPad && !last) return false;
    std::uint32_t bits = static_cast<std::uint32_t>(q[0]) << 18 | static_cast<std::uint32_t>(q[1]) << 12;
    *dst++ = static_cast<char>(bits >> 16);
    if (q[2] == kPad) break;
    bits |= static_cast<std::uint32_t>(q[2]) << 6;
    *dst++ = static_cast<char>((bits >> 8) & 0xFF);
    if (q[3] == kPad) break;
    bits |= q[3];
    *dst++ = static_cast<char>(bits & 0xFF);
  }
  return true;
}

std::optional<std::string> decodeBase64(std::string_view text, std::size_t limit) {
  std::string out;
  if (!decodeBase64(text, limit, out)) return std::nullopt;
  return out;
}

}  // namespace tavi
