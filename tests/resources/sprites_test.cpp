// The bundle's sprites pass the studio's own picture check, so a user who
// starts from them can always save.
#include <gtest/gtest.h>

#include "core/files.h"
#include "studio/png.h"
#include "support/test_app.h"

namespace tavi {
namespace {

TEST(BundleSprites, PassTheStudioCheck) {
  const std::string assets = testing::sourceResources() + "/assets/";
  std::vector<std::string> names;
  for (int i = 0; i < 20; ++i) names.push_back("cat" + std::to_string(i) + ".png");
  names.push_back("pixel-pickup.png");
  for (const auto& name : names) {
    auto bytes = readFile(assets + name);
    ASSERT_TRUE(bytes.ok()) << name;
    auto size = readPngSize(bytes.value());
    ASSERT_TRUE(size) << name;
    EXPECT_EQ(size->Width, 96u) << name;
    EXPECT_EQ(size->Height, 96u) << name;
    EXPECT_LE(bytes.value().size(), 100000u) << name;
  }
}

}  // namespace
}  // namespace tavi
