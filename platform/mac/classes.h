// The two classes TaVi registers with the object runtime, through which the
// platform's callbacks reach the core: `TaViDelegate` (application, window,
// script-message and navigation delegate, timer and menu target) and
// `TaViCatView` (the pet's image view, which takes the mouse).
//
// The runtime calls the methods with nothing but the receiving object, and
// its classes are process-wide, so the way back from an object to the
// backend that made it is a process-wide table too (`route`). Main thread
// only.
#pragma once

#include <string>

#include "core/status.h"
#include "platform/mac/bridge.h"
#include "platform/platform.h"

namespace tavi::mac {

// Where the methods of a registered object are carried out.
struct Receiver {
  Bridge* bridge = nullptr;
  Delegate* delegate = nullptr;
  // The mouse event the pet view is handling, for the drag and the menu.
  Id currentEvent = nil;
};

void route(Id object, Receiver* receiver);
// Forgets every object routed to `receiver`.
void unroute(Receiver* receiver);
Receiver* routeOf(Id object);

struct RegisteredClasses {
  Class delegateClass = nil;
  Class catViewClass = nil;
};

// A method as it is registered: its selector and the runtime's type
// encoding of its arguments and result. The tables keep registration order;
// the delegate's last method, applicationWillTerminate:, comes after the
// twelve the page and menus rely on.
struct MethodSignature {
  const char* selector;
  const char* types;
};
extern const MethodSignature kDelegateMethods[13];
extern const MethodSignature kCatViewMethods[2];
extern const char* const kDelegateProtocols[4];

// Registers both classes, or finds them when this process already has.
// Fails with the runtime step that refused, e.g. when another class of the
// same name exists.
Result<RegisteredClasses> registerClasses(Bridge& b);

// Calls a navigation decision block once with `policy` (1 allow, 0 cancel),
// through the invoke function of the block layout.
void invokePolicy(Id handler, NSInteger policy);

}  // namespace tavi::mac
