// The settings window, seen from the cat's program: a stand-in for the
// window that tavi-settings shows (platform/gtk/page_host), spoken to over
// a socket pair (platform/gtk/page_link.h).
//
// The core keeps its calls (createSettingsWindow, loadSettingsPage,
// unloadSettingsPage, makeKeyAndOrderFront, orderOut, isVisible, frame,
// evaluateJavaScript) and its delegate's (scriptMessage, decideNavigation,
// windowShouldClose). The other program starts when the window is to show
// while the core holds the page as loaded, and ends when the core drops the
// page; so this process never loads WebKit for its settings. Showing is at
// once: the other program's window appears in the page's colour and the
// page paints into it.
//
// The other program may end at any moment (a crash, kill -9): the core then
// hears `settingsPageGone` and the next showing starts it again. What it
// sends is read with bounded memory: a line longer than the page's largest
// message ends it, and each line is parsed with a handful of nodes at most.
#include <gio/gio.h>
#include <glib-unix.h>
#include <malloc.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "core/json.h"
#include "platform/gtk/gtk_platform.h"
#include "platform/gtk/page_link.h"

namespace tavi {
namespace {

// The page's background (page/css/style.css, --bg): what the window shows
// until the page paints.
constexpr const char* kPageBackground = "#fbf1e6";
// Its text colour (--ink), for what the window says until then.
constexpr const char* kPageInk = "#3a281d";
// Scripts waiting for a program that reads none are dropped past this, and
// that program ended.
constexpr std::size_t kMaxOutbox = 2 * kPageLinkMaxLine;
// Past this, a line's memory is handed back to the system once it is read.
constexpr std::size_t kLargeLine = 1u << 20;
// A line names its kind and one or two values.
constexpr std::size_t kMaxLineNodes = 8;

gboolean onHostReadable(gint, GIOCondition, gpointer self) {
  static_cast<GtkPlatform*>(self)->hostRead();
  return G_SOURCE_CONTINUE;
}

gboolean onHostWritable(gint, GIOCondition, gpointer self) {
  static_cast<GtkPlatform*>(self)->hostFlush();
  return G_SOURCE_CONTINUE;
}

gboolean onSettingsIdle(gpointer self) {
  static_cast<GtkPlatform*>(self)->startHost();
  return G_SOURCE_REMOVE;
}

void onHostExited(GObject* source, GAsyncResult* result, gpointer) {
  g_subprocess_wait_finish(G_SUBPROCESS(source), result, nullptr);
  g_object_unref(source);
}

gboolean forceExit(gpointer process) {
  // A program that did not end when asked is ended; it holds nothing.
  g_subprocess_force_exit(G_SUBPROCESS(process));
  g_object_unref(process);
  return G_SOURCE_REMOVE;
}

std::string hostProgram(const std::optional<std::string>& exe) {
  if (!exe) return {};
  std::filesystem::path dir = std::filesystem::path(*exe).parent_path();
  for (const std::filesystem::path& p : {dir / kPageHostName, dir / ".." / "libexec" / "tavi" / kPageHostName}) {
    if (g_file_test(p.c_str(), G_FILE_TEST_IS_EXECUTABLE)) return p.lexically_normal();
  }
  return {};
}

}  // namespace

WindowAndWebView GtkPlatform::createSettingsWindow(const SettingsWindowOptions& options) {
  if (settingsWindow_) return {settingsWindow_, settingsView_};
  settingsWindow_ = add(SettingsHostWindow{});
  settingsView_ = add(PageView{settingsWindow_});
  settingsOptions_ = options;
  settingsFragment_.clear();
  settingsPageWanted_ = true;
  settingsShown_ = false;
  return {settingsWindow_, settingsView_};
}

void GtkPlatform::loadSettingsPage(Ref window, const std::string& fragment) {
  if (window == 0 || window != settingsWindow_) return;
  settingsFragment_ = fragment;
  settingsPageWanted_ = true;
  // Started when the window shows, which follows at once.
  if (settingsShown_ && !host_ && !settingsIdle_) settingsIdle_ = g_idle_add(onSettingsIdle, this);
}

void GtkPlatform::unloadSettingsPage(Ref window) {
  if (window == 0 || window != settingsWindow_) return;
  settingsPageWanted_ = false;
  if (settingsIdle_) g_source_remove(settingsIdle_);
  settingsIdle_ = 0;
  endHost();
}

void GtkPlatform::showSettingsHost() {
  settingsShown_ = true;
  if (!settingsPageWanted_) return;
  if (host_) {
    hostSend(R"({"t":"show"})");
  } else if (!settingsIdle_) {
    // Once the main loop runs: at start-up the cat is on screen first.
    settingsIdle_ = g_idle_add_full(G_PRIORITY_LOW, onSettingsIdle, this, nullptr);
  }
  // The activation is the other program's, with its own timestamp.
  lastKeyWindow_ = nullptr;
}

void GtkPlatform::hideSettingsHost() {
  settingsShown_ = false;
  hostFrame_.reset();
  if (host_) hostSend(R"({"t":"hide"})");
  hostActive_ = false;
  yieldToSettings(false);
}

void GtkPlatform::startHost() {
  settingsIdle_ = 0;
  if (host_ || !settingsPageWanted_ || !settingsWindow_) return;
  std::string program = hostProgram(executablePath());
  int fds[2];
  if (program.empty() || socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
    std::fprintf(stderr, "TaVi: cannot start %s, the settings window\n", kPageHostName);
    hostGone();
    return;
  }
  GSubprocessLauncher* launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_NONE);
  g_subprocess_launcher_take_fd(launcher, fds[1], 3);
  // The road this program took (native Wayland or X11, maybe through
  // XWayland), whatever the session's environment says: stacking below
  // the settings window needs both on X11.
  g_subprocess_launcher_setenv(launcher, "GDK_BACKEND", nativeWayland() ? "wayland" : "x11", TRUE);
  GError* error = nullptr;
  host_ = g_subprocess_launcher_spawn(launcher, &error, program.c_str(), "--fd=3", nullptr);
  g_object_unref(launcher);
  if (!host_) {
    std::fprintf(stderr, "TaVi: cannot start %s: %s\n", program.c_str(), error ? error->message : "");
    g_clear_error(&error);
    ::close(fds[0]);
    hostGone();
    return;
  }
  g_subprocess_wait_async(host_, nullptr, onHostExited, g_object_ref(host_));
  hostFd_ = fds[0];
  g_unix_set_fd_nonblocking(hostFd_, TRUE, nullptr);
  hostReadWatch_ =
      g_unix_fd_add(hostFd_, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), onHostReadable, this);
  hostIn_.clear();
  hostOut_.clear();
  hostXid_ = 0;
  hostActive_ = false;

  const SettingsWindowOptions& o = settingsOptions_;
  json::Writer w;
  w.beginObject();
  w.key("t").string("open");
  w.key("title").string(o.Title);
  w.key("w").integer(static_cast<std::int64_t>(o.ContentSize.W));
  w.key("h").integer(static_cast<std::int64_t>(o.ContentSize.H));
  w.key("minW").integer(static_cast<std::int64_t>(o.MinSize.W));
  w.key("minH").integer(static_cast<std::int64_t>(o.MinSize.H));
  w.key("page").string(o.PagePath);
  w.key("read").string(o.ReadAccessPath);
  w.key("handler").string(o.HandlerName);
  w.key("fragment").string(settingsFragment_);
  w.key("background").string(kPageBackground);
  w.key("ink").string(kPageInk);
  // Said by the window, in the page's language, while the page starts.
  bool persian = settingsLanguage_ == "fa";
  w.key("waiting").string(persian ? "در حال باز کردن تنظیمات…" : "Opening the settings…");
  w.key("dir").string(persian ? "rtl" : "ltr");
  w.key("show").boolean(settingsShown_);
  // The menu's key equivalents, with Ctrl, as the menu has them.
  w.key("keys").beginArray();
  for (std::size_t i = 0; i < menuEntries_.size(); ++i) {
    const MenuEntry& e = menuEntries_[i];
    if (e.Separator || e.Key.size() != 1) continue;
    w.beginObject().key("k").string(e.Key).key("i").integer(static_cast<std::int64_t>(i)).endObject();
  }
  w.endArray();
  w.endObject();
  hostSend(w.take());
}

