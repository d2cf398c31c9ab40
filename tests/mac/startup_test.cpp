// The parts of start-up that need no display: opening the frameworks, and
// binding the Carbon hot key (against a stand-in library).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/random.h"
#include "fake_carbon.h"
#include "mac_support.h"
#include "platform/mac/carbon.h"
#include "platform/mac/classes.h"
#include "platform/mac/mac_platform.h"
#include "shell/startup.h"
#include "support/temp_dir.h"

namespace tavi::testing {
namespace {

using namespace tavi::mac;

FakeCarbon& fake() {
  // Opening the same path again gives back the handle already loaded, so the record reached here
  // is the one the bound Carbon functions write to.
  void* library = ::dlopen(TAVI_FAKE_CARBON, RTLD_LAZY | RTLD_GLOBAL);
  auto state = reinterpret_cast<FakeCarbon* (*)()>(::dlsym(library, "fakeCarbon"));
  return *state();
}

TEST(MacHotkey, BindsCarbonByNameAndRegistersF2Alone) {
  // Starts from a fresh record, so that counts and answers left by an earlier test cannot leak in.
  fake() = FakeCarbon{};
  RecordingDelegate core;
  Receiver receiver;
  receiver.delegate = &core;
  // Given the library's path, it answers the reference that RegisterEventHotKey wrote out, and in
  // this test that is kFakeHotkey.
  std::uintptr_t hotkey = installCarbonHotkey(TAVI_FAKE_CARBON, &receiver);
  EXPECT_EQ(hotkey, kFakeHotkey);

  const FakeCarbon& f = fake();
  EXPECT_EQ(f.installCalls, 1);
  EXPECT_EQ(f.installTarget, reinterpret_cast<void*>(kFakeTarget));
  EXPECT_EQ(f.typeCount, 1u);
  EXPECT_EQ(f.eventClass, 0x6b657962u);  // 'keyb'
  EXPECT_EQ(f.eventKind, 5u);
  EXPECT_EQ(f.registerCalls, 1);
  EXPECT_EQ(f.keyCode, 120u);
  EXPECT_EQ(f.modifiers, 0u);
  EXPECT_EQ(f.signature, 0x54615669u);  // 'TaVi'
  EXPECT_EQ(f.id, 1u);
  EXPECT_EQ(f.registerTarget, reinterpret_cast<void*>(kFakeTarget));
  EXPECT_EQ(f.options, 0u);

  // Every press toggles, whatever the event, and is reported handled.
  ASSERT_NE(f.handler, nullptr);
  // The handler is called with the userData recorded at install time, which carries the receiver.
  // A null event and a non-null one each reach the delegate once and return 0.
  EXPECT_EQ(f.handler(nullptr, nullptr, f.userData), 0);
  EXPECT_EQ(f.handler(nullptr, reinterpret_cast<void*>(0x42), f.userData), 0);
  EXPECT_EQ(core.events, (std::vector<std::string>{"hotkey", "hotkey"}));
}

TEST(MacHotkey, NoHotkeyWhenCarbonIsMissingOrRefuses) {
  Receiver receiver;
  // The real framework path does not load here, so no hot key is made and the answer is 0.
  EXPECT_EQ(installCarbonHotkey("/System/Library/Frameworks/Carbon.framework/Carbon", &receiver), 0u);

  fake() = FakeCarbon{};
  // A nonzero install status makes installCarbonHotkey give up before registering, so
  // RegisterEventHotKey is never called.
  fake().installStatus = -9876;
  EXPECT_EQ(installCarbonHotkey(TAVI_FAKE_CARBON, &receiver), 0u);
  EXPECT_EQ(fake().registerCalls, 0);

  // The platform asks the framework it was given.
  MacOptions options = defaultMacOptions();
  options.carbon = "/nonexistent/Carbon.framework/Carbon";
  MacPlatform platform(options);
  EXPECT_EQ(platform.installHotkey(), 0u);
}

std::string loaderError(const std::string& path) {
  // Both opens are expected to fail. dlerror's text is taken at once, because the next dlerror
  // call would clear it.
  EXPECT_EQ(::dlopen(path.c_str(), RTLD_LAZY | RTLD_GLOBAL), nullptr);
  const char* error = ::dlerror();
  return error ? error : "";
}

Id sharedApplication() {
  // Reads the NSApp global without calling sharedApplication, which would create an application.
  // The result is nil when the symbol is absent or nothing has set it.
  void* symbol = ::dlsym(RTLD_DEFAULT, "NSApp");
  return symbol ? *static_cast<Id*>(symbol) : nil;
}

TEST(MacStartUp, AFrameworkThatCannotBeOpenedEndsStartUpWithTheLoadersLine) {
  const std::string missing = "/nonexistent/Cocoa.framework/Cocoa";
  // Start-up must print exactly the loader's message followed by one newline.
  const std::string expected = loaderError(missing) + "\n";
  ASSERT_NE(expected, "\n");
  const MacOptions real = defaultMacOptions();
  // Either framework may be the one missing; the first failure ends it.
  for (const std::vector<std::string>& frameworks : {std::vector<std::string>{missing, real.frameworks.front()},
                                                     std::vector<std::string>{real.frameworks.front(), missing}}) {
    TempDir home;
    MacOptions options = real;
    options.frameworks = frameworks;
    MacPlatform platform(options);
    Random random(1);
    Environment env;
    env.executable = std::string(TAVI_GNUSTEP_BUNDLE) + "/Contents/MacOS/tavi";
    env.workingDirectory = home.path();
    env.home = home.path();

    ::testing::internal::CaptureStderr();
    // Whichever framework fails, runTaVi ends with status 0, without creating the application, the
    // delegate object or NSApp.
    int status = runTaVi(platform, random, env, Desktop::Mac, BuildSettings{});
    std::string err = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(status, 0);
    EXPECT_EQ(err, expected);
    EXPECT_EQ(platform.application(), nil);
    EXPECT_EQ(platform.delegateObject(), nil);
    EXPECT_EQ(sharedApplication(), nil);
    // The home directory stays empty, so nothing is written before the frameworks are open.
    EXPECT_TRUE(std::filesystem::is_empty(home.path()));
  }
}

TEST(MacStartUp, TheDefaultFrameworksOpenAndTheTimersModeIsFound) {
  MacPlatform platform;
  EXPECT_EQ(platform.open(), std::nullopt);
  // A second open also succeeds, and neither call creates NSApp.
  EXPECT_EQ(platform.open(), std::nullopt);
  EXPECT_EQ(sharedApplication(), nil);
  // GNUstep fires timers in its default mode only, not in the common modes.
  EXPECT_EQ(platform.bridge().str(platform.runLoopMode()), "NSDefaultRunLoopMode");
}

}  // namespace
}  // namespace tavi::testing
