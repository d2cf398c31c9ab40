/*
 * Tests that the settings file loads all or nothing and saves in one exact form. Any content that
 * fails parsing, typing or validation gives the whole defaults, never a partial merge, and reading
 * never creates files. Within valid content, key case, duplicates and nulls are handled leniently,
 * and unknown keys are dropped on the next save. Saving validates first and writes through a
 * temporary file and a rename, with owner-only permissions. It leaves the old file untouched on
 * failure and writes bytes that read back and save to the same bytes.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "core/config_file.h"
#include "core/files.h"
#include "support/temp_dir.h"
#include "support/test_app.h"

namespace tavi {
namespace {

using testing::TempDir;
using testing::writeText;

// Valid, with values unlike the defaults, so the tests can tell a real read from a fallback.
const char* kValidFile = R"({
  "language": "en",
  "sound": true,
  "volume": 85,
  "size": 64,
  "mischief": "calm",
  "min": 5,
  "max": 7,
  "follow": 3,
  "enabled": {"roam": true, "sleep": false, "custom": true}
})";

// The temporary directory is removed when this returns, so only the loaded value survives.
Config loadText(const std::string& text) {
  TempDir dir;
  writeText(dir / "settings.json", text);
  return loadConfig(dir / "settings.json");
}

TEST(LoadConfig, ReadsAValidFileAsWritten) {
  Config c = loadText(kValidFile);
  EXPECT_EQ(c.Language, "en");
  EXPECT_EQ(c.Size, 64);
  EXPECT_EQ(c.Mischief, "calm");
  EXPECT_EQ(c.Follow, 3);
  ASSERT_TRUE(c.Enabled);
  // Keys outside the catalogue stay; missing catalogue keys count as off.
  EXPECT_EQ(*c.Enabled, (std::map<std::string, bool>{{"roam", true}, {"sleep", false}, {"custom", true}}));
  EXPECT_FALSE(isEnabled(c, "yarn"));
}

TEST(LoadConfig, FallsBackToTheWholeDefaults) {
  const Config defaults = materialiseDefaults();
  struct Row {
    const char* what;
    std::string text;
  };
  const Row rows[] = {
      {"not JSON", "{"},
      {"an array", "[]"},
      {"size 40",
       R"({"language":"en","sound":true,"volume":85,"size":40,"mischief":"calm","min":5,"max":7,"follow":3,"enabled":{}})"},
      {"enabled missing",
       R"({"language":"en","sound":true,"volume":85,"size":64,"mischief":"calm","min":5,"max":7,"follow":3})"},
      {"enabled null",
       R"({"language":"en","sound":true,"volume":85,"size":64,"mischief":"calm","min":5,"max":7,"follow":3,"enabled":null})"},
      {"max 25.5",
       R"({"language":"en","sound":true,"volume":85,"size":64,"mischief":"calm","min":5,"max":25.5,"follow":3,"enabled":{}})"},
      {"size 48.0",
       R"({"language":"en","sound":true,"volume":85,"size":48.0,"mischief":"calm","min":5,"max":7,"follow":3,"enabled":{}})"},
      {"size 4.8e1",
       R"({"language":"en","sound":true,"volume":85,"size":4.8e1,"mischief":"calm","min":5,"max":7,"follow":3,"enabled":{}})"},
      {"size beyond 64 bits",
       R"({"language":"en","sound":true,"volume":85,"size":99999999999999999999,"mischief":"calm","min":5,"max":7,"follow":3,"enabled":{}})"},
      {"size as a string",
       R"({"language":"en","sound":true,"volume":85,"size":"64","mischief":"calm","min":5,"max":7,"follow":3,"enabled":{}})"},
      {"enabled value a string",
       R"({"language":"en","sound":true,"volume":85,"size":64,"mischief":"calm","min":5,"max":7,"follow":3,"enabled":{"roam":"yes"}})"},
      {"sound as a number",
       R"({"language":"en","sound":1,"volume":85,"size":64,"mischief":"calm","min":5,"max":7,"follow":3,"enabled":{}})"},
  };
  for (const Row& row : rows) EXPECT_EQ(loadText(row.text), defaults) << row.what;

  TempDir dir;
  // A missing parent directory gives defaults and stays missing.
  EXPECT_EQ(loadConfig(dir / "missing/settings.json"), defaults);
  EXPECT_FALSE(std::filesystem::exists(dir / "missing")) << "loading never creates anything";
  // A path that names a directory also gives the defaults.
  EXPECT_EQ(loadConfig(dir.path()), defaults) << "a directory";
}

TEST(LoadConfig, IsLenientWhereTheFormatAllows) {
  const std::string base = R"("language":"en","volume":85,"mischief":"calm","min":5,"max":7,"follow":3)";
  // No "sound": off, which is valid.
  Config c = loadText("{" + base + R"(,"size":64,"enabled":{}})");
  EXPECT_FALSE(c.Sound);
  EXPECT_EQ(c.Size, 64);
  // Keys match without regard to case; the last occurrence wins.
  c = loadText("{" + base + R"(,"Size":32,"enabled":{}})");
  EXPECT_EQ(c.Size, 32);
  // Three spellings of the same key: the last one, 48, is the value kept.
  c = loadText("{" + base + R"(,"size":64,"SIZE":32,"size":48,"enabled":{}})");
  EXPECT_EQ(c.Size, 48);
  // Null leaves the zero value; in "enabled" it counts as false.
  c = loadText("{" + base + R"(,"size":64,"sound":null,"enabled":{"roam":null,"box":true}})");
  EXPECT_FALSE(c.Sound);
  EXPECT_EQ(*c.Enabled, (std::map<std::string, bool>{{"roam", false}, {"box", true}}));
  // An unknown key is ignored, and gone after the next save.
  TempDir dir;
  writeText(dir / "settings.json", "{" + base + R"(,"size":64,"extra":[1,2],"enabled":{}})");
  c = loadConfig(dir / "settings.json");
  EXPECT_EQ(c.Size, 64);
  // Saving writes only known fields, so "extra" disappears from the file.
  ASSERT_TRUE(saveConfig(dir / "settings.json", c).ok());
  EXPECT_EQ(readFile(dir / "settings.json").value().find("extra"), std::string::npos);
}

TEST(SaveConfig, WritesTheExactLayout) {
  Config c = materialiseDefaults();
  c.Enabled = std::map<std::string, bool>{{"yarn", true}, {"box", false}, {"a<b>&c", true}};
  EXPECT_EQ(encodeSettingsFile(c),
            "{\n"
            "  \"language\": \"fa\",\n"
            "  \"sound\": true,\n"
            "  \"volume\": 55,\n"
            "  \"size\": 48,\n"
            "  \"mischief\": \"playful\",\n"
            "  \"min\": 10,\n"
            "  \"max\": 25,\n"
            "  \"follow\": 8,\n"
            "  \"enabled\": {\n"
            "    \"a\\u003cb\\u003e\\u0026c\": true,\n"
            "    \"box\": false,\n"
            "    \"yarn\": true\n"
            "  }\n"
            "}");
  // An empty map is written as {} on the enabled line itself.
  c.Enabled = std::map<std::string, bool>{};
  std::string text = encodeSettingsFile(c);
  EXPECT_NE(text.find("  \"enabled\": {}\n}"), std::string::npos) << text;
  EXPECT_EQ(text.back(), '}');
}

TEST(SaveConfig, WhatItWritesReadsBackToTheSameBytes) {
  Config unusual = materialiseDefaults();
  unusual.Language = "en";
  unusual.Sound = false;
  unusual.Volume = 25;
  unusual.Size = 32;
  unusual.Mischief = "extra";
  // Min 300 and Max 600 sit at the top of the valid ranges, and the keys include an empty one, a
  // line separator, quotes, a backslash and non-ASCII text.
  unusual.Min = 300;
  unusual.Max = 600;
  unusual.Follow = 1;
  unusual.Enabled = std::map<std::string, bool>{
      {"", true}, {"a<b>&c", false}, {"line\u2028break\n\"q\"\\", true}, {"\xd9\x85\xd9\x88\xd8\xb4", true}};
  Config none = materialiseDefaults();
  none.Enabled = std::map<std::string, bool>{};
  for (const Config& c : {materialiseDefaults(), unusual, none}) {
    TempDir dir;
    std::string path = dir / "settings.json";
    ASSERT_TRUE(saveConfig(path, c).ok());
    const std::string first = readFile(path).value();
    // Each config is saved, compared with the encoder, loaded back, and saved again to the
    // identical bytes.
    EXPECT_EQ(first, encodeSettingsFile(c));
    Config back = loadConfig(path);
    EXPECT_EQ(back, c);
    ASSERT_TRUE(saveConfig(path, back).ok());
    EXPECT_EQ(readFile(path).value(), first);
  }
}

TEST(SaveConfig, CreatesPrivateFilesAndRoundTrips) {
  TempDir dir;
  std::string path = dir / "Application Support/TaVi/settings.json";
  Config c = materialiseDefaults();
  c.Language = "en";
  ASSERT_TRUE(saveConfig(path, c).ok());
  struct stat st {};
  ASSERT_EQ(::stat((dir / "Application Support/TaVi").c_str(), &st), 0);
  // The new directories are made 0700 and the file 0600.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((dir / "Application Support").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Only the settings file remains, so the temporary was renamed rather than left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "Application Support/TaVi"),
                          std::filesystem::directory_iterator()),
            1)
      << "no temporary left";
  EXPECT_EQ(loadConfig(path), c);
}

TEST(SaveConfig, FailureLeavesTheOldFile) {
  TempDir dir;
  std::string path = dir / "TaVi/settings.json";
  Config old = materialiseDefaults();
  ASSERT_TRUE(saveConfig(path, old).ok());
  const std::string before = readFile(path).value();

  // Invalid: the validation word, nothing written.
  Config bad = old;
  bad.Size = 40;
  EXPECT_EQ(saveConfig(path, bad).message(), "size");
  TempDir other;
  // Validation runs before any directory is made, so a rejected save to a new location creates
  // nothing.
  EXPECT_EQ(saveConfig(other / "TaVi/settings.json", bad).message(), "size");
  EXPECT_FALSE(std::filesystem::exists(other / "TaVi"));

  // The rename cannot happen (a directory stands in the file's place, which
  // stops root too): the system's error, and no temporary left.
  TempDir blocked;
  std::string blockedPath = blocked / "TaVi/settings.json";
  // A non-empty directory at the file's path makes the rename fail.
  std::filesystem::create_directories(blockedPath + "/x");
  Config next = old;
  next.Language = "en";
  Status s = saveConfig(blockedPath, next);
  EXPECT_TRUE(s.failed());
  // The message names the temporary file, whose name starts with ".settings.json.tmp-".
  EXPECT_NE(s.message().find(".settings.json.tmp-"), std::string::npos) << s.message();
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(blocked / "TaVi"), std::filesystem::directory_iterator()),
            1);
  // The earlier save, which failed validation, left the first file's bytes in place.
  EXPECT_EQ(readFile(path).value(), before);
  EXPECT_TRUE(saveConfig(path, next).ok());
  EXPECT_EQ(loadConfig(path), next);
}

}  // namespace
}  // namespace tavi
