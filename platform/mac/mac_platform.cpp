/*
 * Implements Platform on AppKit or GNUstep by sending every call as a message through bridge_,
 * with Refs being object pointers converted by ref and obj. `open` loads the frameworks and makes
 * an outer autorelease pool; the first non-null delegate then starts the shared application,
 * registers the two classes and makes the one delegate object, routed to receiver_. Menus, the
 * timer, the broadcast button, the web views and the settings window all point at that delegate
 * object, which only startApplication sets, so their callbacks reach the core through receiver_.
 * Tick scopes push autorelease pools onto a stack that is drained innermost first.
 */
#include "platform/mac/mac_platform.h"

#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/mac/carbon.h"

#if defined(TAVI_GNU_RUNTIME)
// The process environment, handed unchanged to GNUstep when hideArguments resets the argument
// list.
extern "C" char** environ;
#endif
#if defined(TAVI_APPLE_RUNTIME)
// Declared by hand; it reports the executable's path, or the size it needs when the buffer is too
// small.
extern "C" int _NSGetExecutablePath(char* buffer, std::uint32_t* size);
#endif

namespace tavi::mac {
namespace {

// Where AppKit and GNUstep disagree on a number, or GNUstep lacks a name.
#if defined(TAVI_GNU_RUNTIME)
// GNUstep's floating level is 2; its 3 is the submenu level.
constexpr NSInteger kFloatingLevel = 2;
constexpr NSInteger kTextAlignmentCenter = 2;
// GNUstep reads 128 on a window as its own miniwindow mask, so the
// broadcast panel is plainly borderless there.
constexpr NSUInteger kNonactivatingPanelMask = 0;
// GNUstep fires no timer in its common modes; the application runs in the
// default mode.
constexpr const char* kRunLoopModeSymbol = "NSDefaultRunLoopMode";
#else
constexpr NSInteger kFloatingLevel = 3;
#if defined(__x86_64__)
// On Apple systems the centre alignment value depends on the architecture: 2 on x86_64, 1
// elsewhere.
constexpr NSInteger kTextAlignmentCenter = 2;
#else
constexpr NSInteger kTextAlignmentCenter = 1;
#endif
constexpr NSUInteger kNonactivatingPanelMask = 128;
// Common modes keep the timer firing while a menu is tracked or a window is dragged, not only in
// the default mode.
constexpr const char* kRunLoopModeSymbol = "NSRunLoopCommonModes";
#endif

#if defined(TAVI_APPLE_RUNTIME)
static_assert((RTLD_LAZY | RTLD_GLOBAL) == 9, "frameworks open lazily bound and globally visible");
#endif

constexpr NSUInteger kBorderless = 0;
constexpr NSUInteger kBuffered = 2;
constexpr NSUInteger kSettingsStyle = 15;  // titled, closable, miniaturizable, resizable
constexpr NSUInteger kCardStyle = 7;       // titled, closable, miniaturizable
constexpr NSUInteger kWidthAndHeightSizable = 18;
constexpr NSUInteger kImageScaleProportionallyDown = 0;
constexpr NSUInteger kBezelStyleRounded = 1;
// runModal answers this when the user confirms; anything else counts as cancelled in the panel
// methods below.
constexpr NSInteger kModalResponseOK = 1;
// Passed to statusItemWithLength: so the status item sizes itself to its title.
constexpr double kVariableStatusItemLength = -1;

// The core speaks of the Mac's floating level, 3.
NSInteger windowLevel(std::int64_t level) { return level == 3 ? kFloatingLevel : static_cast<NSInteger>(level); }

// Maps a menu action to the delegate selector whose method reports that same action, so a menu
// item's target and action lead back to Delegate::menuAction.
const char* actionSelector(MenuAction action) {
  switch (action) {
    case MenuAction::ShowSettings:
      return "showSettings:";
    case MenuAction::Toggle:
      return "toggle:";
    case MenuAction::CloseMedia:
      return "closeMedia:";
    case MenuAction::Support:
      return "support:";
    case MenuAction::Quit:
      return "quit:";
  }
  // Any action not listed above falls back to the toggle selector.
  return "toggle:";
}

#if defined(TAVI_GNU_RUNTIME)
// GNUstep's own handler puts an alert panel up and waits for a click, which
// would leave the program frozen; a fault should end it at once instead.
void failFast(Id exception) {
  // A fresh bridge, since the handler receives only the exception and cannot reach the platform's
  // own bridge.
  Bridge b;
  std::fprintf(stderr, "TaVi: uncaught %s: %s\n", b.str(b.msg(exception, "name")).c_str(),
               b.str(b.msg(exception, "reason")).c_str());
  std::abort();
}

// GNUstep takes the program's command-line arguments as files to open (and
// says so in a modal alert) or as defaults; TaVi reads no arguments, so
// GNUstep is told there are none but the program's own path.
void hideArguments(const std::string& executable) {
  // A writable copy, because the argument vector holds non-const char pointers.
  std::string first = executable;
  char* arguments[] = {first.data(), nullptr};
  Bridge b;
  Class processInfo = b.cls("NSProcessInfo");
  SEL reset = b.sel("initializeWithArguments:count:environment:");
  // Where NSProcessInfo or this class method is absent, the arguments stay as they are.
  if (!processInfo || !b.msg<BOOL>(processInfo, "respondsToSelector:", reset)) return;
  // Called through the looked-up implementation directly, since the bridge's argument kinds
  // include neither char** nor int.
  IMP imp = objc_msg_lookup(processInfo, reset);
  reinterpret_cast<void (*)(Id, SEL, char**, int, char**)>(imp)(processInfo, reset, arguments, 1, environ);
}

void installFailFast() {
  using SetHandler = void (*)(void (*)(Id));
  // Looked up by name at run time, so nothing is installed where the symbol is absent.
  if (auto set = reinterpret_cast<SetHandler>(::dlsym(RTLD_DEFAULT, "NSSetUncaughtExceptionHandler"))) set(failFast);
}
#endif

}  // namespace

// The frameworks `open` loads, in order, and the Carbon path installHotkey uses; on GNUstep the
// single GUI library is named at build time.
MacOptions defaultMacOptions() {
  MacOptions o;
#if defined(TAVI_APPLE_RUNTIME)
  o.frameworks = {"/System/Library/Frameworks/Cocoa.framework/Cocoa",
                  "/System/Library/Frameworks/WebKit.framework/WebKit"};
#else
  o.frameworks = {TAVI_GNUSTEP_GUI_LIBRARY};
#endif
  o.carbon = "/System/Library/Frameworks/Carbon.framework/Carbon";
  return o;
}

// receiver_ holds the address of bridge_, which the callbacks use to read their arguments.
MacPlatform::MacPlatform(MacOptions options) : options_(std::move(options)) { receiver_.bridge = &bridge_; }

MacPlatform::~MacPlatform() {
  // Removing every route first means a late callback on an object made here finds no receiver and
  // does nothing, rather than reaching a destroyed delegate.
  unroute(&receiver_);
  // Draining the outer pool drains any tick pool still open inside it.
  if (outerPool_) bridge_.msg<void>(outerPool_, "drain");
}

std::optional<std::string> MacPlatform::open() {
  // A second call succeeds without reopening anything.
  if (opened_) return std::nullopt;
  for (const std::string& path : options_.frameworks) {
    // Each framework is opened lazily bound and globally visible so its classes become known to
    // the runtime; the first failure returns dlerror's text, or the path when there is none.
    if (!::dlopen(path.c_str(), RTLD_LAZY | RTLD_GLOBAL)) {
      const char* error = ::dlerror();
      return std::string(error ? error : path + ": cannot be opened");
    }
  }
  // Catches objects autoreleased outside any tick scope; the destructor drains it.
  outerPool_ = bridge_.msg(bridge_.alloc("NSAutoreleasePool"), "init");
#if defined(TAVI_GNU_RUNTIME)
  // Needs the executable's path, so it falls back to the plain name when that is unknown.
  hideArguments(executablePath().value_or("tavi"));
#endif
  opened_ = true;
  return std::nullopt;
}

void MacPlatform::setDelegate(Delegate* delegate) {
  receiver_.delegate = delegate;
  // The application starts on the first non-null delegate only; later calls just change the
  // delegate callbacks reach, and a null one silences them, since told() then finds no delegate.
  if (delegate && !app_) startApplication();
}

void MacPlatform::startApplication() {
  Bridge& b = bridge_;
  app_ = b.msg(b.cls("NSApplication"), "sharedApplication");
  b.msg<BOOL>(app_, "setActivationPolicy:", NSInteger{0});
#if defined(TAVI_GNU_RUNTIME)
  // Set before any run-loop work, so a later uncaught exception aborts instead of raising
  // GNUstep's alert.
  installFailFast();
#endif
  auto classes = registerClasses(b);
  // Without the two classes no callback could reach the core, so a refusal ends the program with
  // the runtime step's reason.
  if (!classes.ok()) {
    std::fprintf(stderr, "TaVi: %s\n", classes.status().message().c_str());
    std::abort();
  }
  classes_ = classes.value();
  // The one delegate object; routing it to receiver_ is what lets its methods find the core.
  delegateObject_ = b.msg(classes_.delegateClass, "new");
  route(delegateObject_, &receiver_);
  b.msg<void>(app_, "setDelegate:", delegateObject_);
}

std::optional<std::string> MacPlatform::executablePath() {
#if defined(TAVI_APPLE_RUNTIME)
  std::uint32_t size = 0;
  // Asks once with no buffer to learn the size, then fills a buffer of that size.
  _NSGetExecutablePath(nullptr, &size);
  std::string path(size, '\0');
  if (size == 0 || _NSGetExecutablePath(path.data(), &size) != 0) return std::nullopt;
  // Trims at the first NUL, since the reported size may count the terminator.
  path.resize(path.find('\0') == std::string::npos ? path.size() : path.find('\0'));
  return path;
#else
  char buffer[4096];
  // Elsewhere the /proc link names the running executable; readlink does not terminate the text.
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
  // A result that fills the whole buffer may be cut short, so it counts as unknown.
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer) return std::nullopt;
  return std::string(buffer, static_cast<std::size_t>(n));
#endif
}

