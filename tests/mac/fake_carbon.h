// What the stand-in for Carbon was asked, for the hot-key tests.
#pragma once

#include <cstdint>

namespace tavi::testing {

struct FakeCarbon {
  // Set by the test before installing: the status InstallEventHandler answers.
  std::int32_t installStatus = 0;
  int installCalls = 0;
  int registerCalls = 0;
  void* installTarget = nullptr;
  std::int32_t (*handler)(void*, void*, void*) = nullptr;
  unsigned long typeCount = 0;
  std::uint32_t eventClass = 0;
  std::uint32_t eventKind = 0;
  void* userData = nullptr;
  std::uint32_t keyCode = 0;
  std::uint32_t modifiers = 0;
  std::uint32_t signature = 0;
  std::uint32_t id = 0;
  void* registerTarget = nullptr;
  std::uint32_t options = 0;
};

inline constexpr std::uintptr_t kFakeTarget = 0x7a7a0;
inline constexpr std::uintptr_t kFakeHotkey = 0xbeef0;

}  // namespace tavi::testing
