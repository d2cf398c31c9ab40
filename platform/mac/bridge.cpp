/*
 * Out-of-line members of the bridge: selectors are looked up through a per-bridge cache that
 * registers each name with the runtime once, and classes, allocation and string conversion work by
 * name.
 */
#include "platform/mac/bridge.h"

namespace tavi::mac {

SEL Bridge::sel(std::string_view name) {
  // The transparent hash lets a string_view be looked up without building a std::string; only a
  // miss pays for the copy that becomes the key, and the count grows once per new name.
  if (auto it = selectorCache.find(name); it != selectorCache.end()) return it->second;
  std::string key(name);
  SEL selector = sel_registerName(key.c_str());
  ++registrations_;
  selectorCache.emplace(std::move(key), selector);
  return selector;
}

bool Bridge::responds(Id receiver, SEL selector) {
  return send<BOOL>(receiver, sel("respondsToSelector:"), selector) != NO;
}

Id Bridge::ns(const std::string& text) { return msg(cls("NSString"), "stringWithUTF8String:", text.c_str()); }

Id Bridge::alloc(const char* className) { return msg(cls(className), "alloc"); }

std::string Bridge::str(Id object) {
  if (object == nil) return {};
  const char* text = msg<const char*>(object, "UTF8String");
  return text ? std::string(text) : std::string();
}

Class Bridge::cls(const char* name) { return objc_getClass(name); }

}  // namespace tavi::mac
