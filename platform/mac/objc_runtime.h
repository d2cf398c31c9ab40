// The object runtime as this backend sees it: the handful of types and C
// functions it calls, declared here rather than taken from a system header,
// so the same sources build against Apple's runtime and against GCC's GNU
// runtime (with GNUstep standing in for AppKit) without either's headers.
//
// Only platform/mac includes this file.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__APPLE__)
#define TAVI_APPLE_RUNTIME 1
#else
// GCC's runtime: no objc_msgSend; methods are looked up, then called.
#define TAVI_GNU_RUNTIME 1
#endif

namespace tavi::mac {

struct ObjcObject;
struct ObjcSelector;
struct ObjcProtocol;
struct ObjcMethod;

using Id = ObjcObject*;  // an object or a class; nullptr is nil
using Class = ObjcObject*;
using SEL = const ObjcSelector*;
using Protocol = ObjcProtocol*;
using Method = ObjcMethod*;
using IMP = void (*)();

// BOOL is a one-byte bool on Apple's arm64 and a signed char elsewhere; the
// difference shows in type encodings and in how a result register is read.
#if defined(TAVI_APPLE_RUNTIME) && defined(__aarch64__)
using BOOL = bool;
#define TAVI_OBJC_BOOL "B"  // its type encoding
#else
using BOOL = signed char;
#define TAVI_OBJC_BOOL "c"
#endif
inline constexpr BOOL YES = 1;
inline constexpr BOOL NO = 0;

using NSInteger = long;
using NSUInteger = unsigned long;
static_assert(sizeof(NSInteger) == 8 && sizeof(void*) == 8, "64-bit targets only");

}  // namespace tavi::mac

extern "C" {
tavi::mac::Class objc_getClass(const char* name);
tavi::mac::Protocol objc_getProtocol(const char* name);
tavi::mac::SEL sel_registerName(const char* name);
const char* sel_getName(tavi::mac::SEL selector);
tavi::mac::Class objc_allocateClassPair(tavi::mac::Class superclass, const char* name, std::size_t extraBytes);
void objc_registerClassPair(tavi::mac::Class cls);
tavi::mac::BOOL class_addMethod(tavi::mac::Class cls, tavi::mac::SEL name, tavi::mac::IMP imp, const char* types);
tavi::mac::BOOL class_addProtocol(tavi::mac::Class cls, tavi::mac::Protocol protocol);
tavi::mac::BOOL class_conformsToProtocol(tavi::mac::Class cls, tavi::mac::Protocol protocol);
tavi::mac::Method class_getInstanceMethod(tavi::mac::Class cls, tavi::mac::SEL name);
tavi::mac::Class class_getSuperclass(tavi::mac::Class cls);
const char* class_getName(tavi::mac::Class cls);
tavi::mac::Method* class_copyMethodList(tavi::mac::Class cls, unsigned int* count);
tavi::mac::SEL method_getName(tavi::mac::Method method);
tavi::mac::IMP method_getImplementation(tavi::mac::Method method);
const char* method_getTypeEncoding(tavi::mac::Method method);
tavi::mac::Class object_getClass(tavi::mac::Id object);

#if defined(TAVI_APPLE_RUNTIME)
// Called through a cast to the method's exact type, never as declared.
void objc_msgSend(void);
#if defined(__x86_64__)
void objc_msgSend_stret(void);
#endif
#else
tavi::mac::IMP objc_msg_lookup(tavi::mac::Id receiver, tavi::mac::SEL selector);
#endif
}