void GtkPlatform::endHost() {
  if (settingsIdle_) g_source_remove(settingsIdle_);
  settingsIdle_ = 0;
  if (hostReadWatch_) g_source_remove(hostReadWatch_);
  if (hostWriteWatch_) g_source_remove(hostWriteWatch_);
  hostReadWatch_ = hostWriteWatch_ = 0;
  // Closing our end is the word to end; it is made sure of shortly after.
  if (hostFd_ >= 0) ::close(hostFd_);
  hostFd_ = -1;
  if (host_) g_timeout_add_seconds(5, forceExit, host_);
  host_ = nullptr;
  hostIn_.clear();
  hostIn_.shrink_to_fit();
  hostOut_.clear();
  hostOut_.shrink_to_fit();
  hostXid_ = 0;
  hostFrame_.reset();
  if (hostActive_) {
    hostActive_ = false;
    yieldToSettings(false);
  }
}

void GtkPlatform::hostGone() {
  // Unasked: the page went with the program. The core hears of it and loads
  // the page anew when the window is next shown.
  endHost();
  settingsShown_ = false;
  yieldToSettings(false);
  if (!settingsPageWanted_) return;
  settingsPageWanted_ = false;
  if (delegate_) delegate_->settingsPageGone(settingsWindow_);
}

