// The two registered classes against the real GNU runtime: what is
// registered, and that the runtime's dispatch reaches the core's delegate.
#include "platform/mac/classes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "mac_support.h"

namespace tavi::testing {
namespace {

using namespace tavi::mac;

// A navigation decision block as a web view would pass one.
struct TestBlock {
  // isa, flags and reserved come before invoke, so the function pointer sits where a caller of a
  // block reads it.
  void* isa = nullptr;
  std::int32_t flags = 0;
  std::int32_t reserved = 0;
  // A block's function takes the block as an untyped pointer, as the
  // runtime calls it.
  void (*invoke)(void*, NSInteger) = nullptr;
  // calls lies after the fields a block caller reads, so it does not shift them. Each entry
  // records which block was invoked and with which policy.
  std::vector<std::pair<TestBlock*, NSInteger>> calls;
};

// Stands in for the block's function: the caller passes the block itself as self, so casting it
// back finds calls.
void recordDecision(void* self, NSInteger policy) {
  auto* block = static_cast<TestBlock*>(self);
  block->calls.emplace_back(block, policy);
}

// Sets invoke and hands the struct over as an object pointer, the form a decision handler arrives
// in. The block must outlive every use of the returned Id.
Id handlerOf(TestBlock& block) {
  block.invoke = recordDecision;
  return reinterpret_cast<Id>(&block);
}

// Stand-ins for the platform's event, script message and navigation action.
NSInteger probeClicks = 0;
// Each global is read by the matching implementation below, so a test sets them before a send and
// the probe answers with them.
BOOL probeMainFrame = NO;
Id probeBody = nil;
Id probeWebView = nil;
Id probeRequest = nil;
NSInteger clickCountImp(Id, SEL) { return probeClicks; }
// frameInfo returns the probe itself, so an isMainFrame send to the frame info lands on the same
// probe.
Id selfImp(Id self, SEL) { return self; }
BOOL isMainFrameImp(Id, SEL) { return probeMainFrame; }
Id bodyImp(Id, SEL) { return probeBody; }
Id webViewImp(Id, SEL) { return probeWebView; }
Id requestImp(Id, SEL) { return probeRequest; }

// One class answers every accessor read from an event, a script message and a navigation action,
// so the same object can stand for each of them.
Id newProbe(Bridge& b) {
  Class cls = defineTestClass(b, "TaViCallbackProbe",
                              {
                                  {"clickCount", asImp(clickCountImp), "q@:"},
                                  {"frameInfo", asImp(selfImp), "@@:"},
                                  {"isMainFrame", asImp(isMainFrameImp), TAVI_OBJC_BOOL "@:"},
                                  {"body", asImp(bodyImp), "@@:"},
                                  {"webView", asImp(webViewImp), "@@:"},
                                  {"request", asImp(requestImp), "@@:"},
                              });
  // new is alloc plus init in one send; TearDown releases the result.
  return b.msg(cls, "new");
}

// class_getName gives a C string; wrapping it makes EXPECT_EQ compare by content.
std::string nameOf(Id cls) { return class_getName(cls); }

struct Fixture : ::testing::Test {
  // The classes are registered before an instance of the delegate class is made. The receiver gets
  // its bridge and core before route links the delegate object to it, so any dispatch through it
  // finds both.
  void SetUp() override {
    pool = b.msg(b.alloc("NSAutoreleasePool"), "init");
    auto registered = registerClasses(b);
    ASSERT_TRUE(registered.ok()) << registered.status().message();
    classes = registered.value();
    receiver.bridge = &b;
    receiver.delegate = &core;
    delegate = b.msg(classes.delegateClass, "new");
    route(delegate, &receiver);
    probe = newProbe(b);
  }
  // unroute comes first, detaching the receiver before the objects routed to it are released; the
  // pool is drained last.
  void TearDown() override {
    unroute(&receiver);
    b.msg<void>(probe, "release");
    b.msg<void>(delegate, "release");
    b.msg<void>(pool, "drain");
  }

