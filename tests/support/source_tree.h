// Where tests find the source tree's files (the bundle's resources, the
// fixtures under tests/) wherever they are run from: the folders the build
// compiled in, unless TAVI_RESOURCES_DIR or TAVI_SOURCE_DIR name others.
// A folder that is not there is said so on the error stream, so that a test
// run from elsewhere does not just fail on empty data.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace tavi::testing {

namespace detail {

inline std::string locate(const char* variable, const char* built, const char* relative) {
  const char* set = std::getenv(variable);
  std::filesystem::path dir = set && *set ? set : built && *built ? built : relative;
  std::error_code ec;
  // Absolute, so that links made from it work wherever the test runs.
  std::filesystem::path absolute = std::filesystem::absolute(dir, ec);
  if (!ec) dir = absolute;
  if (!std::filesystem::is_directory(dir, ec)) {
    std::fprintf(stderr, "tests: no folder at %s (set %s to the right one)\n", dir.string().c_str(), variable);
  }
  return dir.string();
}

}  // namespace detail

#ifndef TAVI_TEST_RESOURCES_DIR
#define TAVI_TEST_RESOURCES_DIR ""
#endif
#ifndef TAVI_TEST_SOURCE_DIR
#define TAVI_TEST_SOURCE_DIR ""
#endif

// The source tree's resources/ folder.
inline std::string sourceResources() {
  return detail::locate("TAVI_RESOURCES_DIR", TAVI_TEST_RESOURCES_DIR, "resources");
}

// The root of the source tree.
inline std::string sourceDir() { return detail::locate("TAVI_SOURCE_DIR", TAVI_TEST_SOURCE_DIR, "."); }

}  // namespace tavi::testing
