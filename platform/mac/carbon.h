// The global hot key (F2 alone) through the Carbon event manager, bound by
// name from the framework opened at run time. Where the framework cannot be
// opened (any system but a Mac), there is simply no hot key.
#pragma once

#include <cstdint>
#include <string>

namespace tavi::mac {

// Carbon's four-character codes, first character in the high byte.
constexpr std::uint32_t fourCharCode(const char (&code)[5]) {
  return (std::uint32_t(std::uint8_t(code[0])) << 24) | (std::uint32_t(std::uint8_t(code[1])) << 16) |
         (std::uint32_t(std::uint8_t(code[2])) << 8) | std::uint32_t(std::uint8_t(code[3]));
}

// The hot key's identity, passed to the system by value.
struct HKID {
  std::uint32_t Signature = 0;
  std::uint32_t ID = 0;
};

inline constexpr std::uint32_t kF2KeyCode = 120;
inline constexpr std::uint32_t kHotkeyModifiers = 0;
inline constexpr HKID kHotkeyID{fourCharCode("TaVi"), 1};
inline constexpr std::uint32_t kEventClassKeyboard = fourCharCode("keyb");
inline constexpr std::uint32_t kEventHotKeyPressed = 5;

struct Receiver;

// Opens `carbonPath`, installs a handler that tells `receiver`'s delegate of
// every press, and registers F2. Returns the hot key's reference, or 0 when
// the framework, a function, the handler or the registration is missing.
// The handler stays installed for the life of the process.
std::uintptr_t installCarbonHotkey(const std::string& carbonPath, Receiver* receiver);

}  // namespace tavi::mac
