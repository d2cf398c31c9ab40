// The object bridge: every platform call of this backend is a message sent
// through here, by class name, selector name and typed arguments.
//
// `send` is the one shim that differs between runtimes: Apple's
// objc_msgSend (objc_msgSend_stret for structures returned in memory on
// x86_64), or on the GNU runtime a method lookup followed by a call with the
// same typed signature. Either way a message to nil yields zero, structures
// included. Main thread only.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>

#include "platform/mac/objc_runtime.h"
#include "platform/platform.h"

namespace tavi::mac {

inline constexpr Id nil = nullptr;

// The argument kinds a message may carry. Anything else (an int, a C++
// bool) is refused at compile time: passed where the method expects
// another width, it would leave garbage in the register's upper bits.
template <typename T>
concept SendArgument =
    std::is_same_v<T, Id> || std::is_same_v<T, SEL> || std::is_same_v<T, BOOL> || std::is_same_v<T, NSInteger> ||
    std::is_same_v<T, NSUInteger> || std::is_same_v<T, double> || std::is_same_v<T, float> ||
    std::is_same_v<T, const char*> || std::is_same_v<T, Point> || std::is_same_v<T, Size> || std::is_same_v<T, Rect>;

template <typename T>
concept SendResult = std::is_void_v<T> || SendArgument<T>;

template <typename R>
R zeroOf() {
  if constexpr (!std::is_void_v<R>) return R{};
}

// True where the ABI returns R through a hidden pointer and Apple's runtime
// wants the _stret entry point for it.
template <typename R>
constexpr bool returnsInMemory() {
#if defined(TAVI_APPLE_RUNTIME) && defined(__x86_64__)
  if constexpr (std::is_class_v<R>) return sizeof(R) > 16;
#endif
  return false;
}

template <SendResult R, SendArgument... A>
R send(Id receiver, SEL selector, A... args) {
  // The GNU runtime's answer for nil does not zero a structure or a
  // floating-point register, so nil never reaches the runtime.
  if (receiver == nil) return zeroOf<R>();
#if defined(TAVI_APPLE_RUNTIME)
  if constexpr (returnsInMemory<R>()) {
#if defined(__x86_64__)
    R result{};
    reinterpret_cast<void (*)(R*, Id, SEL, A...)>(objc_msgSend_stret)(&result, receiver, selector, args...);
    return result;
#endif
  } else {
    return reinterpret_cast<R (*)(Id, SEL, A...)>(objc_msgSend)(receiver, selector, args...);
  }
#else
  IMP imp = objc_msg_lookup(receiver, selector);
  return reinterpret_cast<R (*)(Id, SEL, A...)>(imp)(receiver, selector, args...);
#endif
}

class Bridge {
 public:
  Bridge() = default;
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // The selector for `name`, registered with the runtime on first use only.
  SEL sel(std::string_view name);

  // Sends `name` to `receiver` (an object or a class). The result type is
  // the method's own: an object (the default), BOOL, NSInteger, NSUInteger,
  // double, const char*, Point or Rect; void for none.
  template <SendResult R = Id, SendArgument... A>
  R msg(Id receiver, std::string_view name, A... args) {
    SEL selector = sel(name);
#if defined(TAVI_GNU_RUNTIME)
    // GNUstep lacks some of the methods this backend sends; the runtime
    // would raise for them, so they are asked about first and skipped.
    if (receiver != nil && !responds(receiver, selector)) return zeroOf<R>();
#endif
    return send<R>(receiver, selector, args...);
  }

  // An autoreleased string object; empty text gives an empty string.
  Id ns(const std::string& text);
  // The class named `className` sent `alloc`; nil when there is no such class.
  Id alloc(const char* className);
  // The object's UTF8String as program text; nil gives "".
  std::string str(Id object);
  // The class named `name`, looked up each time; nil when unknown.
  Class cls(const char* name);

  // How many names this bridge has registered with the runtime.
  std::size_t runtimeRegistrations() const { return registrations_; }

 private:
  bool responds(Id receiver, SEL selector);

  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, SEL, NameHash, std::equal_to<>> selectorCache;
  std::size_t registrations_ = 0;
};

inline Ref ref(Id object) { return static_cast<Ref>(reinterpret_cast<std::uintptr_t>(object)); }
inline Id obj(Ref r) { return reinterpret_cast<Id>(static_cast<std::uintptr_t>(r)); }

}  // namespace tavi::mac
