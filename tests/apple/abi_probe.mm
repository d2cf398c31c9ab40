// Compiled as Objective-C++ for each Apple target by apple_check.py, so that
// the compiler's own knowledge of the Mac's ABI checks the backend's: the
// BOOL it declares and encodes methods with, and the layout of the
// structures it passes by value.
#include <cstddef>
#include <type_traits>

#include "platform/mac/objc_runtime.h"
#include "platform/platform.h"

namespace {

// What the Mac's <objc/objc.h> makes of BOOL on this target.
#if __OBJC_BOOL_IS_BOOL
using AppleBOOL = bool;
#else
using AppleBOOL = signed char;
#endif

static_assert(std::is_same_v<tavi::mac::BOOL, AppleBOOL>, "BOOL differs from the Mac's on this target");

// CGPoint, CGSize and CGRect: CGFloat is double on every 64-bit Mac.
struct CGPoint {
  double x, y;
};
struct CGSize {
  double width, height;
};
struct CGRect {
  CGPoint origin;
  CGSize size;
};
static_assert(sizeof(tavi::Point) == sizeof(CGPoint) && alignof(tavi::Point) == alignof(CGPoint));
static_assert(sizeof(tavi::Size) == sizeof(CGSize) && alignof(tavi::Size) == alignof(CGSize));
static_assert(sizeof(tavi::Rect) == sizeof(CGRect) && alignof(tavi::Rect) == alignof(CGRect));
static_assert(offsetof(tavi::Rect, S) == offsetof(CGRect, size));

}  // namespace

// The compiler cannot compare @encode strings at compile time, so both go
// into the assembly, where apple_check.py compares them: the Mac's encoding
// of BOOL, and the one the backend registers its methods with.
extern "C" {
extern const char tavi_probe_mac_bool[] = @encode(AppleBOOL);
extern const char tavi_probe_our_bool[] = TAVI_OBJC_BOOL;
}
