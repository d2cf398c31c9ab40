#include "settings/rpc.h"

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "behaviour/activity.h"
#include "behaviour/floor.h"
#include "behaviour/quiet.h"
#include "broadcast/broadcast_manager_api.h"
#include "controls/controls.h"
#include "core/autostart.h"
#include "core/config_file.h"
#include "core/desktop_prefs.h"
#include "core/files.h"
#include "core/prefs.h"
#include "media/cards.h"
#include "pet/pet.h"
#include "settings/apple_model.h"
#include "settings/capabilities.h"
#include "settings/in_force.h"
#include "settings/settings_window.h"
#include "studio/pixel_cats.h"
#include "studio/pixel_saves.h"
#include "studio/pixel_store.h"

namespace tavi {
namespace {

constexpr const char* kFailure = R"({"ok":false})";

struct AppRequest {
  std::string Action;
  std::string Key;
  std::string Settings;  // raw JSON text, empty when absent
};

bool decodeAppRequest(const std::string& payload, AppRequest& out) {
  using json::Field;
  using json::Node;
  auto doc = json::parse(payload);
  if (!doc) return false;
  return json::decodeRecord(*doc, {
                                      Field{"action", [&](const Node& n) { return json::readString(n, out.Action); }},
                                      Field{"key", [&](const Node& n) { return json::readString(n, out.Key); }},
                                      Field{"settings",
                                            [&](const Node& n) {
                                              out.Settings = json::toText(n);
                                              return true;
                                            }},
                                  });
}

// The page hears nothing of broadcasts while the pet is paused or the user
// asked the studio for quiet.
bool broadcastsAllowed(const AppState& s) { return s.run.running && !prefTrue(s.studio.pixelPrefs, "focus"); }

std::string messageJSON(const std::optional<BroadcastMessage>& message) {
  if (!message) return "null";
  json::Writer w;
  writeBroadcastMessage(w, *message);
  return w.take();
}

// Reads answer at once; a save answers once it is on disk.
void studioCall(AppState& s, std::int64_t id, const std::string& payload) {
  if (payload.empty() || payload == "null") {
    // A read after a save sees it: the page is answered in the order it asked.
    finishStudioSaves(s);
    appleReply(s, id, encodePixelPayload(readPixelPayload(parentDirectory(s.settingsPath))));
    return;
  }
  auto doc = json::parse(payload);
  PixelPayload p;
  if (!doc || !decodePixelPayload(*doc, p)) {
    appleReply(s, id, kFailure);
    return;
  }
  saveStudioInBackground(s, std::move(p),
                         [id](AppState& st, bool ok) { appleReply(st, id, ok ? R"({"ok":true})" : kFailure); });
}

std::string currentCall(AppState& s, const std::string& payload) {
  std::string id;
  // A request that does not decode asks about the empty id, which is never current.
  if (auto doc = json::parse(payload)) {
    static_cast<void>(
        json::decodeRecord(*doc, {json::Field{"id", [&](const json::Node& n) { return json::readString(n, id); }}}));
  }
  bool current =
      broadcastsAllowed(s) && s.broadcast.broadcastManager && broadcastCurrent(s.broadcast.broadcastManager.get(), id);
  return current ? R"({"current":true})" : R"({"current":false})";
}

std::string broadcastCall(AppState& s) {
  std::optional<BroadcastMessage> message;
  if (broadcastsAllowed(s) && s.broadcast.broadcastManager) message = broadcastPeek(s.broadcast.broadcastManager.get());
  return messageJSON(message);
}

// The desktop preferences and the autostart entry. A payload (empty or null
// only reads) may carry "autostart" (true or false) and "prefs" (an object of
// the preferences to change). The reply always tells the truth after the call:
// "autostart" as read back from the entry (null where the desktop has none),
// "prefs" as they are in force, "ok" false when any change failed, and
// "autostartRefused": "path" when the entry was not written because no entry
// could start this program's path (the page says why).
std::string desktopCall(AppState& s, const std::string& payload) {
  bool ok = true;
  bool refused = false;
  if (!payload.empty() && payload != "null") {
    std::optional<bool> autostart;
    std::optional<json::Node> prefs;
    auto doc = json::parse(payload);
    ok = doc && doc->kind == json::Node::Kind::Object &&
         json::decodeRecord(*doc, {
                                      json::Field{"autostart",
                                                  [&](const json::Node& n) {
                                                    if (n.kind != json::Node::Kind::Bool) return false;
                                                    autostart = n.boolean;
                                                    return true;
                                                  }},
                                      json::Field{"prefs",
                                                  [&](const json::Node& n) {
                                                    prefs = n;
                                                    return true;
                                                  }},
                                  });
    if (ok && autostart) {
      refused = *autostart && !s.autostartPath.empty() && !autostartEntry(s.executablePath).ok();
      ok = !refused && !s.autostartPath.empty() && setAutostart(s.autostartPath, s.executablePath, *autostart).ok();
    }
    if (ok && prefs) {
      DesktopPrefs next = s.desktopPrefs;
      ok = applyDesktopPrefs(*prefs, next);
      // Where the cat lives is chosen by dropping it there, not by the page.
      next.CatMonitor = s.desktopPrefs.CatMonitor;
      ok = ok && saveDesktopPrefs(s.desktopPrefsPath, next).ok();
      if (ok) setDesktopPrefs(s, std::move(next));
      // The full-screen and floor switches take effect at once.
      updateQuiet(s);
      watchFloor(s);
    }
  }
  json::Writer w;
  w.beginObject();
  w.key("autostart");
  if (s.autostartPath.empty()) {
    w.null();
  } else {
    w.boolean(autostartEnabled(s.autostartPath));
  }
  if (refused) w.key("autostartRefused").string("path");
  w.key("ok").boolean(ok);
  w.key("prefs").raw(encodeDesktopPrefs(s.desktopPrefs));
  w.endObject();
  return w.take();
}

void play(AppState& s, std::int64_t id, const AppRequest& req) {
  if (!isEnabled(s.currentConfig, req.Key)) {
    appleReply(s, id, R"({"error":"activity_disabled","ok":false})");
    return;
  }
  resume(s, req.Key);
  appleReply(s, id, stateReply(s));
}

void saveSettings(AppState& s, std::int64_t id, const AppRequest& req) {
  AppleConversion conv = configFromApple(req.Settings, s.currentConfig);
  if (conv.error.failed() || saveConfig(s.settingsPath, conv.config).failed()) {
    appleReply(s, id, kFailure);
    return;
  }
  putConfigInForce(s, std::move(conv.config));
  redrawCat(s);
  readBounds(s);
  std::string reply = stateReply(s);
  syncUI(s);
  appleReply(s, id, reply);
}

void claimBroadcast(AppState& s, std::int64_t id, const AppRequest& req) {
  // A claim counts a showing, so only a page the user can see may make
  // one; with the settings window hidden the panel beside the cat shows
  // the message instead.
  std::optional<BroadcastMessage> message;
  if (broadcastsAllowed(s) && s.broadcast.broadcastManager && s.platform.isVisible(s.page.settingsWindow)) {
    message = broadcastClaim(s.broadcast.broadcastManager.get(), req.Key);
  }
  appleReply(s, id, R"({"message":)" + messageJSON(message) + R"(,"ok":true})");
}

using AppAction = void (*)(AppState&, std::int64_t, const AppRequest&);

// The actions of the "app" resource. Each answers through appleReply itself,
// because "quit" must answer before the program ends. The names are also the
// page's list (page/js/contract.js).
constexpr std::pair<std::string_view, AppAction> kAppActions[] = {
    {"config", [](AppState& s, std::int64_t id, const AppRequest&) { appleReply(s, id, stateReply(s)); }},
    {"play", play},
    {"pause",
     [](AppState& s, std::int64_t id, const AppRequest&) {
       toggle(s);
       appleReply(s, id, stateReply(s));
     }},
    {"save", saveSettings},
    {"quit",
     [](AppState& s, std::int64_t id, const AppRequest&) {
       appleReply(s, id, stateReply(s));
       quit(s);
     }},
    {"cards",
     [](AppState& s, std::int64_t id, const AppRequest&) {
       std::string before = stateReply(s);
       closeMedia(s);
       appleReply(s, id, before);
     }},
    {"support",
     [](AppState& s, std::int64_t id, const AppRequest&) {
       std::string before = stateReply(s);
       openSupport(s);
       appleReply(s, id, before);
     }},
    {"controls",
     [](AppState& s, std::int64_t id, const AppRequest&) {
       showSettings(s);
       appleReply(s, id, stateReply(s));
     }},
    {"broadcast_claim", claimBroadcast},
};

void appCall(AppState& s, std::int64_t id, const std::string& payload) {
  AppRequest req;
  if (!decodeAppRequest(payload, req)) {
    appleReply(s, id, kFailure);
    return;
  }
  for (const auto& [name, run] : kAppActions) {
    if (name == req.Action) {
      run(s, id, req);
      return;
    }
  }
  appleReply(s, id, kFailure);
}

using Resource = void (*)(AppState&, std::int64_t, const std::string&);

// The RPC resources, and the page's list of them (page/js/contract.js).
constexpr std::pair<std::string_view, Resource> kResources[] = {
    {"app", appCall},
    {"studio", studioCall},
    {"updates", [](AppState& s, std::int64_t id, const std::string&) { appleReply(s, id, "null"); }},
    {"broadcast", [](AppState& s, std::int64_t id, const std::string&) { appleReply(s, id, broadcastCall(s)); }},
    {"broadcastCurrent",
     [](AppState& s, std::int64_t id, const std::string& payload) { appleReply(s, id, currentCall(s, payload)); }},
    {"desktop",
     [](AppState& s, std::int64_t id, const std::string& payload) { appleReply(s, id, desktopCall(s, payload)); }},
    {"capabilities", [](AppState& s, std::int64_t id, const std::string&) { appleReply(s, id, capabilitiesReply(s)); }},
};

template <class Table>
std::vector<std::string_view> names(const Table& table) {
  std::vector<std::string_view> out;
  for (const auto& entry : table) out.push_back(entry.first);
  return out;
}

}  // namespace

std::string stateReply(const AppState& s) {
  json::Writer w;
  w.beginObject();
  w.key("activity").string(s.activity.mode);
  w.key("ok").boolean(true);
  w.key("paused").boolean(!s.run.running);
  w.key("settings");
  writeAppleSettings(w, appleFromConfig(s.currentConfig));
  w.endObject();
  return w.take();
}

void appleReply(AppState& s, std::int64_t id, const std::string& replyJSON) {
  s.platform.evaluateJavaScript(s.page.webView,
                                "window.TaviRPC&&window.TaviRPC.resolve(" + std::to_string(id) + "," + replyJSON + ")");
}

void appleRPC(AppState& s, std::int64_t id, const std::string& resource, const std::string& payload) {
  if (id < 1 || id > kMaxRPCId) return;
  for (const auto& [name, run] : kResources) {
    if (name == resource) {
      run(s, id, payload);
      return;
    }
  }
  appleReply(s, id, kFailure);
}

std::vector<std::string_view> rpcResources() { return names(kResources); }

std::vector<std::string_view> appActions() { return names(kAppActions); }

}  // namespace tavi
