#include "platform/mac/classes.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace tavi::mac {
namespace {

std::vector<std::pair<Id, Receiver*>>& routes() {
  static std::vector<std::pair<Id, Receiver*>> table;
  return table;
}

// The receiver of `self` when it has a delegate to tell.
Receiver* told(Id self) {
  Receiver* r = routeOf(self);
  return r && r->delegate && r->bridge ? r : nullptr;
}

// Runs one method's work. GNUstep's timers and event dispatch catch an
// exception, log it (or not) and carry on, which would leave the core
// half-way through a handler (a pet that stays picked up, a pool never
// drained); there a fault ends the program instead.
template <typename F>
auto guarded(const char* selector, F&& work) {
#if defined(TAVI_GNU_RUNTIME)
  try {
    return work();
  } catch (...) {
    std::fprintf(stderr, "TaVi: uncaught exception in %s\n", selector);
    std::abort();
  }
#else
  (void)selector;
  return work();
#endif
}

void tell(Id self, const char* selector, void (*what)(Delegate&)) {
  guarded(selector, [&] {
    if (Receiver* r = told(self)) what(*r->delegate);
  });
}

void closeBroadcastImp(Id self, SEL, Id) {
  tell(self, "closeBroadcast:", [](Delegate& d) { d.closeBroadcast(); });
}
void tickImp(Id self, SEL, Id) {
  tell(self, "tick:", [](Delegate& d) { d.tick(); });
}
void showSettingsImp(Id self, SEL, Id) {
  tell(self, "showSettings:", [](Delegate& d) { d.menuAction(MenuAction::ShowSettings); });
}
void toggleImp(Id self, SEL, Id) {
  tell(self, "toggle:", [](Delegate& d) { d.menuAction(MenuAction::Toggle); });
}
void quitImp(Id self, SEL, Id) {
  tell(self, "quit:", [](Delegate& d) { d.menuAction(MenuAction::Quit); });
}
void closeMediaImp(Id self, SEL, Id) {
  tell(self, "closeMedia:", [](Delegate& d) { d.menuAction(MenuAction::CloseMedia); });
}
void supportImp(Id self, SEL, Id) {
  tell(self, "support:", [](Delegate& d) { d.menuAction(MenuAction::Support); });
}

BOOL windowShouldCloseImp(Id self, SEL, Id window) {
  return guarded("windowShouldClose:", [&] {
    Receiver* r = told(self);
    if (!r) return YES;
    return r->delegate->windowShouldClose(ref(window)) ? YES : NO;
  });
}

BOOL shouldTerminateAfterLastWindowClosedImp(Id, SEL, Id) { return NO; }

// The application sends this however it was told to quit, and AppKit ends
// the process right after it without returning from `run`.
void willTerminateImp(Id self, SEL, Id) {
  tell(self, "applicationWillTerminate:", [](Delegate& d) { d.willTerminate(); });
}

BOOL shouldHandleReopenImp(Id self, SEL, Id, BOOL) {
  tell(self, "applicationShouldHandleReopen:hasVisibleWindows:", [](Delegate& d) { d.reopen(); });
  return YES;
}

void scriptMessageImp(Id self, SEL, Id, Id message) {
  guarded("userContentController:didReceiveScriptMessage:", [&] {
    Receiver* r = told(self);
    if (!r) return;
    Bridge& b = *r->bridge;
    ScriptMessage m;
    m.IsMainFrame = b.msg<BOOL>(b.msg(message, "frameInfo"), "isMainFrame") != NO;
    Id body = b.msg(message, "body");
    m.BodyIsString = body != nil && b.msg<BOOL>(body, "isKindOfClass:", b.cls("NSString")) != NO;
    if (m.BodyIsString) m.Body = b.str(body);
    r->delegate->scriptMessage(ref(b.msg(message, "webView")), m);
  });
}

void decidePolicyImp(Id self, SEL, Id webView, Id action, Id handler) {
  guarded("webView:decidePolicyForNavigationAction:decisionHandler:", [&] {
    NavigationPolicy policy = NavigationPolicy::Cancel;
    if (Receiver* r = told(self)) {
      Bridge& b = *r->bridge;
      Id url = b.msg(b.msg(action, "request"), "URL");
      NavigationRequest request{b.str(b.msg(url, "scheme")), b.str(b.msg(url, "host")),
                                b.str(b.msg(url, "absoluteString"))};
      policy = r->delegate->decideNavigation(ref(webView), request);
    }
    // The web view waits for an answer to every navigation, so one is
    // given even when no core is listening.
    invokePolicy(handler, static_cast<NSInteger>(policy));
  });
}

void mouseDownImp(Id self, SEL, Id event) {
  guarded("mouseDown:", [&] {
    Receiver* r = told(self);
    if (!r) return;
    Id outer = std::exchange(r->currentEvent, event);
    auto clicks = r->bridge->msg<NSInteger>(event, "clickCount");
    r->delegate->mouseDown(static_cast<int>(clicks));
    r->currentEvent = outer;
  });
}

void rightMouseDownImp(Id self, SEL, Id event) {
  guarded("rightMouseDown:", [&] {
    Receiver* r = told(self);
    if (!r) return;
    Id outer = std::exchange(r->currentEvent, event);
    r->delegate->rightMouseDown();
    r->currentEvent = outer;
  });
}

#if defined(TAVI_GNU_RUNTIME)
// GNUstep hands the first click on a window that is not key (a borderless
// panel never is) to the window instead of the view, unless the view asks.
BOOL acceptsFirstMouseImp(Id, SEL, Id) { return YES; }
#endif

template <typename F>
IMP imp(F* function) {
  return reinterpret_cast<IMP>(function);
}

const IMP kDelegateImps[13] = {
    imp(closeBroadcastImp),
    imp(tickImp),
    imp(showSettingsImp),
    imp(toggleImp),
    imp(quitImp),
    imp(closeMediaImp),
    imp(supportImp),
    imp(windowShouldCloseImp),
    imp(shouldTerminateAfterLastWindowClosedImp),
    imp(shouldHandleReopenImp),
    imp(scriptMessageImp),
    imp(decidePolicyImp),
    imp(willTerminateImp),
};
const IMP kCatViewImps[2] = {imp(mouseDownImp), imp(rightMouseDownImp)};

// The block layout: the isa pointer, two 32-bit words (flags, reserved),
// then the function that runs the block, which takes the block first.
struct BlockLayout {
  void* isa;
  std::int32_t flags;
  std::int32_t reserved;
  IMP invoke;
};

template <std::size_t N>
Result<Class> defineClass(Bridge& b, const char* name, const char* superName, const MethodSignature (&methods)[N],
                          const IMP (&imps)[N], const char* const* protocols, std::size_t protocolCount) {
  if (Class existing = b.cls(name)) {
    // Made by an earlier start in this process (tests start several
    // backends): the same functions are in place, so it serves again.
    Method first = class_getInstanceMethod(existing, b.sel(methods[0].selector));
    if (first && method_getImplementation(first) == imps[0]) return existing;
    return Status::failure(std::string("class ") + name + " already exists");
  }
  Class superclass = b.cls(superName);
  if (!superclass) return Status::failure(std::string("no superclass ") + superName + " for " + name);
  Class cls = objc_allocateClassPair(superclass, name, 0);
  if (!cls) return Status::failure(std::string("objc_allocateClassPair refused ") + name);
  for (std::size_t i = 0; i < protocolCount; ++i) {
    // A protocol the runtime does not know (no WebKit on GNUstep) only
    // documents intent; the methods are what the platform calls.
    if (Protocol p = objc_getProtocol(protocols[i])) class_addProtocol(cls, p);
  }
  for (std::size_t i = 0; i < N; ++i) {
    if (!class_addMethod(cls, b.sel(methods[i].selector), imps[i], methods[i].types)) {
      return Status::failure(std::string("class_addMethod refused ") + name + " " + methods[i].selector);
    }
  }
  objc_registerClassPair(cls);
  return cls;
}

}  // namespace

