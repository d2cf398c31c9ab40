// The three Carbon functions TaVi binds, recording their arguments.
#include "fake_carbon.h"

using tavi::testing::FakeCarbon;

namespace {
// Only the first entry of the caller's list is read, through these two fields, so a list of length
// zero is never touched.
struct EventTypeSpec {
  std::uint32_t eventClass;
  std::uint32_t eventKind;
};
// Passed by value to RegisterEventHotKey; both fields are copied into the record so a test can
// check the signature and the id on their own.
struct HotKeyID {
  std::uint32_t signature;
  std::uint32_t id;
};
}  // namespace

extern "C" {

// Exported with C linkage so that dlsym can find it by name, and it returns one function-local
// record for the life of the loaded library. Tests reset it by assigning a fresh FakeCarbon.
FakeCarbon* fakeCarbon() {
  static FakeCarbon state;
  return &state;
}

void* GetApplicationEventTarget() { return reinterpret_cast<void*>(tavi::testing::kFakeTarget); }

std::int32_t InstallEventHandler(void* target, std::int32_t (*handler)(void*, void*, void*), unsigned long count,
                                 const EventTypeSpec* list, void* userData, void** outRef) {
  FakeCarbon& f = *fakeCarbon();
  ++f.installCalls;
  f.installTarget = target;
  f.handler = handler;
  f.typeCount = count;
  // With a count of zero both fields stay 0 and the list is not read.
  f.eventClass = count ? list[0].eventClass : 0;
  f.eventKind = count ? list[0].eventKind : 0;
  f.userData = userData;
  if (outRef) *outRef = reinterpret_cast<void*>(0x1234);
  // The record is filled in whatever the answer, so a test that sets a nonzero installStatus can
  // still check what was asked before the failure.
  return f.installStatus;
}

std::int32_t RegisterEventHotKey(std::uint32_t keyCode, std::uint32_t modifiers, HotKeyID id, void* target,
                                 std::uint32_t options, void** outRef) {
  FakeCarbon& f = *fakeCarbon();
  ++f.registerCalls;
  f.keyCode = keyCode;
  f.modifiers = modifiers;
  f.signature = id.signature;
  f.id = id.id;
  f.registerTarget = target;
  f.options = options;
  *outRef = reinterpret_cast<void*>(tavi::testing::kFakeHotkey);
  return 0;
}
}
