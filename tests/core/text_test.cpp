/*
 * Tests for the text helpers: HTML escaping, the UUID pattern, UTF-8 counting, cutting and
 * trimming, and wrapping label parts in direction isolates.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text.h"

namespace tavi {
namespace {

TEST(HtmlEscaper, EscapesInOnePass) {
  // Escaping in one pass turns an existing "&amp;" into "&amp;amp;", and quotes become numeric
  // references.
  EXPECT_EQ(htmlEscaper.Replace("<b>\"Tom\" & 'Jerry'</b>&amp;"),
            "&lt;b&gt;&#34;Tom&#34; &amp; &#39;Jerry&#39;&lt;/b&gt;&amp;amp;");
  // Non-ASCII text and newlines pass through unchanged.
  EXPECT_EQ(htmlEscaper.Replace("گربه\n"), "گربه\n");
}

TEST(UuidPattern, MatchesOnlyTheWholeLowerCaseForm) {
  EXPECT_TRUE(uuidPattern.MatchString("0123abcd-4567-89ef-0123-456789abcdef"));
  // Refused: upper case, a short last group, a trailing newline, a misplaced hyphen, the empty
  // string, and a non-hex digit.
  for (const char* bad : {"0123ABCD-4567-89ef-0123-456789abcdef", "0123abcd-4567-89ef-0123-456789abcde",
                          "0123abcd-4567-89ef-0123-456789abcdef\n", "0123abcd4567-89ef-0123-456789abcdef0", "",
                          "g123abcd-4567-89ef-0123-456789abcdef"}) {
    EXPECT_FALSE(uuidPattern.MatchString(bad)) << bad;
  }
}

TEST(Utf8, CountsCutsAndTrims) {
  EXPECT_EQ(codePointCount("abc"), 3u);
  EXPECT_EQ(codePointCount("سلام"), 4u);
  EXPECT_EQ(codePointCount("a\xff\xfe"
                           "b"),
            4u);                                  // invalid bytes count one each
  EXPECT_EQ(codePointCount("\xed\xa0\x80"), 3u);  // an encoded surrogate is invalid
  EXPECT_EQ(codePointCount("\xF0\x9F\x90\xB1"), 1u);
  EXPECT_EQ(firstCodePoints("سلام دنیا", 4), "سلام");
  EXPECT_EQ(firstCodePoints("ab", 5), "ab");
  // The trim also removes Unicode spaces such as the no-break space and the ideographic space.
  EXPECT_EQ(trimSpace(" \t\u00a0 hi there \u3000\n"), "hi there");
  EXPECT_EQ(trimSpace("   "), "");
  // A trailing invalid byte is not treated as space and stays.
  EXPECT_EQ(trimSpace("x\xff"), "x\xff");
}

TEST(Text, LabelPartsAreIsolatedEachInItsOwnDirection) {
  const std::string fsi = "\u2068", pdi = "\u2069";
  struct Row {
    std::string label, drawn;
  };
  const std::vector<Row> rows = {
      {"خروج از TaVi / Quit TaVi", fsi + "خروج از TaVi" + pdi + " / " + fsi + "Quit TaVi" + pdi},
      {"TaVi", fsi + "TaVi" + pdi},
      {"a / b / c", fsi + "a" + pdi + " / " + fsi + "b" + pdi + " / " + fsi + "c" + pdi},
      {"", ""},
      {" / x", " / " + fsi + "x" + pdi},
  };
  // Parts are split on " / ", and each non-empty part is wrapped in FSI and PDI; an empty part
  // before the separator gets no isolates.
  for (const Row& r : rows) EXPECT_EQ(isolateLabelParts(r.label), r.drawn) << r.label;
}

}  // namespace
}  // namespace tavi
