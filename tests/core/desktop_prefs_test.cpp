/*
 * Tests desktop preferences, which load one field at a time. A bad or missing field keeps its
 * default while the rest still apply, and a missing, invalid or oversized file gives the defaults
 * without writing anything. Saving keeps members it does not know, sorts every key, and writes
 * owner-only files through a temporary. Changes sent from the page apply only known fields of the
 * right type and are refused whole otherwise.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "core/desktop_prefs.h"
#include "core/files.h"
#include "support/temp_dir.h"
#include "support/test_app.h"

namespace tavi {
namespace {

using testing::TempDir;
using testing::writeText;

DesktopPrefs loadText(const std::string& text) {
  TempDir dir;
  writeText(dir / "desktop.json", text);
  return loadDesktopPrefs(dir / "desktop.json");
}

TEST(DesktopPrefs, ReadsLenientlyFieldByField) {
  const DesktopPrefs defaults;
  struct Row {
    const char* what;
    std::string text;
    bool openSettings;
  };
  // Not JSON or not an object gives the defaults. The key matches in any case and the last
  // duplicate wins, while a wrong type or null keeps that field's default.
  const Row rows[] = {
      {"not JSON", "{", defaults.OpenSettingsAtStart},
      {"an array", "[false]", defaults.OpenSettingsAtStart},
      {"empty object", "{}", defaults.OpenSettingsAtStart},
      {"exact key", R"({"openSettingsAtStart":false})", false},
      {"key in other letter case", R"({"OPENSETTINGSATSTART":false})", false},
      {"last duplicate wins", R"({"openSettingsAtStart":false,"openSettingsAtStart":true})", true},
      {"wrong type keeps the default", R"({"openSettingsAtStart":"no"})", defaults.OpenSettingsAtStart},
      {"null keeps the default", R"({"openSettingsAtStart":null})", defaults.OpenSettingsAtStart},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(loadText(r.text).OpenSettingsAtStart, r.openSettings);
  }
}

TEST(DesktopPrefs, MissingFileGivesDefaultsAndWritesNothing) {
  TempDir dir;
  std::string path = dir / "TaVi/desktop.json";
  EXPECT_EQ(loadDesktopPrefs(path), DesktopPrefs{});
  EXPECT_FALSE(std::filesystem::exists(dir / "TaVi"));
  // An invalid file is left as it was.
  writeText(path, "{oops");
  EXPECT_EQ(loadDesktopPrefs(path), DesktopPrefs{});
  EXPECT_EQ(readFile(path).value(), "{oops");
}

TEST(DesktopPrefs, OversizedFileIsNotRead) {
  // Over 70 KiB of padding means the file is not read at all, so even its valid false is lost.
  std::string text = R"({"openSettingsAtStart":false,"pad":")" + std::string(70 * 1024, 'x') + "\"}";
  EXPECT_EQ(loadText(text), DesktopPrefs{});
}

TEST(DesktopPrefs, SaveRoundTripsAndKeepsUnknownMembers) {
  TempDir dir;
  std::string path = dir / "TaVi/desktop.json";
  writeText(path, R"({"fromANewerVersion":{"a":[1,2]},"openSettingsAtStart":true,"zeta":"z"})");
  DesktopPrefs p = loadDesktopPrefs(path);
  p.OpenSettingsAtStart = false;
  ASSERT_TRUE(saveDesktopPrefs(path, p).ok());
  // Unknown members come out in sorted order beside the known ones, indented two spaces a level.
  // The known fields not in the file are filled with their defaults.
  EXPECT_EQ(readFile(path).value(),
            "{\n  \"awayMinutes\": 5,\n  \"catMonitor\": \"\",\n  \"fromANewerVersion\": {\n    \"a\": [\n      1,\n"
            "      2\n    ]\n  },\n  \"keepToFloor\": false,\n  \"openSettingsAtStart\": false,\n"
            "  \"quietInFullScreen\": true,\n  \"sleepWhenAway\": false,\n  \"zeta\": \"z\"\n}");
  // The loaded value equals p, unknown members included.
  EXPECT_EQ(loadDesktopPrefs(path), p);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "TaVi"), std::filesystem::directory_iterator()), 1)
      << "no temporary left";
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // A missing folder is made for the owner only.
  ASSERT_TRUE(saveDesktopPrefs(dir / "new/TaVi/desktop.json", DesktopPrefs{}).ok());
  ASSERT_EQ(::stat((dir / "new/TaVi").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(DesktopPrefs, PageChangesApplyOnlyKnownFieldsOfTheirType) {
  DesktopPrefs p;
  auto changes = json::parse(R"({"openSettingsAtStart":false,"sneaky":1})");
  ASSERT_TRUE(changes);
  // Unknown page keys such as "sneaky" are ignored, not kept among the unknown members.
  EXPECT_TRUE(applyDesktopPrefs(*changes, p));
  EXPECT_FALSE(p.OpenSettingsAtStart);
  EXPECT_TRUE(p.Unknown.empty());
  auto wrong = json::parse(R"({"openSettingsAtStart":1})");
  // A wrong type rejects the change and leaves the field as it was.
  EXPECT_FALSE(applyDesktopPrefs(*wrong, p));
  EXPECT_FALSE(p.OpenSettingsAtStart);
  EXPECT_FALSE(applyDesktopPrefs(*json::parse("[]"), p));
  // The compact encoding lists only the known fields, in sorted order.
  EXPECT_EQ(
      encodeDesktopPrefs(p),
      R"({"awayMinutes":5,"catMonitor":"","keepToFloor":false,"openSettingsAtStart":false,"quietInFullScreen":true,"sleepWhenAway":false})");
}

}  // namespace
}  // namespace tavi
