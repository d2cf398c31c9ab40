#include "settings/backup.h"

#include <cstdio>
#include <optional>

#include "core/files.h"
#include "core/text.h"

namespace tavi {
namespace {

constexpr char kHex[] = "0123456789abcdef";

struct Range {
  char32_t first;
  char32_t last;
};

// Characters outside the printable classes (letters, marks, numbers,
// punctuation, symbols) other than C0 controls, which are escaped bytewise:
// C1 controls, format characters, separators, private use and
// noncharacters. Code points not yet assigned are left as they are.
constexpr Range kNotPrintable[] = {
    {0x0080, 0x00A0},   {0x00AD, 0x00AD},    {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},
    {0x070F, 0x070F},   {0x0890, 0x0891},    {0x08E2, 0x08E2},   {0x1680, 0x1680},   {0x180E, 0x180E},
    {0x2000, 0x200F},   {0x2028, 0x202F},    {0x205F, 0x2064},   {0x2066, 0x206F},   {0x3000, 0x3000},
    {0xE000, 0xF8FF},   {0xFDD0, 0xFDEF},    {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD},
    {0x110CD, 0x110CD}, {0x13430, 0x1343F},  {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
    {0xE0020, 0xE007F}, {0xF0000, 0x10FFFF},
};

bool printable(char32_t cp) {
  if ((cp & 0xFFFE) == 0xFFFE) return false;  // the two noncharacters of every plane
  for (const Range& r : kNotPrintable) {
    if (cp < r.first) return true;
    if (cp <= r.last) return false;
  }
  return true;
}

void appendByteEscape(std::string& out, unsigned char c) {
  out += "\\x";
  out += kHex[c >> 4];
  out += kHex[c & 0xF];
}

void appendCodePointEscape(std::string& out, char32_t cp) {
  // \u{...} reads back as the surrogate pair of a character above U+FFFF.
  char buf[16];
  std::snprintf(buf, sizeof buf, cp > 0xFFFF ? "\\u{%x}" : "\\u%04x", static_cast<unsigned>(cp));
  out += buf;
}

}  // namespace

std::string importLiteral(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + 2);
  out += '"';
  std::size_t i = 0;
  while (i < bytes.size()) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      switch (c) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\b':
          out += "\\b";
          break;
        case '\t':
          out += "\\t";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\v':
          out += "\\v";
          break;
        case '\f':
          out += "\\f";
          break;
        case '\r':
          out += "\\r";
          break;
        default:
          // Scripts have no \a, and \0 followed by a digit is not NUL, so the
          // remaining controls are all written as \x escapes.
          if (c < 0x20 || c == 0x7F) {
            appendByteEscape(out, c);
          } else {
            out += static_cast<char>(c);
          }
      }
      ++i;
      continue;
    }
    auto [cp, len] = decodeUtf8(bytes, i);
    if (len == 0) {
      appendByteEscape(out, c);
      ++i;
      continue;
    }
    if (printable(cp)) {
      out.append(bytes.substr(i, len));
    } else {
      appendCodePointEscape(out, cp);
    }
    i += len;
  }
  out += '"';
  return out;
}

void exportBackup(AppState& s, const std::string& backup) {
  if (backup.size() > kBackupLimit) return;
  std::optional<std::string> path = s.platform.runSavePanel("TaVi-Pixel-Preferences.json");
  if (!path || path->empty()) return;
  // The page has no answer for a failed export.
  static_cast<void>(writeFile(*path, backup));
}

void importBackup(AppState& s) {
  std::optional<std::string> path = s.platform.runOpenPanel();
  if (!path || path->empty()) return;
  // Any file: also a pipe, a device or a huge one, which are refused.
  auto text = readFile(*path, kBackupLimit);
  if (!text.ok()) return;
  s.platform.evaluateJavaScript(s.page.webView,
                                "window.pixelImport&&window.pixelImport(" + importLiteral(text.value()) + ")");
}

}  // namespace tavi
