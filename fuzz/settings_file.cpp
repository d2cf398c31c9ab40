// The settings file as start-up reads it. Whatever the bytes, loading gives
// a valid record; that record saves, and the saved file loads to the same
// record and is written again byte for byte the same.
#include <cstddef>
#include <cstdint>
#include <string>

#include "check.h"
#include "core/config_file.h"
#include "core/files.h"
#include "support/temp_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavi;
  static testing::TempDir dir;
  static const std::string file = dir / "settings.json";
  static const std::string again = dir / "TaVi/settings.json";

  std::string bytes(reinterpret_cast<const char*>(data), size);
  FUZZ_CHECK(writeFile(file, bytes).ok());
  Config loaded = loadConfig(file);
  FUZZ_CHECK(validate(loaded).ok());

  FUZZ_CHECK(saveConfig(again, loaded).ok());
  Config reloaded = loadConfig(again);
  FUZZ_CHECK(reloaded == loaded);
  auto text = readFile(again);
  FUZZ_CHECK(text.ok() && text.value() == encodeSettingsFile(reloaded));
  return 0;
}