const MethodSignature kDelegateMethods[13] = {
    {"closeBroadcast:", "v@:@"},
    {"tick:", "v@:@"},
    {"showSettings:", "v@:@"},
    {"toggle:", "v@:@"},
    {"quit:", "v@:@"},
    {"closeMedia:", "v@:@"},
    {"support:", "v@:@"},
    {"windowShouldClose:", TAVI_OBJC_BOOL "@:@"},
    {"applicationShouldTerminateAfterLastWindowClosed:", TAVI_OBJC_BOOL "@:@"},
    {"applicationShouldHandleReopen:hasVisibleWindows:", TAVI_OBJC_BOOL "@:@" TAVI_OBJC_BOOL},
    {"userContentController:didReceiveScriptMessage:", "v@:@@"},
    {"webView:decidePolicyForNavigationAction:decisionHandler:", "v@:@@@?"},
    {"applicationWillTerminate:", "v@:@"},
};

const MethodSignature kCatViewMethods[2] = {
    {"mouseDown:", "v@:@"},
    {"rightMouseDown:", "v@:@"},
};

const char* const kDelegateProtocols[4] = {"NSApplicationDelegate", "NSWindowDelegate", "WKScriptMessageHandler",
                                           "WKNavigationDelegate"};

void route(Id object, Receiver* receiver) {
  if (!object) return;
  for (auto& [o, r] : routes()) {
    if (o == object) {
      r = receiver;
      return;
    }
  }
  routes().emplace_back(object, receiver);
}

void unroute(Receiver* receiver) {
  std::erase_if(routes(), [receiver](const auto& entry) { return entry.second == receiver; });
}

Receiver* routeOf(Id object) {
  for (const auto& [o, r] : routes()) {
    if (o == object) return r;
  }
  return nullptr;
}

Result<RegisteredClasses> registerClasses(Bridge& b) {
  auto delegateClass =
      defineClass(b, "TaViDelegate", "NSObject", kDelegateMethods, kDelegateImps, kDelegateProtocols, 4);
  if (!delegateClass.ok()) return delegateClass.status();
  auto catViewClass = defineClass(b, "TaViCatView", "NSImageView", kCatViewMethods, kCatViewImps, nullptr, 0);
  if (!catViewClass.ok()) return catViewClass.status();
#if defined(TAVI_GNU_RUNTIME)
  class_addMethod(catViewClass.value(), b.sel("acceptsFirstMouse:"), imp(acceptsFirstMouseImp), TAVI_OBJC_BOOL "@:@");
#endif
  return RegisteredClasses{delegateClass.value(), catViewClass.value()};
}

void invokePolicy(Id handler, NSInteger policy) {
  if (!handler) return;
  auto* block = reinterpret_cast<BlockLayout*>(handler);
  reinterpret_cast<void (*)(void*, NSInteger)>(block->invoke)(block, policy);
}

}  // namespace tavi::mac
