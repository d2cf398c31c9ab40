/*
 * Tests importLiteral, which wraps text in quotes and escapes what must not appear as is. Node
 * supplies the Unicode categories and evaluates the literal, so both tests skip when node is
 * missing. The first test compares every code point from U+0080 up with node's view of what
 * prints. The second feeds all 256 byte values through and reads them back as code units.
 */
#include <gtest/gtest.h>

#include <string>

#include "settings/backup.h"
#include "settings/settings_support.h"

namespace tavi {
namespace {

// Encodes one code point as UTF-8 in one to four bytes, chosen by range. Surrogates never reach
// it, because the loop below skips them.
std::string utf8(char32_t cp) {
  std::string out;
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
  return out;
}

TEST(ImportLiteral, EscapesExactlyTheCharactersThatDoNotPrint) {
  if (!testing::haveNode()) GTEST_SKIP() << "node's Unicode tables are the reference";
  // One letter per code point from U+0080 on: p prints (letter, mark,
  // number, punctuation, symbol), n does not, u is not assigned yet.
  auto classes = testing::runNode(R"(
const out = [];
for (let cp = 0x80; cp <= 0x10FFFF; cp++) {
  if (cp >= 0xD800 && cp <= 0xDFFF) { out.push('s'); continue; }
  const c = String.fromCodePoint(cp);
  out.push(/\p{Cn}/u.test(c) ? 'u' : /[\p{L}\p{M}\p{N}\p{P}\p{S}]/u.test(c) ? 'p' : 'n');
}
process.stdout.write(out.join(''));
)",
                                  "");
  ASSERT_TRUE(classes.has_value());
  ASSERT_EQ(classes->size(), 0x10FFFFu - 0x80 + 1);
  int wrong = 0;
  for (char32_t cp = 0x80; cp <= 0x10FFFF; ++cp) {
    char kind = (*classes)[cp - 0x80];
    if (kind == 's') continue;
    std::string text = utf8(cp);
    // A printing character must come back unchanged inside the quotes, and a non-printing one must
    // not. Unassigned code points ('u') are allowed either way.
    bool copied = importLiteral(text) == "\"" + text + "\"";
    if ((kind == 'p' && !copied) || (kind == 'n' && copied)) {
      // Only the first ten failures are reported, so a mismatch across the whole table does not
      // flood the output.
      if (++wrong <= 10) ADD_FAILURE() << std::hex << "U+" << static_cast<unsigned>(cp) << " class " << kind;
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST(ImportLiteral, EveryByteValueReadsBack) {
  if (!testing::haveNode()) GTEST_SKIP() << "node is needed to evaluate the literal";
  std::string text;
  for (int b = 0; b < 256; ++b) text += static_cast<char>(b);
  std::string literal = importLiteral(text);
  // The literal must itself be valid UTF-8, even though the input holds bytes that are not.
  EXPECT_TRUE(testing::validUtf8(literal));
  auto units = testing::evaluateLiteral(literal);
  ASSERT_TRUE(units.has_value());
  EXPECT_EQ(*units, testing::expectedCodeUnits(text));
  EXPECT_EQ(importLiteral(""), "\"\"");
}

}  // namespace
}  // namespace tavi
