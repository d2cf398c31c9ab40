// Where tests find the bundle's resources wherever they are run from: as the
// program does, in share/tavi beside the folder of the test program (the
// build's copy), unless TAVI_RESOURCES_DIR names another folder (CTest sets
// it to the source tree's resources/). A folder that is not there is said so
// on the error stream, so that a test run from elsewhere does not just fail
// on empty data.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#if defined(__APPLE__)
#include <mach-o/dyld.h>
#endif

namespace tavi::testing {

// The folder of the running test program; empty when it cannot be told.
inline std::filesystem::path ownFolder() {
#if defined(__APPLE__)
  std::uint32_t size = 0;
  _NSGetExecutablePath(nullptr, &size);
  std::string buffer(size, '\0');
  if (_NSGetExecutablePath(buffer.data(), &size) != 0) return {};
  return std::filesystem::path(buffer.c_str()).parent_path();
#else
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : exe.parent_path();
#endif
}

// The folder `variable` names, else `fallback`; absolute, so that links made
// from it work wherever the test runs.
inline std::string locateFolder(const char* variable, const std::filesystem::path& fallback) {
  const char* set = std::getenv(variable);
  std::filesystem::path dir = set && *set ? std::filesystem::path(set) : fallback;
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(dir, ec);
  if (!ec) dir = absolute;
  if (!std::filesystem::is_directory(dir, ec)) {
    std::fprintf(stderr, "tests: no folder at %s; set %s to the right one\n", dir.string().c_str(), variable);
  }
  return dir.string();
}

// The bundle's resources.
inline std::string sourceResources() {
  std::filesystem::path own = ownFolder();
  return locateFolder("TAVI_RESOURCES_DIR",
                      own.empty() ? std::filesystem::path("resources") : own.parent_path() / "share/tavi");
}

}  // namespace tavi::testing