void GtkPlatform::hostSend(const std::string& line) {
  if (hostFd_ < 0) return;
  if (hostOut_.size() + line.size() > kMaxOutbox) {
    hostGone();
    return;
  }
  hostOut_ += line;
  hostOut_ += '\n';
  if (!hostWriteWatch_) hostFlush();
}

void GtkPlatform::hostFlush() {
  while (!hostOut_.empty() && hostFd_ >= 0) {
    ssize_t n = ::send(hostFd_, hostOut_.data(), hostOut_.size(), MSG_NOSIGNAL);
    if (n > 0) {
      hostOut_.erase(0, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!hostWriteWatch_) hostWriteWatch_ = g_unix_fd_add(hostFd_, G_IO_OUT, onHostWritable, this);
      return;
    }
    hostGone();
    return;
  }
  if (hostWriteWatch_) g_source_remove(hostWriteWatch_);
  hostWriteWatch_ = 0;
}

void GtkPlatform::hostRead() {
  char buffer[65536];
  for (;;) {
    if (hostFd_ < 0) return;
    ssize_t n = ::read(hostFd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n <= 0) {
      hostGone();
      return;
    }
    std::size_t scanned = hostIn_.size();
    hostIn_.append(buffer, static_cast<std::size_t>(n));
    std::size_t start = 0;
    for (std::size_t nl; (nl = hostIn_.find('\n', scanned)) != std::string::npos; start = scanned = nl + 1) {
      std::string line = hostIn_.substr(start, nl - start);
      hostLine(line);
      // The line may have ended the program (a close that hid, a gone page).
      if (hostFd_ < 0) return;
    }
    hostIn_.erase(0, start);
    if (start > kLargeLine) {
      // A large line (the page's hand-over, a studio save) left megabytes
      // of freed heap that the allocator keeps; a hidden cat should not.
      if (hostIn_.empty()) std::string().swap(hostIn_);
      malloc_trim(0);
    }
    if (hostIn_.size() > kPageLinkMaxLine) {
      std::fprintf(stderr, "TaVi: %s sent an overlong line; it is ended\n", kPageHostName);
      hostGone();
      return;
    }
  }
}

