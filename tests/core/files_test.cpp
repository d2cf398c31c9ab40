/*
 * Tests for the file helpers. replaceFile writes new text through a temporary file and renames it
 * into place, leaving a 0600 file. removeStaleTemporaries clears leftover temporaries. readFile,
 * readFileIfPresent and readableFile refuse some kinds of file and files over a size limit. The
 * file also covers writeFile and the path splitters. Each test works in its own TempDir and checks
 * the results on disk with writeText, mode and names.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/files.h"
#include "support/temp_dir.h"

namespace tavi {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// std::ofstream creates or truncates the file; if the folder is missing, nothing is written and no
// error is reported.
void writeText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// stat follows symbolic links, so for a link this reports the permission bits of the file it
// points to.
unsigned mode(const std::string& path) {
  struct stat st {};
  // A missing file gives 0, which never equals the 0600 that the tests expect.
  if (::stat(path.c_str(), &st) != 0) return 0;
  // Keeps only the permission bits, dropping the file-type bits, so the result compares directly
  // with 0600.
  return st.st_mode & 0777;
}

// directory_iterator lists hidden names too, so dot-prefixed temporaries show up here.
std::vector<std::string> names(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  // Sorting makes the comparisons independent of the order the directory is listed in.
  std::sort(out.begin(), out.end());
  return out;
}

// The two kinds of prefix: the one beside every state file, and the
// receipts' own.
const Temporary kTemporaries[] = {Temporary::beside("target"), Temporary::unique(".broadcast-")};

TEST(ReplaceFile, ReplacesWholeAndPrivateAndLeavesNoTemporary) {
  // Both prefixes must behave the same way; SCOPED_TRACE labels any failure with the prefix that
  // caused it.
  for (const Temporary& temporary : kTemporaries) {
    SCOPED_TRACE(temporary.prefix);
    TempDir dir;
    std::string path = dir / "target";
    ASSERT_TRUE(replaceFile(path, temporary, "first, and longer").ok());
    // The shorter second text would show a leftover tail if the file were overwritten in place
    // instead of replaced whole.
    ASSERT_TRUE(replaceFile(path, temporary, "second").ok());
    EXPECT_EQ(readFile(path).value(), "second");
    EXPECT_EQ(mode(path), 0600u);
    // Only the target is left, so no temporary survived the rename.
    EXPECT_EQ(names(dir.path()), std::vector<std::string>{"target"});
  }
}

TEST(ReplaceFile, StaleTemporariesGoAndNothingElse) {
  TempDir dir;
  fs::create_directories(dir / "real");
  std::string path = dir / "settings.json";
  // The link points into real/ but nothing is ever written there, so it dangles; cleanup must
  // still reach the target's folder.
  fs::create_symlink("real/settings.json", path);
  for (const char* name :
       {".settings.json.tmp-12", "settings.json.tmp", "real/.settings.json.tmp-3", "real/settings.json.tmp",
        ".settings.json.tmp-", ".settings.json.tmp-1x", ".other.json.tmp-5", "real/.settings.json-7"}) {
    writeText(dir / name, "left over");
  }
  // Both folders lose two files each: ".settings.json.tmp-" followed by digits, and the exact name
  // passed as the second argument. An empty or non-numeric suffix, another file's prefix, or a
  // missing ".tmp" keeps the file.
  removeStaleTemporaries(path, "settings.json.tmp");
  EXPECT_EQ(names(dir.path()), (std::vector<std::string>{".other.json.tmp-5", ".settings.json.tmp-",
                                                         ".settings.json.tmp-1x", "real", "settings.json"}));
  EXPECT_EQ(names(dir / "real"), std::vector<std::string>{".settings.json-7"});
}

TEST(ReplaceFile, AFailureKeepsTheOldFileAndRemovesTheTemporary) {
  for (const Temporary& temporary : kTemporaries) {
    SCOPED_TRACE(temporary.prefix);
    TempDir dir;
    // A non-empty directory where the file goes: the rename fails after the
    // temporary was written.
    std::string path = dir / "target";
    fs::create_directories(path + "/inside");
    Status s = replaceFile(path, temporary, "text");
    EXPECT_TRUE(s.failed());
    // The message names the step that failed.
    EXPECT_NE(s.message().find("rename"), std::string::npos) << s.message();
    // Only the directory is left, so the written temporary was removed again.
    EXPECT_EQ(names(dir.path()), std::vector<std::string>{"target"});
    EXPECT_TRUE(fs::is_directory(path + "/inside"));
  }
  // No directory to write in: the system's error naming the temporary.
  TempDir dir;
  Status s = replaceFile(dir / "missing/target", Temporary::beside("target"), "text");
  // A Temporary::beside("target") temporary sits in the target's own folder as ".target.tmp-" plus
  // a suffix, so the error names a path in the missing folder.
  EXPECT_NE(s.message().find("missing/.target.tmp-"), std::string::npos) << s.message();
}

TEST(ReadFile, TellsAMissingFileFromAnUnreadableOne) {
  TempDir dir;
  writeText(dir / "present", "text");
  fs::create_directories(dir / "directory");

  EXPECT_EQ(readFile(dir / "present").value(), "text");
  // The limit is inclusive: four bytes with a limit of 4 are read, and five bytes with a limit of
  // 4 are refused further down.
  EXPECT_EQ(readFile(dir / "present", 4).value(), "text");
  // Unlike readFileIfPresent, readFile treats a missing file as a failure.
  EXPECT_FALSE(readFile(dir / "missing").ok());

  auto present = readFileIfPresent(dir / "present");
  ASSERT_TRUE(present.ok());
  EXPECT_EQ(present.value(), std::optional<std::string>("text"));
  auto missing = readFileIfPresent(dir / "missing");
  ASSERT_TRUE(missing.ok());
  EXPECT_FALSE(missing.value());
  // Only a truly missing path counts as absent; any other failure is reported as an error.
  EXPECT_FALSE(readFileIfPresent(dir / "directory").ok()) << "there, but not readable as a file";
  EXPECT_FALSE(readFileIfPresent(dir / "present/below").ok()) << "a file where a directory should be";
}

TEST(ReadFile, ReadsOnlyRegularFilesWithinTheLimitAndNeverWaits) {
  TempDir dir;
  writeText(dir / "file", "12345");
  fs::create_symlink(dir / "file", dir / "link");
  fs::create_symlink("/dev/zero", dir / "zero-link");
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  fs::create_directories(dir / "directory");
  struct Row {
    std::string path;
    std::size_t limit;
    std::optional<std::string> text;
  };
  const Row rows[] = {
      {dir / "file", 5, "12345"},
      {dir / "file", 4, std::nullopt},
      {dir / "link", 5, "12345"},
      {"/dev/zero", 1 << 20, std::nullopt},
      {dir / "zero-link", 1 << 20, std::nullopt},
      {dir / "pipe", 1 << 20, std::nullopt},  // no writer: opening must not wait for one
      {dir / "directory", 1 << 20, std::nullopt},
  };
  for (const Row& row : rows) {
    auto text = readFile(row.path, row.limit);
    // Turning the result into an optional lets one comparison cover both success and failure.
    EXPECT_EQ(text.ok() ? std::optional<std::string>(text.value()) : std::nullopt, row.text) << row.path;
    EXPECT_EQ(readableFile(row.path, row.limit), row.text.has_value()) << row.path;
  }
  // readFileIfPresent also refuses the pipe rather than treating it as absent.
  EXPECT_FALSE(readFileIfPresent(dir / "pipe").ok());
}

// Replacing through a link must write the file the link resolves to and leave the link itself in
// place.
TEST(ReplaceFile, WritesThroughASymbolicLinkAndKeepsIt) {
  TempDir dir;
  fs::create_directories(dir / "dotfiles");
  fs::create_directories(dir / "config");
  writeText(dir / "dotfiles/real.json", "old");
  struct Row {
    std::string link;
    std::string target;  // what the link holds
  };
  const Row rows[] = {
      {"relative", "../dotfiles/real.json"},
      {"absolute", dir / "dotfiles/real.json"},
      {"chained", "relative"},
      {"dangling", "../dotfiles/later.json"},
  };
  for (const Row& row : rows) {
    std::string link = dir / ("config/" + row.link);
    fs::create_symlink(row.target, link);
    // The temporary is named from the full link path.
    ASSERT_TRUE(replaceFile(link, Temporary::beside(link), "new " + row.link).ok()) << row.link;
    EXPECT_TRUE(fs::is_symlink(link)) << row.link;
    EXPECT_EQ(readFile(link).value(), "new " + row.link) << row.link;
    // Since mode follows the link, this checks the permissions of the resolved file.
    EXPECT_EQ(mode(link), 0600u) << row.link;
  }
  // The temporaries went into dotfiles, beside the resolved file, and all of them were renamed
  // away.
  EXPECT_EQ(names(dir / "dotfiles"), (std::vector<std::string>{"later.json", "real.json"})) << "no temporary left";
  EXPECT_EQ(names(dir / "config"), (std::vector<std::string>{"absolute", "chained", "dangling", "relative"}));
}

TEST(WriteFile, CreatesPrivateFilesAndTruncates) {
  TempDir dir;
  std::string path = dir / "plain";
  ASSERT_TRUE(writeFile(path, "longer text").ok());
  // The shorter second write must truncate; Durability::Synced is the variant that takes a
  // durability argument.
  ASSERT_TRUE(writeFile(path, "short", Durability::Synced).ok());
  EXPECT_EQ(readFile(path).value(), "short");
  EXPECT_EQ(mode(path), 0600u);
  // writeFile does not create missing folders.
  EXPECT_TRUE(writeFile(dir / "missing/plain", "x").failed());
}

TEST(Paths, FileNameAndParent) {
  struct Row {
    const char* path;
    const char* parent;
    const char* name;
  };
  const Row rows[] = {{"/a/b/settings.json", "/a/b", "settings.json"},
                      {"settings.json", ".", "settings.json"},
                      {"/settings.json", "/", "settings.json"},
                      {"a//b/./c/", "a/b", "c"}};
  for (const Row& row : rows) {
    EXPECT_EQ(parentDirectory(row.path), row.parent) << row.path;
    EXPECT_EQ(fileName(row.path), row.name) << row.path;
  }
}

}  // namespace
}  // namespace tavi
