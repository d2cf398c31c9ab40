// The autostart entry as the desktop reads it: written for programs at
// awkward paths, read by GLib's own desktop-entry reader and launched, the
// way a GNOME session starts it at login. An entry is either refused when
// it is written or starts exactly that program.
#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "core/autostart.h"
#include "core/files.h"
#include "support/temp_dir.h"

namespace tavi {
namespace {

namespace fs = std::filesystem;

// A program that notes the path it was started as, and its arguments.
void makeProgram(const std::string& path, const std::string& marker) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path) << "#!/bin/sh\nprintf '%s|%s' \"$0\" \"$*\" > '" << marker << "'\n";
  ::chmod(path.c_str(), 0700);
}

std::string waitForText(const std::string& path) {
  for (int i = 0; i < 200; ++i) {
    auto text = readFile(path);
    if (text.ok() && !text.value().empty()) return text.value();
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return "";
}

TEST(AutostartLaunch, EveryWrittenEntryStartsItsProgramAndTheRestAreRefused) {
  struct Row {
    std::string folder;  // the program's folder under the test's own
    bool written;
  };
  const Row rows[] = {
      {"plain", true},
      {"with space", true},
      {"trailing space ", true},
      {"quote\"double", true},
      {"quote'single", true},
      {"back\\slash", true},
      {"dollar$HOME", true},
      {"back`tick`", true},
      {"semi;colon&amp|pipe", true},
      {"hash#and=equals", true},
      {"tilde~star*what?", true},
      {"(paren)<angle>", true},
      {"گربه", true},
      {"\\s not an escape", true},
      {"100%", false},
      {"%f field code", false},
      {"latin1-\xe9", false},
      {"cut-\xe2\x82", false},
  };
  testing::TempDir dir;
  std::string entry = dir / "autostart/app.tavi.TaVi.desktop";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.folder);
    std::string program = dir / (row.folder + "/tavi");
    std::string marker = dir / "started";
    fs::remove(marker);
    fs::remove(entry);
    makeProgram(program, marker);
    Status written = setAutostart(entry, program, true);
    EXPECT_EQ(written.ok(), row.written) << written.message();
    if (!written.ok()) {
      EXPECT_FALSE(fs::exists(entry)) << "a refused entry is not written";
      continue;
    }
    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(entry.c_str());
    ASSERT_NE(info, nullptr) << "GLib rejects the entry:\n" << readFile(entry).value();
    GError* error = nullptr;
    EXPECT_TRUE(g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, &error)) << (error ? error->message : "");
    if (error) g_error_free(error);
    g_object_unref(info);
    EXPECT_EQ(waitForText(marker), program + "|") << "started as another program or with arguments";
  }
}

}  // namespace
}  // namespace tavi
