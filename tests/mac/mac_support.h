// Helpers for the Mac backend's tests: a delegate that writes down what the
// desktop told it, and classes registered on the fly to answer the bridge.
#pragma once

#include <string>
#include <vector>

#include "platform/mac/bridge.h"
#include "platform/platform.h"

namespace tavi::testing {

using mac::Id;
using mac::SEL;

// Each callback appends one string to events, in the order of the calls, and tests compare the
// whole vector. Beyond windowShouldClose and decideNavigation, no callback does anything else.
class RecordingDelegate : public Delegate {
 public:
  void closeBroadcast() override { events.push_back("closeBroadcast"); }
  void tick() override { events.push_back("tick"); }
  void menuAction(MenuAction action) override {
    // Indexed by the action's integer value, so this list is read in the enum's order: 0 gives
    // showSettings and 4 gives quit.
    static const char* names[] = {"showSettings", "toggle", "closeMedia", "support", "quit"};
    events.push_back(std::string("menu ") + names[static_cast<int>(action)]);
  }
  bool windowShouldClose(Ref window) override {
    events.push_back("windowShouldClose " + std::to_string(window));
    // Answers closeAnswer, false unless a test sets it, so by default every close is refused after
    // it is recorded.
    return closeAnswer;
  }
  void reopen() override { events.push_back("reopen"); }
  void scriptMessage(Ref webView, const ScriptMessage& m) override {
    events.push_back("scriptMessage " + std::to_string(webView) + (m.IsMainFrame ? " main" : " sub") +
                     (m.BodyIsString ? " string " + m.Body : " other"));
  }
  NavigationPolicy decideNavigation(Ref webView, const NavigationRequest& r) override {
    events.push_back("navigation " + std::to_string(webView) + " [" + r.Scheme + "] [" + r.Host + "] [" + r.URL + "]");
    // Only the scheme "file" is allowed; any other scheme, an empty one included, is cancelled.
    return r.Scheme == "file" ? NavigationPolicy::Allow : NavigationPolicy::Cancel;
  }
  void mouseDown(int clickCount) override { events.push_back("mouseDown " + std::to_string(clickCount)); }
  void rightMouseDown() override { events.push_back("rightMouseDown"); }
  void hotkey() override { events.push_back("hotkey"); }
  void desktopChanged() override { events.push_back("desktopChanged"); }
  void willTerminate() override { events.push_back("willTerminate"); }

  bool closeAnswer = false;
  std::vector<std::string> events;
};

// Holds the selector name, its implementation and the Objective-C type encoding that
// class_addMethod is given for that method.
struct MethodDef {
  const char* selector;
  mac::IMP imp;
  const char* types;
};

// Registers an NSObject subclass with these methods, once per process.
inline mac::Class defineTestClass(mac::Bridge& b, const char* name, const std::vector<MethodDef>& methods) {
  // If a class of that name already exists, it is returned as it is and the methods given here are
  // ignored. A later call with other methods therefore gets the first set, and
  // objc_allocateClassPair is never asked twice for one name.
  if (mac::Class existing = b.cls(name)) return existing;
  mac::Class cls = objc_allocateClassPair(b.cls("NSObject"), name, 0);
  for (const MethodDef& m : methods) class_addMethod(cls, b.sel(m.selector), m.imp, m.types);
  objc_registerClassPair(cls);
  return cls;
}

// Casts any function to IMP. The runtime calls it through the types string of its MethodDef, so
// that string must describe the real signature.
template <typename F>
mac::IMP asImp(F* function) {
  return reinterpret_cast<mac::IMP>(function);
}

}  // namespace tavi::testing