double MacPlatform::now() {
  // Monotonic seconds from the steady clock; only differences between readings are meaningful.
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Each scope gets a fresh pool; pools nest, so they are drained innermost first.
void MacPlatform::beginTickScope() { tickPools_.push_back(bridge_.msg(bridge_.alloc("NSAutoreleasePool"), "init")); }

void MacPlatform::endTickScope() {
  // An unmatched end is ignored rather than draining the outer pool.
  if (tickPools_.empty()) return;
  bridge_.msg<void>(tickPools_.back(), "drain");
  tickPools_.pop_back();
}

std::optional<Rect> MacPlatform::mainScreenVisibleFrame() {
  Id screen = bridge_.msg(bridge_.cls("NSScreen"), "mainScreen");
  // Checked here because a message to nil would give a zero rectangle that looks like a real
  // frame.
  if (!screen) return std::nullopt;
  return bridge_.msg<Rect>(screen, "visibleFrame");
}

DesktopCapabilities MacPlatform::capabilities(bool checkSound) {
  // The window server always blends, and the menu bar always holds status
  // items; the hot key is as Carbon answered.
  DesktopCapabilities c;
  c.Transparency = DesktopCapabilities::TransparencyKind::Compositor;
  c.StatusItem = DesktopCapabilities::StatusItemKind::StatusNotifier;
  // Reports Ours only after installHotkey has succeeded.
  c.Hotkey = hotkeyInstalled_ ? DesktopCapabilities::HotkeyState::Ours : DesktopCapabilities::HotkeyState::Unavailable;
  // Sound is not probed: when asked, output is simply reported as present.
  c.SoundChecked = checkSound;
  c.SoundOutput = checkSound;
  return c;
}

Point MacPlatform::mouseLocation() { return bridge_.msg<Point>(bridge_.cls("NSEvent"), "mouseLocation"); }

Ref MacPlatform::loadImage(const std::string& path) {
  // The caller owns the result and frees it with release; an unreadable file yields nil, which
  // becomes Ref 0.
  return ref(bridge_.msg(bridge_.alloc("NSImage"), "initWithContentsOfFile:", bridge_.ns(path)));
}

Ref MacPlatform::loadSound(const std::string& path) {
  return ref(bridge_.msg(bridge_.alloc("NSSound"), "initWithContentsOfFile:byReference:", bridge_.ns(path), YES));
}

// Sent as a float, the width setVolume: takes.
void MacPlatform::setVolume(Ref sound, float volume) { bridge_.msg<void>(obj(sound), "setVolume:", volume); }

// The BOOL result is read and dropped; success is not reported to the core.
void MacPlatform::play(Ref sound) { bridge_.msg<BOOL>(obj(sound), "play"); }

void MacPlatform::stop(Ref sound) { bridge_.msg<BOOL>(obj(sound), "stop"); }

PanelAndView MacPlatform::makePanel(ViewKind kind, Rect contentRect) {
  Bridge& b = bridge_;
  Id panel = b.msg(b.alloc("NSPanel"), "initWithContentRect:styleMask:backing:defer:", contentRect, kBorderless,
                   kBuffered, NO);
  // Ref 0 for both the panel and the view when the panel cannot be made.
  if (!panel) return {};
  b.msg<void>(panel, "setOpaque:", NO);
  b.msg<void>(panel, "setBackgroundColor:", b.msg(b.cls("NSColor"), "clearColor"));
  b.msg<void>(panel, "setHasShadow:", NO);
  b.msg<void>(panel, "setLevel:", kFloatingLevel);
  b.msg<void>(panel, "setHidesOnDeactivate:", NO);
  // Closing then keeps the panel alive, so only release frees it and its Ref stays valid until
  // then; every window made here does the same.
  b.msg<void>(panel, "setReleasedWhenClosed:", NO);
  // Only the cat view is a TaViCatView, which takes the mouse; any other kind is a plain image
  // view.
  const char* viewClass = kind == ViewKind::CatView ? "TaViCatView" : "NSImageView";
  // The view fills the panel: its frame is the content rectangle moved to the origin.
  Id view = b.msg(b.alloc(viewClass), "initWithFrame:", Rect{{0, 0}, contentRect.S});
  b.msg<void>(view, "setImageScaling:", kImageScaleProportionallyDown);
  b.msg<void>(view, "setWantsLayer:", YES);
  // Nearest-neighbour magnification keeps scaled pixel art sharp instead of blurred.
  b.msg<void>(b.msg(view, "layer"), "setMagnificationFilter:", b.ns("nearest"));
  b.msg<void>(panel, "setContentView:", view);
  // The panel holds its view from here on and frees it with itself.
  b.msg<void>(view, "release");
  // Routing the view lets its mouseDown: and rightMouseDown: methods find receiver_; plain image
  // views are not routed.
  if (kind == ViewKind::CatView) route(view, &receiver_);
  return {ref(panel), ref(view)};
}

Id MacPlatform::color(const Color& c) {
  Id colorClass = bridge_.cls("NSColor");
  // Greys use the white form: for example red, green and blue 0.2 at alpha 0.5 becomes white 0.2,
  // alpha 0.5.
  if (c.R == c.G && c.G == c.B) return bridge_.msg(colorClass, "colorWithCalibratedWhite:alpha:", c.R, c.A);
  return bridge_.msg(colorClass, "colorWithCalibratedRed:green:blue:alpha:", c.R, c.G, c.B, c.A);
}

Ref MacPlatform::makeColorPanel(Rect contentRect, Color background) {
  Bridge& b = bridge_;
  Id panel = b.msg(b.alloc("NSPanel"), "initWithContentRect:styleMask:backing:defer:", contentRect, kBorderless,
                   kBuffered, NO);
  b.msg<void>(panel, "setOpaque:", NO);
  b.msg<void>(panel, "setBackgroundColor:", color(background));
  b.msg<void>(panel, "setHasShadow:", NO);
  b.msg<void>(panel, "setLevel:", kFloatingLevel);
  // Clicks pass through this panel to whatever lies beneath it.
  b.msg<void>(panel, "setIgnoresMouseEvents:", YES);
  b.msg<void>(panel, "setReleasedWhenClosed:", NO);
  return ref(panel);
}

Id MacPlatform::label(const LabelLayout& options) {
  Bridge& b = bridge_;
  // The label comes back autoreleased, so the caller's addSubview: is what keeps it.
  Id field = b.msg(b.cls("NSTextField"), "labelWithString:", b.ns(options.Text));
#if defined(TAVI_GNU_RUNTIME)
  if (!field) {
    // GNUstep has no labelWithString:; this is what it makes.
    field = b.msg(b.msg(b.alloc("NSTextField"), "initWithFrame:", options.Frame), "autorelease");
    b.msg<void>(field, "setStringValue:", b.ns(options.Text));
    b.msg<void>(field, "setEditable:", NO);
    b.msg<void>(field, "setSelectable:", NO);
    b.msg<void>(field, "setBezeled:", NO);
    b.msg<void>(field, "setDrawsBackground:", NO);
  }
#endif
  // Set after creation, since labelWithString: sizes the field to its text.
  b.msg<void>(field, "setFrame:", options.Frame);
  b.msg<void>(field, "setFont:", b.msg(b.cls("NSFont"), "systemFontOfSize:", options.FontSize));
  b.msg<void>(field, "setAlignment:", kTextAlignmentCenter);
  return field;
}

Ref MacPlatform::makeBroadcastPanel(const BroadcastPanelLayout& options) {
  Bridge& b = bridge_;
  // Made at the origin with only the content size; nothing here places it on screen.
  Id panel =
      b.msg(b.alloc("NSPanel"), "initWithContentRect:styleMask:backing:defer:", Rect{{0, 0}, options.ContentSize},
            kNonactivatingPanelMask, kBuffered, NO);
  if (!panel) return 0;
  b.msg<void>(panel, "setReleasedWhenClosed:", NO);
  b.msg<void>(panel, "setLevel:", windowLevel(options.Level));
  b.msg<void>(panel, "setHidesOnDeactivate:", NO);
  // Always the red-green-blue form, unlike color(), which picks the white form for greys.
  b.msg<void>(panel, "setBackgroundColor:",
              b.msg(b.cls("NSColor"), "colorWithCalibratedRed:green:blue:alpha:", options.Background.R,
                    options.Background.G, options.Background.B, options.Background.A));
  Id content = b.msg(panel, "contentView");

  Id heading = label(options.Heading);
  Id title = label(options.Title);

  Id area = b.msg(b.alloc("NSScrollView"), "initWithFrame:", options.TextAreaFrame);
  b.msg<void>(area, "setHasVerticalScroller:", YES);
  b.msg<void>(area, "setDrawsBackground:", NO);
  Id text = b.msg(b.alloc("NSTextView"), "initWithFrame:", options.TextFrame);
  b.msg<void>(text, "setString:", b.ns(options.Text));
  b.msg<void>(text, "setEditable:", NO);
  b.msg<void>(text, "setSelectable:", YES);
  b.msg<void>(text, "setDrawsBackground:", NO);
  b.msg<void>(text, "setFont:", b.msg(b.cls("NSFont"), "systemFontOfSize:", options.TextFontSize));
  b.msg<void>(text, "setAlignment:", kTextAlignmentCenter);
  b.msg<void>(text, "setVerticallyResizable:", YES);
  // The width stays at the text frame's while the height may grow to 100000, so long text scrolls
  // vertically inside the area.
  b.msg<void>(text, "setMaxSize:", Size{options.TextFrame.S.W, 100000});
  b.msg<void>(area, "setDocumentView:", text);

  Id button = b.msg(b.alloc("NSButton"), "initWithFrame:", options.ButtonFrame);
  b.msg<void>(button, "setTitle:", b.ns(options.ButtonTitle));
  b.msg<void>(button, "setBezelStyle:", kBezelStyleRounded);
  b.msg<void>(button, "setTarget:", delegateObject_);
  // A click sends closeBroadcast: to the delegate object, which tells the core's closeBroadcast.
  b.msg<void>(button, "setAction:", b.sel("closeBroadcast:"));

  for (Id view : {heading, title, area, button}) b.msg<void>(content, "addSubview:", view);
  // Their superviews hold them now.
  for (Id owned : {text, area, button}) b.msg<void>(owned, "release");
  return ref(panel);
}

WindowAndWebView MacPlatform::makeCardWindow(const CardOptions& options) {
  Bridge& b = bridge_;
  Id window = b.msg(b.alloc("NSWindow"), "initWithContentRect:styleMask:backing:defer:", options.Frame, kCardStyle,
                    kBuffered, NO);
  if (!window) return {};
  b.msg<void>(window, "setTitle:", b.ns(options.Title));
  b.msg<void>(window, "setReleasedWhenClosed:", NO);
  b.msg<void>(window, "setLevel:", windowLevel(options.Level));
  Id configuration = b.msg(b.alloc("WKWebViewConfiguration"), "init");
  Id webView =
      b.msg(b.alloc("WKWebView"), "initWithFrame:configuration:", Rect{{0, 0}, options.Frame.S}, configuration);
  // The web view keeps its configuration, so this reference can go right after.
  b.msg<void>(configuration, "release");
  b.msg<void>(webView, "setAutoresizingMask:", kWidthAndHeightSizable);
  // Navigations in the card reach decideNavigation through the delegate object; the card has no
  // script handler.
  b.msg<void>(webView, "setNavigationDelegate:", delegateObject_);
  b.msg<void>(window, "setContentView:", webView);
  // The page comes from the given HTML, with relative links resolved against BaseURL.
  b.msg(webView, "loadHTMLString:baseURL:", b.ns(options.Html),
        b.msg(b.cls("NSURL"), "URLWithString:", b.ns(options.BaseURL)));
  // The window holds its web view, so releasing the card frees both.
  b.msg<void>(webView, "release");
  return {ref(window), ref(webView)};
}

WindowAndWebView MacPlatform::createSettingsWindow(const SettingsWindowOptions& options) {
  Bridge& b = bridge_;
  Rect content{{0, 0}, options.ContentSize};
  Id window = b.msg(b.alloc("NSWindow"), "initWithContentRect:styleMask:backing:defer:", content, kSettingsStyle,
                    kBuffered, NO);
  b.msg<void>(window, "setTitle:", b.ns(options.Title));
  b.msg<void>(window, "setReleasedWhenClosed:", NO);
  // Unlike the card, this window has the delegate object as its delegate, so clicking close asks
  // windowShouldClose first.
  b.msg<void>(window, "setDelegate:", delegateObject_);
  b.msg<void>(window, "setContentMinSize:", options.MinSize);

  Id configuration = b.msg(b.alloc("WKWebViewConfiguration"), "init");
  Id controller = b.msg(b.alloc("WKUserContentController"), "init");
  // Messages the page posts under HandlerName arrive at
  // userContentController:didReceiveScriptMessage:, which builds a ScriptMessage for the core.
  b.msg<void>(controller, "addScriptMessageHandler:name:", delegateObject_, b.ns(options.HandlerName));
  b.msg<void>(configuration, "setUserContentController:", controller);
  Id webView = b.msg(b.alloc("WKWebView"), "initWithFrame:configuration:", content, configuration);
  b.msg<void>(webView, "setNavigationDelegate:", delegateObject_);
  b.msg<void>(webView, "setAutoresizingMask:", kWidthAndHeightSizable);
  b.msg<void>(window, "setContentView:", webView);

  Id nsurl = b.cls("NSURL");
  // Loads the page from a file and lets it read anything under ReadAccessPath, so files beside it
  // can load too.
  b.msg(webView, "loadFileURL:allowingReadAccessToURL:", b.msg(nsurl, "fileURLWithPath:", b.ns(options.PagePath)),
        b.msg(nsurl, "fileURLWithPath:", b.ns(options.ReadAccessPath)));
  // Centred but not ordered front; showing it is left to the caller.
  b.msg<void>(window, "center");
  return {ref(window), ref(webView)};
}

void MacPlatform::setImage(Ref view, Ref image) { bridge_.msg<void>(obj(view), "setImage:", obj(image)); }

// display: YES redraws the window at its new frame at once.
void MacPlatform::setFrame(Ref window, Rect frame) { bridge_.msg<void>(obj(window), "setFrame:display:", frame, YES); }

void MacPlatform::setFrameOrigin(Ref window, Point origin) {
  bridge_.msg<void>(obj(window), "setFrameOrigin:", origin);
}

// A nil window yields a zero rectangle, since the bridge answers every message to nil with zero.
Rect MacPlatform::frame(Ref window) { return bridge_.msg<Rect>(obj(window), "frame"); }

void MacPlatform::setIgnoresMouseEvents(Ref window, bool ignores) {
  bridge_.msg<void>(obj(window), "setIgnoresMouseEvents:", ignores ? YES : NO);
}

void MacPlatform::orderFrontRegardless(Ref window) { bridge_.msg<void>(obj(window), "orderFrontRegardless"); }

void MacPlatform::makeKeyAndOrderFront(Ref window) { bridge_.msg<void>(obj(window), "makeKeyAndOrderFront:", nil); }

void MacPlatform::orderOut(Ref window) { bridge_.msg<void>(obj(window), "orderOut:", nil); }

bool MacPlatform::isVisible(Ref window) { return bridge_.msg<BOOL>(obj(window), "isVisible") != NO; }

// Closing hides the window without freeing it, since every window here is made with
// setReleasedWhenClosed: NO.
void MacPlatform::close(Ref window) { bridge_.msg<void>(obj(window), "close"); }

// Balances the alloc and init, or the retain, of an object made here: panels, windows, images,
// sounds, the timer.
void MacPlatform::release(Ref object) { bridge_.msg<void>(obj(object), "release"); }

void MacPlatform::performWindowDrag(Ref panel) {
  // Prefers the mouse event the cat view is handling, which the core's drag belongs to; outside
  // such a handler it falls back to the application's current event.
  Id event = receiver_.currentEvent ? receiver_.currentEvent : bridge_.msg(app_, "currentEvent");
#if defined(TAVI_GNU_RUNTIME)
  dragByEvents(obj(panel), event);
#else
  bridge_.msg<void>(obj(panel), "performWindowDragWithEvent:", event);
#endif
}

#if defined(TAVI_GNU_RUNTIME)
// The drag is done by hand: the panel follows the pointer's offset from where the drag began until
// the left button comes up.
void MacPlatform::dragByEvents(Id panel, Id event) {
  if (!panel || !event) return;
  constexpr NSUInteger kLeftMouseUp = 2;
  constexpr NSUInteger kLeftMouseDragged = 6;
  // One bit per event type, so only left-button drags and releases are taken.
  constexpr NSUInteger kMask = (NSUInteger{1} << kLeftMouseUp) | (NSUInteger{1} << kLeftMouseDragged);
  Bridge& b = bridge_;
  Point start = mouseLocation();
  Point origin = b.msg<Rect>(panel, "frame").P;
  Id until = b.msg(b.cls("NSDate"), "distantFuture");
  // The timer's mode, so ticks keep arriving while the pet is held.
  Id mode = runLoopMode();
  for (;;) {
    // Waits without limit for the next matching event; other events stay queued.
    Id next = b.msg(app_, "nextEventMatchingMask:untilDate:inMode:dequeue:", kMask, until, mode, YES);
    // No event ends the drag.
    if (!next) return;
    Point at = mouseLocation();
    // Example: a panel at (100, 200) dragged from (500, 400) to (520, 390) moves to (120, 190).
    b.msg<void>(panel, "setFrameOrigin:", Point{origin.X + at.X - start.X, origin.Y + at.Y - start.Y});
    // The position is applied before this check, so the point of release counts too.
    if (b.msg<NSUInteger>(next, "type") == kLeftMouseUp) return;
  }
}
#endif

void MacPlatform::evaluateJavaScript(Ref webView, const std::string& script) {
  // No completion handler, so results and script errors are never seen.
  bridge_.msg<void>(obj(webView), "evaluateJavaScript:completionHandler:", bridge_.ns(script), nil);
}

// Brings TaVi to the front even while another application is active.
void MacPlatform::activate() { bridge_.msg<void>(app_, "activateIgnoringOtherApps:", YES); }

void MacPlatform::item(Id menu, const std::string& title, const char* action, const std::string& key) {
  Bridge& b = bridge_;
  Id entry = b.msg(b.alloc("NSMenuItem"), "initWithTitle:action:keyEquivalent:", b.ns(title), b.sel(action), b.ns(key));
  // Each item targets the delegate object; the menu keeps the item, so this reference is released.
  b.msg<void>(entry, "setTarget:", delegateObject_);
  b.msg<void>(menu, "addItem:", entry);
  b.msg<void>(entry, "release");
}

void MacPlatform::buildMenus(const std::string& menuTitle, const std::vector<MenuEntry>& entries,
                             const std::string& statusTitle) {
  Bridge& b = bridge_;
  // The same entries fill two menus: the application menu, hung under a top item of the main menu,
  // and the status item's menu.
  appMenu_ = b.msg(b.alloc("NSMenu"), "initWithTitle:", b.ns(menuTitle));
  Id mainMenu = b.msg(b.alloc("NSMenu"), "init");
  // The top item has no action; it only carries the submenu.
  Id top = b.msg(b.alloc("NSMenuItem"), "initWithTitle:action:keyEquivalent:", b.ns(menuTitle), SEL{nullptr}, b.ns(""));
  b.msg<void>(top, "setSubmenu:", appMenu_);
  b.msg<void>(mainMenu, "addItem:", top);
  b.msg<void>(app_, "setMainMenu:", mainMenu);

  statusMenu_ = b.msg(b.alloc("NSMenu"), "initWithTitle:", b.ns(menuTitle));
  for (Id menu : {appMenu_, statusMenu_}) {
    for (const MenuEntry& e : entries) {
      if (e.Separator) {
        // separatorItem is autoreleased, so nothing is released for it.
        b.msg<void>(menu, "addItem:", b.msg(b.cls("NSMenuItem"), "separatorItem"));
      } else {
        item(menu, e.Title, actionSelector(e.Action), e.Key);
      }
    }
  }

  // There is no status bar under X11: GNUstep answers nil here.
  statusItem_ =
      b.msg(b.msg(b.msg(b.cls("NSStatusBar"), "systemStatusBar"), "statusItemWithLength:", kVariableStatusItemLength),
            "retain");
  // statusItem_ may be nil; every message to it then does nothing.
  b.msg<void>(b.msg(statusItem_, "button"), "setTitle:", b.ns(statusTitle));
  b.msg<void>(statusItem_, "setMenu:", statusMenu_);
}

void MacPlatform::setStatusTitle(const std::string& title) {
  bridge_.msg<void>(bridge_.msg(statusItem_, "button"), "setTitle:", bridge_.ns(title));
}

void MacPlatform::popUpStatusMenu(Ref atView) {
  Id event = receiver_.currentEvent ? receiver_.currentEvent : bridge_.msg(app_, "currentEvent");
  // Uses the handled mouse event, when there is one, for where the menu appears over atView.
  bridge_.msg<void>(bridge_.cls("NSMenu"), "popUpContextMenu:withEvent:forView:", statusMenu_, event, obj(atView));
}

Ref MacPlatform::installHotkey() {
  Ref hotkey = installCarbonHotkey(options_.carbon, &receiver_);
  // Kept for capabilities; any failure inside Carbon yields 0.
  hotkeyInstalled_ = hotkey != 0;
  return hotkey;
}

std::optional<std::string> MacPlatform::runSavePanel(const std::string& suggestedName) {
  Bridge& b = bridge_;
  Id panel = b.msg(b.cls("NSSavePanel"), "savePanel");
  if (!panel) return std::nullopt;
  b.msg<void>(panel, "setNameFieldStringValue:", b.ns(suggestedName));
  // Cancel, a panel that cannot be made, or an empty path all give nothing.
  if (b.msg<NSInteger>(panel, "runModal") != kModalResponseOK) return std::nullopt;
  std::string path = b.str(b.msg(b.msg(panel, "URL"), "path"));
  if (path.empty()) return std::nullopt;
  return path;
}

std::optional<std::string> MacPlatform::runOpenPanel() {
  Bridge& b = bridge_;
  Id panel = b.msg(b.cls("NSOpenPanel"), "openPanel");
  if (!panel) return std::nullopt;
  // One file only, no folders.
  b.msg<void>(panel, "setCanChooseDirectories:", NO);
  b.msg<void>(panel, "setAllowsMultipleSelection:", NO);
  if (b.msg<NSInteger>(panel, "runModal") != kModalResponseOK) return std::nullopt;
  std::string path = b.str(b.msg(b.msg(panel, "URL"), "path"));
  if (path.empty()) return std::nullopt;
  return path;
}

bool MacPlatform::openURL(const std::string& url) {
  Bridge& b = bridge_;
  // True only when the workspace reports it opened the link.
  return b.msg<BOOL>(b.msg(b.cls("NSWorkspace"), "sharedWorkspace"),
                     "openURL:", b.msg(b.cls("NSURL"), "URLWithString:", b.ns(url))) != NO;
}

Id MacPlatform::runLoopMode() {
  // Reads the mode string constant exported by the loaded framework; when it is absent or null, a
  // string naming the default mode is used.
  if (void* symbol = ::dlsym(RTLD_DEFAULT, kRunLoopModeSymbol)) {
    if (Id mode = *static_cast<Id*>(symbol)) return mode;
  }
  return bridge_.ns("kCFRunLoopDefaultMode");
}

Ref MacPlatform::startRepeatingTimer(double intervalSeconds) {
  Bridge& b = bridge_;
  // Made unscheduled, then added to the main run loop in runLoopMode(), so it fires in those
  // modes; each firing sends tick: to the delegate object.
  Id timer = b.msg(b.cls("NSTimer"), "timerWithTimeInterval:target:selector:userInfo:repeats:", intervalSeconds,
                   delegateObject_, b.sel("tick:"), nil, YES);
  // Kept, so the reference stays good after the run loop lets it go.
  b.msg<void>(timer, "retain");
  b.msg<void>(b.msg(b.cls("NSRunLoop"), "mainRunLoop"), "addTimer:forMode:", timer, runLoopMode());
  return ref(timer);
}

// Stops future firings; the retain taken at start is still balanced only by release.
void MacPlatform::invalidateTimer(Ref timer) { bridge_.msg<void>(obj(timer), "invalidate"); }

// On quit the process ends from terminate: without this call returning.
void MacPlatform::run() { bridge_.msg<void>(app_, "run"); }

// Leads to applicationWillTerminate:, which tells the core willTerminate before the process ends.
void MacPlatform::terminate() { bridge_.msg<void>(app_, "terminate:", nil); }

}  // namespace tavi::mac
