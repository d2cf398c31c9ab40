// The object bridge against the real GNU runtime: selectors, strings and
// typed sends of every argument and result kind, nil included.
#include "platform/mac/bridge.h"

#include <gtest/gtest.h>

#include <string>

#include "mac_support.h"

namespace tavi::testing {
namespace {

using namespace tavi::mac;

// Joins the four doubles of a rect into one string, so a whole rect compares in one EXPECT_EQ and
// a mismatch prints every field. std::to_string keeps six decimals, so 300.25 shows as 300.250000.
std::string show(Rect r) {
  return std::to_string(r.P.X) + "," + std::to_string(r.P.Y) + "," + std::to_string(r.S.W) + "," +
         std::to_string(r.S.H);
}

// What the probe's `record:…` method was given.
struct Seen {
  // Every field starts as nil, null or zero, so a field the probe never filled compares as unset.
  Id object = nil;
  SEL selector = nullptr;
  BOOL flag = NO;
  NSInteger integer = 0;
  NSUInteger word = 0;
  double real = 0;
  float single = 0;
  // The text is copied into a std::string, so the check does not depend on the caller's buffer
  // after the send returns.
  std::string text;
  Point point;
  Size size;
  Rect rect;
};
// One global, overwritten whole by each record send, so a test reads what the last call passed.
Seen seen;

// Implements the probe's record method. The first two parameters are the receiver and selector
// that the runtime passes to every method; the rest match, one for one, the type encoding given in
// makeProbe.
void recordImp(Id, SEL, Id object, SEL selector, BOOL flag, NSInteger integer, NSUInteger word, double real,
               float single, const char* text, Point point, Size size, Rect rect) {
  // A null text becomes an empty string, since a std::string cannot be built from nullptr.
  seen = Seen{object, selector, flag, integer, word, real, single, text ? text : "", point, size, rect};
}
// Each method returns fixed values that differ from the others' and from zero, so a result read
// from the wrong place or left zeroed is noticed.
Rect frameImp(Id, SEL) { return Rect{{1.5, 2.5}, {300.25, 400.75}}; }
Rect visibleFrameImp(Id, SEL) { return Rect{{0, 25}, {1440, 875}}; }
Point mouseLocationImp(Id, SEL) { return Point{12.5, -3.25}; }
Rect echoRectImp(Id, SEL, Rect r) { return r; }
// A non-ASCII UTF-8 C string, returned as-is, to check that a char* result crosses byte for byte.
const char* nameImp(Id, SEL) { return "probe \xd8\xaa\xd8\xa7\xd9\x88\xdb\x8c"; }
BOOL isOKImp(Id, SEL) { return YES; }
NSInteger levelImp(Id, SEL) { return -7; }
NSUInteger countImp(Id, SEL) { return 42; }
double scaleImp(Id, SEL) { return 2.5; }

// Defines a class from the implementations above and returns one initialised instance, which the
// caller must release.
Id makeProbe(Bridge& b) {
  // Each encoding lists the return type first, then the receiver @ and the selector :, then the
  // arguments. Here c is BOOL as char, q and Q are 64-bit signed and unsigned integers, d is
  // double, f is float, * is a C string, and the braces are point, size and rect structs of
  // doubles.
  Class cls = defineTestClass(
      b, "TaViBridgeProbe",
      {
          {"record:selector:flag:integer:word:real:single:text:point:size:rect:", asImp(recordImp),
           "v@:@:cqQdf*{CGPoint=dd}{CGSize=dd}{CGRect={CGPoint=dd}{CGSize=dd}}"},
          {"frame", asImp(frameImp), "{CGRect={CGPoint=dd}{CGSize=dd}}@:"},
          {"visibleFrame", asImp(visibleFrameImp), "{CGRect={CGPoint=dd}{CGSize=dd}}@:"},
          {"mouseLocation", asImp(mouseLocationImp), "{CGPoint=dd}@:"},
          {"echoRect:", asImp(echoRectImp), "{CGRect={CGPoint=dd}{CGSize=dd}}@:{CGRect={CGPoint=dd}{CGSize=dd}}"},
          {"name", asImp(nameImp), "*@:"},
          {"isOK", asImp(isOKImp), "c@:"},
          {"level", asImp(levelImp), "q@:"},
          {"count", asImp(countImp), "Q@:"},
          {"scale", asImp(scaleImp), "d@:"},
      });
  return b.msg(b.msg(cls, "alloc"), "init");
}

TEST(MacBridge, EachSelectorNameIsRegisteredWithTheRuntimeOnce) {
  Bridge b;
  // Taken as a baseline, so only registrations made below are counted.
  std::size_t before = b.runtimeRegistrations();
  SEL frame = b.sel("frame");
  EXPECT_EQ(b.sel("frame"), frame);
  // The cached selector is the runtime's own, so it equals a direct sel_registerName.
  EXPECT_EQ(frame, sel_registerName("frame"));
  // Two lookups of frame cost one registration: the second came from the cache.
  EXPECT_EQ(b.runtimeRegistrations(), before + 1);
  EXPECT_NE(b.sel("setFrame:display:"), frame);
  EXPECT_EQ(b.runtimeRegistrations(), before + 2);

  // Sending by name goes through the same cache.
  Id object = b.msg(b.alloc("NSObject"), "init");
  // The first send of hash registers its name; the five sends after it must not.
  b.msg<NSUInteger>(object, "hash");
  std::size_t warmed = b.runtimeRegistrations();
  for (int i = 0; i < 5; ++i) b.msg<NSUInteger>(object, "hash");
  EXPECT_EQ(b.runtimeRegistrations(), warmed);
  b.msg<void>(object, "release");

  // Another bridge keeps a cache of its own.
  Bridge other;
  EXPECT_EQ(other.sel("frame"), frame);
  // The fresh bridge has registered only frame, so its count started at zero.
  EXPECT_EQ(other.runtimeRegistrations(), 1u);
}

TEST(MacBridge, StringsCrossBothWays) {
  Bridge b;
  // The pool collects autoreleased objects made during the checks and is drained at the end.
  Id pool = b.msg(b.alloc("NSAutoreleasePool"), "init");
  // nil reads as an empty string rather than failing.
  EXPECT_EQ(b.str(nil), "");
  Id empty = b.ns("");
  ASSERT_NE(empty, nil);
  EXPECT_EQ(b.msg<NSUInteger>(empty, "length"), 0u);
  EXPECT_EQ(b.str(empty), "");
  // Non-ASCII text, markup characters, quotes, a newline and a character outside the Basic
  // Multilingual Plane must all survive the trip from UTF-8 to an object and back.
  for (const std::string text : {"TaVi ⏸", "تنظیمات / Settings", "a<b>&\"c\"\n\U0001F408", "x"}) {
    Id s = b.ns(text);
    ASSERT_NE(s, nil) << text;
    EXPECT_EQ(b.str(s), text);
  }
  b.msg<void>(pool, "drain");
}

TEST(MacBridge, ArgumentsOfEveryKindArriveIntact) {
  Bridge b;
  Id probe = makeProbe(b);
  SEL marker = b.sel("tick:");
  // Values chosen to expose narrowing: an integer beyond 32 bits, an unsigned near the 64-bit top,
  // and a float that must not arrive as a double.
  b.msg<void>(probe, "record:selector:flag:integer:word:real:single:text:point:size:rect:", probe, marker, YES,
              NSInteger{-9000000000}, NSUInteger{18446744073709551000u}, 0.04, 0.55f, "F2 \xe2\x96\xb6",
              Point{832, -0.5}, Size{48, 64}, Rect{{60, 100}, {420, 330}});
  EXPECT_EQ(seen.object, probe);
  EXPECT_EQ(seen.selector, marker);
  EXPECT_EQ(seen.flag, YES);
  EXPECT_EQ(seen.integer, -9000000000);
  EXPECT_EQ(seen.word, 18446744073709551000u);
  // Exact equality holds because the value is only passed along, with no arithmetic.
  EXPECT_EQ(seen.real, 0.04);
  EXPECT_EQ(seen.single, 0.55f);
  EXPECT_EQ(seen.text, "F2 \xe2\x96\xb6");
  EXPECT_EQ(seen.point.X, 832);
  EXPECT_EQ(seen.point.Y, -0.5);
  EXPECT_EQ(seen.size.W, 48);
  EXPECT_EQ(seen.size.H, 64);
  EXPECT_EQ(show(seen.rect), show(Rect{{60, 100}, {420, 330}}));
  b.msg<void>(probe, "release");
}

TEST(MacBridge, ResultsOfEveryKindComeBackAndNilGivesZero) {
  Bridge b;
  Id probe = makeProbe(b);
  EXPECT_EQ(show(b.msg<Rect>(probe, "frame")), show(Rect{{1.5, 2.5}, {300.25, 400.75}}));
  EXPECT_EQ(show(b.msg<Rect>(probe, "visibleFrame")), show(Rect{{0, 25}, {1440, 875}}));
  EXPECT_EQ(show(b.msg<Rect>(probe, "echoRect:", Rect{{-1, 2}, {3, 4}})), show(Rect{{-1, 2}, {3, 4}}));
  Point mouse = b.msg<Point>(probe, "mouseLocation");
  EXPECT_EQ(mouse.X, 12.5);
  EXPECT_EQ(mouse.Y, -3.25);
  EXPECT_STREQ(b.msg<const char*>(probe, "name"), "probe \xd8\xaa\xd8\xa7\xd9\x88\xdb\x8c");
  EXPECT_EQ(b.msg<BOOL>(probe, "isOK"), YES);
  EXPECT_EQ(b.msg<NSInteger>(probe, "level"), -7);
  EXPECT_EQ(b.msg<NSUInteger>(probe, "count"), 42u);
  EXPECT_EQ(b.msg<double>(probe, "scale"), 2.5);

  // Each kind once more, from nil, after the same kind came back non-zero.
  EXPECT_EQ(show(b.msg<Rect>(nil, "frame")), show(Rect{}));
  EXPECT_EQ(show(b.msg<Rect>(nil, "visibleFrame")), show(Rect{}));
  Point none = b.msg<Point>(nil, "mouseLocation");
  EXPECT_EQ(none.X, 0);
  EXPECT_EQ(none.Y, 0);
  // A C-string result from nil is a null pointer, not an empty string.
  EXPECT_EQ(b.msg<const char*>(nil, "name"), nullptr);
  EXPECT_EQ(b.msg<BOOL>(nil, "isOK"), NO);
  EXPECT_EQ(b.msg<NSInteger>(nil, "level"), 0);
  EXPECT_EQ(b.msg<double>(nil, "scale"), 0);
  EXPECT_EQ(b.msg(nil, "init"), nil);
  // Sending release to nil must do nothing.
  b.msg<void>(nil, "release");
  b.msg<void>(probe, "release");
}

TEST(MacBridge, ClassesAreLookedUpByName) {
  Bridge b;
  // An unknown class name gives nil from both cls and alloc rather than an error.
  EXPECT_EQ(b.cls("NoSuchClassInTaVi"), nil);
  EXPECT_EQ(b.alloc("NoSuchClassInTaVi"), nil);
  Id object = b.msg(b.alloc("NSObject"), "init");
  ASSERT_NE(object, nil);
  EXPECT_EQ(b.msg<BOOL>(object, "isKindOfClass:", b.cls("NSObject")), YES);
  b.msg<void>(object, "release");
}

#if defined(TAVI_GNU_RUNTIME)
// Under the GNU runtime, sending an unknown selector must give zero or nil for struct results,
// object results and class-method sends, instead of raising.
TEST(MacBridge, AMethodGnustepLacksAnswersZeroInsteadOfRaising) {
  Bridge b;
  Id probe = makeProbe(b);
  EXPECT_EQ(show(b.msg<Rect>(probe, "taviNoSuchFrame")), show(Rect{}));
  EXPECT_EQ(b.msg(probe, "taviNoSuchObject:", probe), nil);
  EXPECT_EQ(b.msg(b.cls("NSObject"), "taviNoSuchClassMethod"), nil);
  b.msg<void>(probe, "release");
}
#endif

}  // namespace
}  // namespace tavi::testing
