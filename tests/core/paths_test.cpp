/*
 * Tests for path resolution from an Environment: making the executable absolute, the resources
 * folder and settings file for each Desktop, and the cleanPath and joinPath helpers.
 */
#include <gtest/gtest.h>

#include "core/files.h"
#include "core/paths.h"

namespace tavi {
namespace {

TEST(Paths, ExecutableIsMadeAbsolute) {
  Environment env;
  env.workingDirectory = "/tmp/dir";
  env.executable = "./x";
  // The relative path is joined to the working directory and cleaned, so "./x" loses its dot
  // segment.
  EXPECT_EQ(absoluteExecutable(env), "/tmp/dir/x");
  env.executable = "bin/x";
  EXPECT_EQ(absoluteExecutable(env), "/tmp/dir/bin/x");
  env.executable = "/opt/x";
  EXPECT_EQ(absoluteExecutable(env), "/opt/x");
  env.executable.reset();
  EXPECT_FALSE(absoluteExecutable(env));
  env.executable = "x";
  env.workingDirectory.reset();
  // A relative executable with no working directory cannot be resolved.
  EXPECT_FALSE(absoluteExecutable(env));
}

TEST(Paths, ResourcesAndSettingsPerDesktop) {
  Environment env;
  env.home = "/home/u";
  Paths mac = resolvePaths(Desktop::Mac, "/Applications/X.app/Contents/MacOS/x", env);
  EXPECT_EQ(mac.resourcesDir, "/Applications/X.app/Contents/Resources");
  EXPECT_EQ(mac.settingsPath, "/home/u/Library/Application Support/TaVi/settings.json");
  // The Mac resources folder is Resources beside the executable's folder: /tmp/dir/x gives
  // /tmp/Resources.
  EXPECT_EQ(resolvePaths(Desktop::Mac, "/tmp/dir/x", env).resourcesDir, "/tmp/Resources");

  Paths linux = resolvePaths(Desktop::Linux, "/usr/local/bin/tavi", env);
  // On Linux, bin/tavi maps to share/tavi in the same prefix.
  EXPECT_EQ(linux.resourcesDir, "/usr/local/share/tavi");
  EXPECT_EQ(linux.settingsPath, "/home/u/.config/TaVi/settings.json");
  env.xdgConfigHome = "/xdg";
  EXPECT_EQ(resolvePaths(Desktop::Linux, "/b/tavi", env).settingsPath, "/xdg/TaVi/settings.json");
  env.xdgConfigHome = "relative";  // not absolute: ignored
  EXPECT_EQ(resolvePaths(Desktop::Linux, "/b/tavi", env).settingsPath, "/home/u/.config/TaVi/settings.json");
  env.xdgConfigHome.clear();
  env.home.clear();  // no home: relative to the working directory
  // With both cleared, the settings path stays relative.
  EXPECT_EQ(resolvePaths(Desktop::Linux, "/b/tavi", env).settingsPath, ".config/TaVi/settings.json");
}

TEST(Paths, CleanAndJoin) {
  EXPECT_EQ(cleanPath("/a/b/../c/./d/"), "/a/c/d");
  EXPECT_EQ(cleanPath("/../a"), "/a");
  // Leading ".." segments are kept on relative paths, but at the root they are dropped, as the
  // previous line shows.
  EXPECT_EQ(cleanPath("a/../../b"), "../b");
  EXPECT_EQ(joinPath("/x/MacOS", "../Resources"), "/x/Resources");
  EXPECT_EQ(parentDirectory("/a/b/settings.json"), "/a/b");
  EXPECT_EQ(parentDirectory("settings.json"), ".");
}

}  // namespace
}  // namespace tavi
