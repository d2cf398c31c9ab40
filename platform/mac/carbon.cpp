#include "platform/mac/carbon.h"

#include <dlfcn.h>

#include "platform/mac/classes.h"

namespace tavi::mac {
namespace {

// Carbon's own types, by their layout.
using OSStatus = std::int32_t;
using EventTargetRef = void*;
using EventHandlerCallRef = void*;
using EventRef = void*;
using EventHandlerRef = void*;
using EventHotKeyRef = void*;
using ItemCount = unsigned long;
struct EventTypeSpec {
  std::uint32_t eventClass;
  std::uint32_t eventKind;
};
using EventHandlerProcPtr = OSStatus (*)(EventHandlerCallRef, EventRef, void*);

using GetApplicationEventTargetFn = EventTargetRef (*)();
using InstallEventHandlerFn = OSStatus (*)(EventTargetRef, EventHandlerProcPtr, ItemCount, const EventTypeSpec*, void*,
                                           EventHandlerRef*);
using RegisterEventHotKeyFn = OSStatus (*)(std::uint32_t, std::uint32_t, HKID, EventTargetRef, std::uint32_t,
                                           EventHotKeyRef*);

// Every hot-key press of the application toggles the pet; the event itself
// is not inspected.
OSStatus hotkeyPressed(EventHandlerCallRef, EventRef, void* userData) {
  auto* receiver = static_cast<Receiver*>(userData);
  if (receiver && receiver->delegate) receiver->delegate->hotkey();
  return 0;
}

template <typename F>
F bind(void* library, const char* name) {
  return reinterpret_cast<F>(::dlsym(library, name));
}

}  // namespace

std::uintptr_t installCarbonHotkey(const std::string& carbonPath, Receiver* receiver) {
  void* carbon = ::dlopen(carbonPath.c_str(), RTLD_LAZY | RTLD_GLOBAL);
  if (!carbon) return 0;
  auto target = bind<GetApplicationEventTargetFn>(carbon, "GetApplicationEventTarget");
  auto install = bind<InstallEventHandlerFn>(carbon, "InstallEventHandler");
  auto registerHotkey = bind<RegisterEventHotKeyFn>(carbon, "RegisterEventHotKey");
  if (!target || !install || !registerHotkey) return 0;
  // Carbon keeps the pointer to the list only during the call.
  const EventTypeSpec pressed{kEventClassKeyboard, kEventHotKeyPressed};
  EventHandlerRef handler = nullptr;
  // The receiver travels as the handler's user data, so the handler needs
  // no global to find the core.
  if (install(target(), hotkeyPressed, 1, &pressed, receiver, &handler) != 0) return 0;
  EventHotKeyRef hotkey = nullptr;
  registerHotkey(kF2KeyCode, kHotkeyModifiers, kHotkeyID, target(), 0, &hotkey);
  return reinterpret_cast<std::uintptr_t>(hotkey);
}

}  // namespace tavi::mac
