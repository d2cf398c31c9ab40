// Page messages on the in-memory desktop: each input is one message body
// posted to a freshly started program, followed by one frame, so a crash
// always reproduces from its input alone. The open panel offers a backup
// file that holds the same bytes, and the save panel a place to export to.
#include <cstddef>
#include <cstdint>
#include <string>

#include "check.h"
#include "support/test_app.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavi;
  std::string body(reinterpret_cast<const char*>(data), size);
  testing::TestApp app;
  app.platform.recordCalls = false;
  app.start();
  testing::writeText(app.root / "backup.json", body);
  app.platform.openPanelAnswer = app.root / "backup.json";
  app.platform.savePanelAnswer = app.root / "exported.json";
  app.platform.postString(body);
  app.platform.fireTimer();
  FUZZ_CHECK(validate(app.state.currentConfig).ok());
  return 0;
}
