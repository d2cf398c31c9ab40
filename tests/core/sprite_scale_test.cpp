// The desktop's sprite shrinking against the fixtures the page's test
// (tests/page/unit/sprite-scale.test.js) checks its own copy with: both must
// give the expected pictures pixel for pixel.
#include "core/sprite_scale.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "support/source_tree.h"

namespace tavi {
namespace {

// palette maps a character to its RGBA value; rows holds the picture lines, which are turned into
// pixels.
struct Fixture {
  std::map<char, std::array<int, 4>> palette;
  SpritePixels pixels;
  std::vector<std::string> rows;
};

// Lines are "palette c r g b a", "size w h", or a picture row; blank lines and lines starting with
// # are skipped.
Fixture readFixture(const std::string& name) {
  // The fixtures are not part of the build: their folder in the source tree
  // is compiled into this file alone.
  const std::string path =
      testing::locateFolder("TAVI_SOURCE_DIR", TAVI_TEST_SOURCE_DIR) + "/tests/support/sprites/" + name;
  std::ifstream in(path);
  // ADD_FAILURE lets the test continue, so an unreadable fixture then fails the size checks as an
  // empty picture.
  if (!in) ADD_FAILURE() << "cannot read " << path;
  Fixture f;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string word;
    words >> word;
    if (word == "palette") {
      std::string c;
      std::array<int, 4> v{};
      words >> c >> v[0] >> v[1] >> v[2] >> v[3];
      // Only the first character of the palette token names the colour.
      f.palette[c[0]] = v;
    } else if (word == "size") {
      // Width and Height come only from this line; the rows do not set them.
      words >> f.pixels.Width >> f.pixels.Height;
    } else {
      f.rows.push_back(line);
    }
  }
  for (const std::string& row : f.rows) {
    for (char c : row) {
      // std::map::at throws on a character missing from the palette, so the test fails instead of
      // reading wrong pixels.
      auto v = f.palette.at(c);
      for (int k = 0; k < 4; ++k) f.pixels.RGBA.push_back(static_cast<std::uint8_t>(v[static_cast<std::size_t>(k)]));
    }
  }
  return f;
}

std::vector<std::string> rowsOf(const SpritePixels& p, const Fixture& with) {
  std::vector<std::string> rows;
  for (int y = 0; y < p.Height; ++y) {
    std::string row;
    for (int x = 0; x < p.Width; ++x) {
      // Each pixel takes 4 bytes in row order: x 2, y 1 and width 96 start at byte (96+2)*4 = 392.
      const std::uint8_t* q = &p.RGBA[static_cast<std::size_t>((y * p.Width + x) * 4)];
      char found = '?';
      for (const auto& [c, v] : with.palette) {
        // There is no break, so if two palette entries share a colour the later key in map order
        // wins; an unmatched colour shows as '?'.
        if (v[0] == q[0] && v[1] == q[1] && v[2] == q[2] && v[3] == q[3]) found = c;
      }
      row += found;
    }
    rows.push_back(row);
  }
  return rows;
}

TEST(SpriteScale, TheOnePixelCatShrinksToTheSharedExpectedPictures) {
  Fixture cat = readFixture("one-pixel-cat.txt");
  ASSERT_EQ(cat.pixels.Width, 96);
  ASSERT_EQ(cat.pixels.RGBA.size(), 96u * 96u * 4u);
  for (int size : {32, 48, 64}) {
    Fixture expected = readFixture("one-pixel-cat." + std::to_string(size) + ".txt");
    ASSERT_EQ(expected.rows.size(), static_cast<std::size_t>(size));
    SpritePixels out = scaleSprite(cat.pixels, size, size);
    ASSERT_EQ(out.Width, size);
    ASSERT_EQ(out.Height, size);
    // Rows are named with the source cat's palette to give a readable diff; the next line also
    // compares the exact bytes.
    EXPECT_EQ(rowsOf(out, cat), expected.rows) << "at " << size;
    EXPECT_EQ(out.RGBA, expected.pixels.RGBA) << "at " << size;
  }
}

TEST(SpriteScale, SameSizeIsACopyGrowingTakesTheNearestPixelNonsenseGivesNothing) {
  Fixture cat = readFixture("one-pixel-cat.txt");
  EXPECT_EQ(scaleSprite(cat.pixels, 96, 96).RGBA, cat.pixels.RGBA);
  SpritePixels two = scaleSprite(cat.pixels, 192, 192);
  ASSERT_EQ(two.RGBA.size(), 192u * 192u * 4u);
  // Doubling the size makes each source pixel a 2x2 block, and rows are indexed [y][x].
  EXPECT_EQ(rowsOf(two, cat)[62][82], 'b') << "an eye pixel at (41, 31) fills (82..83, 62..63)";
  EXPECT_EQ(rowsOf(two, cat)[63][83], 'b');
  // A zero target dimension gives an empty result.
  EXPECT_TRUE(scaleSprite(cat.pixels, 0, 48).RGBA.empty());
  SpritePixels cut = cat.pixels;
  cut.RGBA.resize(100);
  // 100 bytes is far short of 96*96*4, so the truncated input gives an empty result.
  EXPECT_TRUE(scaleSprite(cut, 48, 48).RGBA.empty());
}

}  // namespace
}  // namespace tavi