void GtkPlatform::hostLine(const std::string& line) {
  auto doc = json::parse(line, kMaxLineNodes);
  if (!doc || doc->kind != json::Node::Kind::Object) return;
  std::string kind, text;
  bool on = false, hasText = false;
  std::int64_t id = 0, x = 0, y = 0, w = 0, h = 0;
  json::decodeRecord(*doc, {
                               json::Field{"t", [&](const json::Node& n) { return json::readString(n, kind); }},
                               json::Field{"b",
                                           [&](const json::Node& n) {
                                             hasText = true;
                                             return json::readString(n, text);
                                           }},
                               json::Field{"u", [&](const json::Node& n) { return json::readString(n, text); }},
                               json::Field{"on", [&](const json::Node& n) { return json::readBool(n, on); }},
                               json::Field{"id", [&](const json::Node& n) { return json::readInt(n, id); }},
                               json::Field{"x", [&](const json::Node& n) { return json::readInt(n, x); }},
                               json::Field{"y", [&](const json::Node& n) { return json::readInt(n, y); }},
                               json::Field{"w", [&](const json::Node& n) { return json::readInt(n, w); }},
                               json::Field{"h", [&](const json::Node& n) { return json::readInt(n, h); }},
                           });
  if (kind == "msg") {
    if (!delegate_) return;
    ScriptMessage message;
    // Only the bridge in the page's own top frame posts (see page_host).
    message.IsMainFrame = true;
    message.BodyIsString = hasText;
    message.Body = std::move(text);
    delegate_->scriptMessage(settingsView_, message);
  } else if (kind == "xid") {
    hostXid_ = id > 0 ? static_cast<unsigned long>(id) : 0;
    if (hostActive_) yieldToSettings(true);
  } else if (kind == "frame") {
    // Placed, moved or resized: the core looks again whether the window
    // covers the cat. A frame no screen could hold is not one.
    constexpr std::int64_t kFar = 1 << 20;
    if (w <= 0 || h <= 0 || w > kFar || h > kFar || x < -kFar || x > kFar || y < -kFar || y > kFar) return;
    auto d = [](std::int64_t v) { return static_cast<double>(v); };
    hostFrame_ = Rect{{d(x), d(y)}, {d(w), d(h)}};
    if (settingsShown_) desktopMayHaveChanged();
  } else if (kind == "active") {
    hostActive_ = on;
    if (settingsShown_) yieldToSettings(on);
  } else if (kind == "link") {
    // Refused over there in any case; the core may open it in the browser.
    if (delegate_) delegate_->decideNavigation(settingsView_, navigationRequest(text.c_str()));
  } else if (kind == "menu") {
    if (delegate_ && id >= 0 && static_cast<std::size_t>(id) < menuEntries_.size() && !menuEntries_[id].Separator)
      delegate_->menuAction(menuEntries_[id].Action);
  } else if (kind == "close") {
    bool closeIt = delegate_ ? delegate_->windowShouldClose(settingsWindow_) : true;
    if (closeIt) orderOut(settingsWindow_);
  }
}

Rect GtkPlatform::settingsFrame() {
  // Unknown until the window said where it is (and on native Wayland, where
  // its X11 coordinates are not the cat's).
  if (!settingsShown_ || !hostFrame_ || nativeWayland()) return {};
  const Rect& f = *hostFrame_;
  return Rect{{f.P.X, screenHeight() - f.P.Y - f.S.H}, f.S};
}

NavigationRequest navigationRequest(const char* uri) {
  NavigationRequest r;
  if (!uri) return r;
  r.URL = uri;
  if (GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr)) {
    if (const char* scheme = g_uri_get_scheme(parsed)) r.Scheme = scheme;
    if (const char* host = g_uri_get_host(parsed)) r.Host = host;
    g_uri_unref(parsed);
  } else if (gchar* scheme = g_uri_parse_scheme(uri)) {
    r.Scheme = scheme;
    g_free(scheme);
  }
  return r;
}

// Only the settings page runs scripts: the cards are drawn natively.
void GtkPlatform::evaluateJavaScript(Ref webView, const std::string& script) {
  if (webView && (webView == settingsView_ || webView == settingsWindow_)) evaluateInSettings(script);
}

void GtkPlatform::evaluateInSettings(const std::string& script) {
  if (!host_) return;
  json::Writer w;
  w.beginObject();
  w.key("t").string("js");
  w.key("s").string(script);
  w.endObject();
  hostSend(w.take());
}

}  // namespace tavi
