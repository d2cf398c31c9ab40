// The two small decoders the store relies on: base64 and the PNG header.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "studio/base64.h"
#include "studio/png.h"
#include "studio_support.h"

namespace tavi {
namespace {

using testing::base64;
using testing::be32;
using testing::iend;
using testing::ihdr;
using testing::kPngSignature;
using testing::pngChunk;

// decodeBase64 accepts only the standard alphabet with = padding ending the text; CR and LF are
// skipped anywhere, and any other byte, including spaces, tabs, NUL and a data-URL prefix, makes
// it return nullopt.
TEST(Base64, DecodesStandardTextAndRejectsEverythingElse) {
  struct Case {
    std::string text;
    std::optional<std::string> bytes;
  };
  const Case cases[] = {
      {"", ""},
      {"QQ==", "A"},
      {"QUI=", "AB"},
      {"QUJD", "ABC"},
      {"+/+/", "\xfb\xff\xbf"},
      // Line breaks are skipped wherever they stand, padding included.
      {"QUJD\r\nREVG", "ABCDEF"},
      {"\nQ\rU\nI\r\n=\n", "AB"},
      {"QQ=\n=", "A"},
      // Padding is required and may only end the text.
      {"QQ", std::nullopt},
      {"QQ=", std::nullopt},
      {"QUJ", std::nullopt},
      {"Q===", std::nullopt},
      {"====", std::nullopt},
      {"QQ==QUJD", std::nullopt},
      {"QQ=A", std::nullopt},
      {"QUJD====", std::nullopt},
      // Other alphabets, blanks and data-URL prefixes are not base64.
      {"QU-_", std::nullopt},
      {"QUJD REVG", std::nullopt},
      {"QUJD\tREVG", std::nullopt},
      {"data:image/png;base64,QUJD", std::nullopt},
      {std::string("QU\0D", 4), std::nullopt},
  };
  // The limit of 1000 exceeds every decoded length here, so only the form of the text decides.
  for (const Case& c : cases) {
    EXPECT_EQ(decodeBase64(c.text, 1000), c.bytes) << "text: " << c.text;
  }
}

// Lengths 0 to 299 cover all three remainders mod 3, hence each padding form; i * 7 + 3 cast to
// char cycles through byte values.
TEST(Base64, RoundTripsEveryLengthAndByteUpToTheLimit) {
  std::string bytes;
  for (int i = 0; i < 300; ++i) {
    EXPECT_EQ(decodeBase64(base64(bytes), 300), bytes) << "length " << i;
    // Appended after the check, so the first round decodes the empty text.
    bytes += static_cast<char>(i * 7 + 3);
  }
  // The second argument caps the decoded length inclusively: 3 bytes pass at 3 but fail at 2, and
  // 4 bytes fail at 3.
  EXPECT_EQ(decodeBase64(base64("ABC"), 3), "ABC");
  EXPECT_EQ(decodeBase64(base64("ABC"), 2), std::nullopt);
  EXPECT_EQ(decodeBase64(base64("ABCD"), 3), std::nullopt);
}

// 123456789 is the usual CRC-32 check input; the optional second argument carries on from an
// earlier CRC, so 12345 then 6789 gives the CRC of the whole.
TEST(Png, CrcMatchesTheStandardCheckValues) {
  EXPECT_EQ(pngCrc32("123456789"), 0xCBF43926u);
  EXPECT_EQ(pngCrc32("IEND"), 0xAE426082u);
  EXPECT_EQ(pngCrc32("6789", pngCrc32("12345")), 0xCBF43926u);
}

// readPngSize needs the signature, an IHDR first with a valid CRC, and an allowed colour type and
// depth; a palette image must also have a whole, correctly checked PLTE before any IDAT or tRNS,
// with no more entries than the depth allows. Other images are not read past the header.
TEST(Png, ReadsOnlyTheHeaderAndChecksItsChecksums) {
  auto withColour = [](int colourType, int depth, const std::string& afterHeader) {
    return kPngSignature + ihdr(96, 96, depth, colourType) + afterHeader + iend();
  };
  // Four palette entries of three bytes each: within depths 4 and 8, but too many for depth 1,
  // which allows two.
  std::string palette = pngChunk("PLTE", std::string(3 * 4, '\x10'));
  std::string badCrc = kPngSignature + ihdr(96, 96);
  // Signature, 4 length bytes, 4 type bytes, 13 data bytes and 3 more land on the last byte of the
  // IHDR CRC.
  badCrc[kPngSignature.size() + 8 + 13 + 3] ^= 1;
  std::string badPaletteCrc = pngChunk("PLTE", std::string(6, '\x10'));
  badPaletteCrc.back() ^= 1;
  struct Case {
    const char* what;
    std::string bytes;
    bool readable;
  };
  const Case cases[] = {
      {"RGBA", testing::png(), true},
      {"no IEND, data after the header", kPngSignature + ihdr(96, 96) + "garbage", true},
      {"grey 16-bit", withColour(0, 16, ""), true},
      {"palette", withColour(3, 8, palette), true},
      {"palette after an ancillary chunk", withColour(3, 4, pngChunk("gAMA", be32(45455)) + palette), true},
      {"empty", "", false},
      {"signature only", kPngSignature, false},
      {"bad signature", "\x89PNG\r\n\x1a\r" + ihdr(96, 96), false},
      {"bad header checksum", badCrc, false},
      {"truncated header", (kPngSignature + ihdr(96, 96)).substr(0, 30), false},
      {"first chunk not the header", kPngSignature + pngChunk("gAMA", be32(1)) + ihdr(96, 96), false},
      {"short header", kPngSignature + pngChunk("IHDR", std::string(12, '\0')), false},
      {"RGB at depth 4", withColour(2, 4, ""), false},
      {"unknown colour type", withColour(5, 8, ""), false},
      {"palette at depth 16", withColour(3, 16, palette), false},
      {"palette missing before the data", withColour(3, 8, pngChunk("IDAT", "x")), false},
      {"palette missing", withColour(3, 8, ""), false},
      {"palette with a bad checksum", withColour(3, 8, badPaletteCrc), false},
      {"palette larger than the depth allows", withColour(3, 1, palette), false},
      {"palette not whole entries", withColour(3, 8, pngChunk("PLTE", "abcd")), false},
      {"transparency before the palette", withColour(3, 8, pngChunk("tRNS", "x") + palette), false},
  };
  for (const Case& c : cases) {
    auto size = readPngSize(c.bytes);
    EXPECT_EQ(size.has_value(), c.readable) << c.what;
    if (size && c.readable) {
      EXPECT_EQ(size->Width, 96u) << c.what;
      EXPECT_EQ(size->Height, 96u) << c.what;
    }
  }
  // readPngSize reports any size it reads; the 96 x 96 rule belongs to the validator, which
  // rejects 96 x 95.
  auto odd = readPngSize(testing::png(96, 95));
  ASSERT_TRUE(odd);
  EXPECT_EQ(odd->Width, 96u);
  EXPECT_EQ(odd->Height, 95u);
  EXPECT_FALSE(readPngSize(testing::png(0, 96)));
}

}  // namespace
}  // namespace tavi