  Bridge b;
  Id pool = nil;
  RegisteredClasses classes;
  // Logs each callback as a string in events and answers windowShouldClose: with closeAnswer, as
  // the checks below rely on.
  RecordingDelegate core;
  Receiver receiver;
  Id delegate = nil;
  Id probe = nil;
};

using MacClasses = Fixture;

TEST_F(MacClasses, RegisterWithTheirSuperclassesMethodsAndEncodings) {
  EXPECT_EQ(nameOf(classes.delegateClass), "TaViDelegate");
  EXPECT_EQ(class_getSuperclass(classes.delegateClass), b.cls("NSObject"));
  EXPECT_EQ(nameOf(classes.catViewClass), "TaViCatView");
  EXPECT_EQ(class_getSuperclass(classes.catViewClass), b.cls("NSImageView"));

  const std::vector<std::pair<std::string, std::string>> delegateMethods = {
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
  std::vector<std::pair<std::string, std::string>> catViewMethods = {{"mouseDown:", "v@:@"},
                                                                     {"rightMouseDown:", "v@:@"}};
#if defined(TAVI_GNU_RUNTIME)
  // The GNU runtime build expects one more cat view method.
  catViewMethods.emplace_back("acceptsFirstMouse:", TAVI_OBJC_BOOL "@:@");
#endif

  for (const auto& [cls, expected] :
       {std::pair{classes.delegateClass, delegateMethods}, std::pair{classes.catViewClass, catViewMethods}}) {
    // The registration order, as the table keeps it.
    const MethodSignature* table = cls == classes.delegateClass ? kDelegateMethods : kCatViewMethods;
    // Only the first two table entries are compared per class; the whole delegate table is
    // compared after the loop.
    for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(table[i].selector, expected[i].first);
    unsigned int count = 0;
    // class_copyMethodList returns only the methods the class itself adds, not inherited ones, in
    // a malloc'd array the caller frees. Only the count is used.
    Method* own = class_copyMethodList(cls, &count);
    std::free(own);
    // A count equal to the list size means no method was added beyond those listed.
    EXPECT_EQ(count, expected.size()) << nameOf(cls);
    for (const auto& [selector, types] : expected) {
      Method m = class_getInstanceMethod(cls, b.sel(selector));
      ASSERT_NE(m, nullptr) << selector;
      EXPECT_EQ(std::string(method_getTypeEncoding(m)), types) << selector;
    }
  }
  // 13 is the size of delegateMethods, so this compares the whole delegate registration order.
  for (std::size_t i = 0; i < 13; ++i) EXPECT_EQ(kDelegateMethods[i].selector, delegateMethods[i].first);

  // Protocols the runtime knows are adopted; GNUstep knows none of WebKit's.
  for (const char* name : kDelegateProtocols) {
    // objc_getProtocol gives null for a protocol the runtime does not know, so such names are
    // skipped instead of failing.
    if (Protocol p = objc_getProtocol(name)) {
      EXPECT_TRUE(class_conformsToProtocol(classes.delegateClass, p)) << name;
    }
  }

  // A second start in the same process finds the same classes.
  auto again = registerClasses(b);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again.value().delegateClass, classes.delegateClass);
  EXPECT_EQ(again.value().catViewClass, classes.catViewClass);
}

TEST_F(MacClasses, TheRuntimeDispatchesEachDelegateMethodToTheCore) {
  const std::vector<std::pair<const char*, std::string>> actions = {
      {"closeBroadcast:", "closeBroadcast"},
      {"tick:", "tick"},
      {"showSettings:", "menu showSettings"},
      {"toggle:", "menu toggle"},
      {"quit:", "menu quit"},
      {"closeMedia:", "menu closeMedia"},
      {"support:", "menu support"},
      {"applicationWillTerminate:", "willTerminate"},
  };
  for (const auto& [selector, event] : actions) {
    core.events.clear();
    // Sent with the probe as sender; exactly one event must reach the core per send.
    b.msg<void>(delegate, selector, probe);
    EXPECT_EQ(core.events, std::vector<std::string>{event}) << selector;
  }

  for (bool answer : {false, true}) {
    core.events.clear();
    core.closeAnswer = answer;
    EXPECT_EQ(b.msg<BOOL>(delegate, "windowShouldClose:", probe), answer ? YES : NO);
    // The event names the asking window by ref of the probe, the same value computed here.
    EXPECT_EQ(core.events, std::vector<std::string>{"windowShouldClose " + std::to_string(ref(probe))});
  }

  core.events.clear();
  // Answered NO without the core being asked at all.
  EXPECT_EQ(b.msg<BOOL>(delegate, "applicationShouldTerminateAfterLastWindowClosed:", probe), NO);
  EXPECT_TRUE(core.events.empty());
  for (BOOL visible : {YES, NO}) {
    core.events.clear();
    // Reopen answers YES whatever hasVisibleWindows says, and tells the core each time.
    EXPECT_EQ(b.msg<BOOL>(delegate, "applicationShouldHandleReopen:hasVisibleWindows:", probe, visible), YES);
    EXPECT_EQ(core.events, std::vector<std::string>{"reopen"});
  }
}

TEST_F(MacClasses, AnObjectNoBackendClaimsTellsNobody) {
  // This delegate instance is never passed to route, so it has no receiver. Its actions do
  // nothing, and windowShouldClose: falls back to YES.
  Id stray = b.msg(classes.delegateClass, "new");
  b.msg<void>(stray, "tick:", nil);
  b.msg<void>(stray, "toggle:", nil);
  EXPECT_EQ(b.msg<BOOL>(stray, "windowShouldClose:", probe), YES);
  EXPECT_TRUE(core.events.empty());
  b.msg<void>(stray, "release");
}

// Remembers the event the backend holds while the core handles a press.
struct PressRecorder : RecordingDelegate {
  // Captures currentEvent inside the callback, since afterwards the receiver must have cleared it
  // again.
  void mouseDown(int clickCount) override {
    RecordingDelegate::mouseDown(clickCount);
    during = receiver->currentEvent;
  }
  void rightMouseDown() override {
    RecordingDelegate::rightMouseDown();
    during = receiver->currentEvent;
  }
  Receiver* receiver = nullptr;
  Id during = nil;
};

TEST_F(MacClasses, ThePetViewHandsPressesAndTheirEventToTheCore) {
  PressRecorder presses;
  presses.receiver = &receiver;
  receiver.delegate = &presses;
  // Never initialised: an image view wants a display for that, and the
  // methods under test touch nothing of the view's own.
  Id view = b.alloc("TaViCatView");
  ASSERT_NE(view, nil);
  // Routed to the same receiver, which now points at presses, so the view's presses reach the
  // recorder.
  route(view, &receiver);
  for (NSInteger clicks : {1, 2}) {
    probeClicks = clicks;
    b.msg<void>(view, "mouseDown:", probe);
    // The click count is read from the event, where the probe answers with probeClicks, so 1 and 2
    // show the count is passed through rather than assumed.
    EXPECT_EQ(presses.events.back(), "mouseDown " + std::to_string(clicks));
    EXPECT_EQ(presses.during, probe);
    // currentEvent holds the event only during the callback and is nil again after the send.
    EXPECT_EQ(receiver.currentEvent, nil);
  }
  b.msg<void>(view, "rightMouseDown:", probe);
  EXPECT_EQ(presses.events.back(), "rightMouseDown");
  EXPECT_EQ(presses.during, probe);
  EXPECT_EQ(presses.events.size(), 3u);
  b.msg<void>(view, "release");
}

TEST_F(MacClasses, ScriptMessagesArriveWithFrameAndBodyKind) {
  probeWebView = probe;
  // An NSNumber body is not a string, so it is reported as other, like a nil body.
  Id number = b.msg(b.cls("NSNumber"), "numberWithInteger:", NSInteger{7});
  const std::string w = std::to_string(ref(probe));
  struct Row {
    BOOL mainFrame;
    Id body;
    std::string event;
  };
  const std::vector<Row> rows = {
      {YES, b.ns("{\"command\":\"ready\"}"), "scriptMessage " + w + " main string {\"command\":\"ready\"}"},
      {NO, b.ns("{}"), "scriptMessage " + w + " sub string {}"},
      {YES, b.ns(""), "scriptMessage " + w + " main string "},
      {YES, number, "scriptMessage " + w + " main other"},
      {YES, nil, "scriptMessage " + w + " main other"},
  };
  for (const Row& row : rows) {
    core.events.clear();
    probeMainFrame = row.mainFrame;
    probeBody = row.body;
    // The controller is nil and the message is the probe. Because the probe's frameInfo is itself,
    // isMainFrame, body and webView all come from the probe globals.
    b.msg<void>(delegate, "userContentController:didReceiveScriptMessage:", nil, probe);
    EXPECT_EQ(core.events, std::vector<std::string>{row.event});
  }
  // Reset so later tests start with nil answers.
  probeBody = nil;
  probeWebView = nil;
}

TEST_F(MacClasses, NavigationsAreDecidedByTheCoreAndAnsweredThroughTheBlock) {
  const std::string w = std::to_string(ref(probe));
  struct Row {
    std::string url;
    std::string event;
    NSInteger policy;
  };
  // Each row gives the scheme, host and full URL the core should see, and the policy the block
  // should receive: 1 for the bundled file, 0 for the web links.
  const std::vector<Row> rows = {
      {"file:///tmp/TaVi.app/Contents/Resources/index.html",
       "navigation " + w + " [file] [] [file:///tmp/TaVi.app/Contents/Resources/index.html]", 1},
      {"https://t.me/tavi_support?start=1", "navigation " + w + " [https] [t.me] [https://t.me/tavi_support?start=1]",
       0},
      {"http://example.com/", "navigation " + w + " [http] [example.com] [http://example.com/]", 0},
  };
  for (const Row& row : rows) {
    core.events.clear();
    probeRequest =
        b.msg(b.cls("NSURLRequest"), "requestWithURL:", b.msg(b.cls("NSURL"), "URLWithString:", b.ns(row.url)));
    TestBlock block;
    // The probe serves as both web view and navigation action; its request answers probeRequest.
    b.msg<void>(delegate, "webView:decidePolicyForNavigationAction:decisionHandler:", probe, probe, handlerOf(block));
    EXPECT_EQ(core.events, std::vector<std::string>{row.event});
    ASSERT_EQ(block.calls.size(), 1u) << row.url;
    // The block pointer comes back as the first argument, so invoke was given the block itself.
    EXPECT_EQ(block.calls[0].first, &block);
    EXPECT_EQ(block.calls[0].second, row.policy) << row.url;
  }

  // Without a core to ask, the web view still gets its answer: cancel.
  Id stray = b.msg(classes.delegateClass, "new");
  TestBlock block;
  core.events.clear();
  b.msg<void>(stray, "webView:decidePolicyForNavigationAction:decisionHandler:", probe, probe, handlerOf(block));
  EXPECT_TRUE(core.events.empty());
  ASSERT_EQ(block.calls.size(), 1u);
  EXPECT_EQ(block.calls[0].second, 0);
  b.msg<void>(stray, "release");
  probeRequest = nil;
}

TEST(MacInvokePolicy, CallsTheBlocksInvokeFunctionWithTheBlockAndThePolicy) {
  for (NSInteger policy : {0, 1}) {
    TestBlock block;
    invokePolicy(handlerOf(block), policy);
    ASSERT_EQ(block.calls.size(), 1u);
    EXPECT_EQ(block.calls[0].first, &block);
    EXPECT_EQ(block.calls[0].second, policy);
  }
  // A nil handler must be ignored, with no call and no crash.
  invokePolicy(nil, 1);
}

}  // namespace
}  // namespace tavi::testing
