#include "settings/commands.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "behaviour/activity.h"
#include "controls/controls.h"
#include "core/config_file.h"
#include "core/files.h"
#include "core/json.h"
#include "media/cards.h"
#include "pet/pet.h"
#include "settings/backup.h"
#include "settings/rpc.h"
#include "settings/settings_window.h"
#include "studio/pixel_cats.h"
#include "studio/pixel_store.h"

namespace tavi {
namespace {

// A larger body is refused before it is parsed.
constexpr std::size_t kMaxBody = 2'000'000;

struct PageMessage {
  std::string Command;
  std::string Backup;
  Config ConfigValue;
  std::int64_t RPCId = 0;
  std::string Resource;
  std::string Payload;  // raw JSON text, empty when absent
  std::string Key;
  PixelPayload Pixel;   // "studio" only: the payload decoded again
};

bool decodePageMessage(const std::string& body, PageMessage& out) {
  using json::Field;
  using json::Node;
  auto doc = json::parse(body);
  if (!doc || doc->kind != Node::Kind::Object) return false;
  bool ok = json::decodeRecord(
      *doc, {
                Field{"command", [&](const Node& n) { return json::readString(n, out.Command); }},
                Field{"backup", [&](const Node& n) { return json::readString(n, out.Backup); }},
                Field{"config", [&](const Node& n) { return readConfig(n, out.ConfigValue); }},
                Field{"rpcId", [&](const Node& n) { return json::readInt(n, out.RPCId); }},
                Field{"resource", [&](const Node& n) { return json::readString(n, out.Resource); }},
                Field{"payload",
                      [&](const Node& n) {
                        out.Payload = json::toText(n);
                        return true;
                      }},
                Field{"key", [&](const Node& n) { return json::readString(n, out.Key); }},
            });
  if (!ok) return false;
  if (out.Command == "studio") {
    // A payload that does not decode leaves the record partly filled; the
    // store's validation turns that into a refusal.
    if (auto payload = json::parse(out.Payload)) static_cast<void>(decodePixelPayload(*payload, out.Pixel));
  }
  return true;
}

void answer(AppState& s, const std::string& script) { s.platform.evaluateJavaScript(s.webView, script); }

void save(AppState& s, const Config& c) {
  if (validate(c).failed()) return;
  if (saveConfig(s.settingsPath, c).failed()) {
    answer(s, "window.saveFailed&&window.saveFailed()");
    return;
  }
  s.currentConfig = c;
  hideSettings(s);
  s.shownFrame = -1;
  readBounds(s);
  s.running = true;
  startMode(s, nextKey(s.random, "", s.currentConfig));
  syncUI(s);
}

void tryActivity(AppState& s, const std::string& key) {
  // The configuration in force decides, not the one being edited in the page.
  if (!isEnabled(s.currentConfig, key)) return;
  hideSettings(s);
  s.running = true;
  startMode(s, key);
  syncUI(s);
}

void saveStudio(AppState& s, const PixelPayload& p) {
  Status saved = savePixelPayload(s.random, parentDirectory(s.settingsPath), p.Preferences, p.Sprites);
  if (saved.ok()) showSavedStudio(s);
  answer(s, std::string("window.pixelSaved&&window.pixelSaved(") + (saved.ok() ? "true" : "false") + ")");
}

void sendStudio(AppState& s) {
  PixelPayload p = readPixelPayload(parentDirectory(s.settingsPath));
  answer(s, "window.pixelReceive&&window.pixelReceive(" + encodePixelPayload(p) + ")");
}

}  // namespace

void handleMessage(AppState& s, const ScriptMessage& message) {
  if (!message.IsMainFrame || !message.BodyIsString) return;
  if (message.Body.size() > kMaxBody) return;
  PageMessage m;
  if (!decodePageMessage(message.Body, m)) return;
  const std::string& c = m.Command;
  if (c == "ready") {
    syncUI(s);
  } else if (c == "save") {
    save(s, m.ConfigValue);
  } else if (c == "try") {
    tryActivity(s, m.Key);
  } else if (c == "toggle") {
    if (s.pausedForSettings) hideSettings(s);
    toggle(s);
  } else if (c == "discard") {
    hideSettings(s);
    syncUI(s);
  } else if (c == "quit") {
    quit(s);
  } else if (c == "support") {
    // The support link, as openSupport opens it; when no browser takes it
    // the page is told, with the link, so that it can show it instead.
    if (!s.platform.openURL(s.build.SupportURL)) {
      json::Writer link;
      link.string(s.build.SupportURL);
      answer(s, "window.supportFailed&&window.supportFailed(" + link.take() + ")");
    }
  } else if (c == "account") {
    s.platform.openURL(s.build.ServiceURL + "/account/");
  } else if (c == "closeMedia") {
    closeMedia(s);
  } else if (c == "studio") {
    saveStudio(s, m.Pixel);
  } else if (c == "pixelReady") {
    sendStudio(s);
  } else if (c == "exportBackup") {
    exportBackup(s, m.Backup);
  } else if (c == "importBackup") {
    importBackup(s);
  } else if (c == "appleRPC") {
    appleRPC(s, m.RPCId, m.Resource, m.Payload);
  }
}

}  // namespace tavi
