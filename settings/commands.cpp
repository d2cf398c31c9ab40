#include "settings/commands.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "behaviour/activity.h"
#include "controls/controls.h"
#include "core/config_file.h"
#include "core/files.h"
#include "core/json.h"
#include "media/cards.h"
#include "pet/pet.h"
#include "settings/backup.h"
#include "settings/in_force.h"
#include "settings/rpc.h"
#include "settings/settings_window.h"
#include "studio/pixel_cats.h"
#include "studio/pixel_saves.h"
#include "studio/pixel_store.h"

namespace tavi {
namespace {

constexpr std::size_t kMaxBody = kMaxMessageBytes;
constexpr std::size_t kMaxNodes = kMaxMessageValues;
// The page's state handed over before its release is one string, larger
// than any other message.
constexpr std::string_view kSnapshotHead = R"({"command":"pageSnapshot",)";

struct PageMessage {
  std::string Command;
  std::string Backup;
  Config ConfigValue;
  std::int64_t RPCId = 0;
  std::string Resource;
  std::string Payload;  // raw JSON text, empty when absent
  std::string Key;
  PixelPayload Pixel;    // "studio" only: the payload decoded
  bool Unsaved = false;  // "pageState"
  std::string Tab;       // "pageState"
  std::string State;     // "pageSnapshot"
};

bool decodePageMessage(const std::string& body, PageMessage& out) {
  using json::Field;
  using json::Node;
  const Node* payload = nullptr;  // the last "payload" member, inside `doc`
  auto doc = json::parse(body, kMaxNodes);
  if (!doc || doc->kind != Node::Kind::Object) return false;
  bool ok =
      json::decodeRecord(*doc, {
                                   Field{"command", [&](const Node& n) { return json::readString(n, out.Command); }},
                                   Field{"backup", [&](const Node& n) { return json::readString(n, out.Backup); }},
                                   Field{"config", [&](const Node& n) { return readConfig(n, out.ConfigValue); }},
                                   Field{"rpcId", [&](const Node& n) { return json::readInt(n, out.RPCId); }},
                                   Field{"resource", [&](const Node& n) { return json::readString(n, out.Resource); }},
                                   Field{"payload",
                                         [&](const Node& n) {
                                           payload = &n;
                                           return true;
                                         }},
                                   Field{"key", [&](const Node& n) { return json::readString(n, out.Key); }},
                                   Field{"unsaved", [&](const Node& n) { return json::readBool(n, out.Unsaved); }},
                                   Field{"tab", [&](const Node& n) { return json::readString(n, out.Tab); }},
                                   Field{"state", [&](const Node& n) { return json::readString(n, out.State); }},
                               });
  if (!ok || !payload) return ok;
  if (out.Command == "studio") {
    // Decoded straight from the message: a studio payload is the largest
    // thing the page sends. One that does not decode leaves the record
    // partly filled; the store's validation turns that into a refusal.
    static_cast<void>(decodePixelPayload(*payload, out.Pixel));
  } else {
    out.Payload = json::toText(*payload);
  }
  return true;
}

void answer(AppState& s, const std::string& script) { s.platform.evaluateJavaScript(s.page.webView, script); }

void save(AppState& s, const Config& c) {
  if (validate(c).failed()) return;
  if (saveConfig(s.settingsPath, c).failed()) {
    answer(s, "window.saveFailed&&window.saveFailed()");
    return;
  }
  putConfigInForce(s, c);
  hideSettings(s);
  redrawCat(s);
  readBounds(s);
  resume(s, nextKey(s.random, "", s.currentConfig));
}

void tryActivity(AppState& s, const std::string& key) {
  // The configuration in force decides, not the one being edited in the page.
  if (!isEnabled(s.currentConfig, key)) return;
  hideSettings(s);
  resume(s, key);
}

void answerSaved(AppState& s, bool ok) {
  answer(s, std::string("window.pixelSaved&&window.pixelSaved(") + (ok ? "true" : "false") + ")");
}

// The page hears of the save once it is on disk; the cat moves on meanwhile.
void saveStudio(AppState& s, PixelPayload p) { saveStudioInBackground(s, std::move(p), answerSaved); }

void handleDecoded(AppState& s, PageMessage& m);

// How the page's bridge starts a studio save (it writes "command" first).
constexpr std::string_view kStudioHead = R"({"command":"studio",)";

// A studio save is the largest message the page sends (up to 2 MB): it is
// parsed on the saver's thread too, so no tick waits for it. What it turns
// out to be decides as on the main thread: a message that does not decode
// is dropped whole, one whose last "command" is another is handled when the
// tick hands it back.
void saveStudioMessage(AppState& s, std::string body) {
  auto decoded = std::make_shared<PageMessage>();
  auto valid = std::make_shared<bool>(false);
  saveStudioInBackground(
      s,
      [body = std::move(body), decoded, valid](PixelPayload& p) mutable {
        *valid = decodePageMessage(body, *decoded);
        std::string().swap(body);
        if (!*valid || decoded->Command != "studio") return false;
        p = std::move(decoded->Pixel);
        return true;
      },
      [decoded, valid](AppState& st, bool ok) {
        if (!*valid) return;
        if (decoded->Command != "studio") {
          handleDecoded(st, *decoded);
          return;
        }
        answerSaved(st, ok);
      });
}

void sendStudio(AppState& s) {
  // A read after a save sees it: the page is answered in the order it asked.
  finishStudioSaves(s);
  PixelPayload p = readPixelPayload(parentDirectory(s.settingsPath));
  answer(s, "window.pixelReceive&&window.pixelReceive(" + encodePixelPayload(p) + ")");
}

}  // namespace

void handleMessage(AppState& s, const ScriptMessage& message) {
  if (!message.IsMainFrame || !message.BodyIsString) return;
  bool snapshot = std::string_view(message.Body).substr(0, kSnapshotHead.size()) == kSnapshotHead;
  if (message.Body.size() > (snapshot ? kMaxPageSnapshot + 1024 : kMaxBody)) return;
  if (std::string_view(message.Body).substr(0, kStudioHead.size()) == kStudioHead) {
    saveStudioMessage(s, message.Body);
    return;
  }
  PageMessage m;
  if (!decodePageMessage(message.Body, m)) return;
  // The larger allowance is the hand-over's alone.
  if (message.Body.size() > kMaxBody && m.Command != "pageSnapshot") return;
  handleDecoded(s, m);
}

namespace {

using Command = void (*)(AppState&, PageMessage&);

// Every command the page may send, and what it does. The names are also the
// page's list (page/js/contract.js).
constexpr std::pair<std::string_view, Command> kCommands[] = {
    {"ready",
     [](AppState& s, PageMessage&) {
       pageLoaded(s);
       syncUI(s);
     }},
    {"save", [](AppState& s, PageMessage& m) { save(s, m.ConfigValue); }},
    {"try", [](AppState& s, PageMessage& m) { tryActivity(s, m.Key); }},
    {"toggle",
     [](AppState& s, PageMessage&) {
       if (s.run.pausedForSettings) hideSettings(s);
       toggle(s);
     }},
    {"discard",
     [](AppState& s, PageMessage&) {
       hideSettings(s);
       syncUI(s);
     }},
    {"quit", [](AppState& s, PageMessage&) { quit(s); }},
    {"support",
     [](AppState& s, PageMessage&) {
       // The support link, as openSupport opens it; when no browser takes it
       // the page is told, with the link, so that it can show it instead.
       if (!s.platform.openURL(s.build.SupportURL)) {
         json::Writer link;
         link.string(s.build.SupportURL);
         answer(s, "window.supportFailed&&window.supportFailed(" + link.take() + ")");
       }
     }},
    {"account", [](AppState& s, PageMessage&) { s.platform.openURL(s.build.ServiceURL + "/account/"); }},
    {"closeMedia", [](AppState& s, PageMessage&) { closeMedia(s); }},
    {"studio", [](AppState& s, PageMessage& m) { saveStudio(s, std::move(m.Pixel)); }},
    {"pixelReady",
     [](AppState& s, PageMessage&) {
       sendStudio(s);
       // After the stored work: the previous page's state goes on top of it.
       restorePage(s);
     }},
    {"exportBackup", [](AppState& s, PageMessage& m) { exportBackup(s, m.Backup); }},
    {"importBackup", [](AppState& s, PageMessage&) { importBackup(s); }},
    {"appleRPC", [](AppState& s, PageMessage& m) { appleRPC(s, m.RPCId, m.Resource, m.Payload); }},
    {"pageState", [](AppState& s, PageMessage& m) { notePageState(s, m.Unsaved, m.Tab); }},
    {"pageSnapshot", [](AppState& s, PageMessage& m) { notePageSnapshot(s, std::move(m.State)); }},
};

void handleDecoded(AppState& s, PageMessage& m) {
  for (const auto& [name, run] : kCommands) {
    if (name == m.Command) {
      run(s, m);
      return;
    }
  }
}

}  // namespace

std::vector<std::string_view> pageCommands() {
  std::vector<std::string_view> names;
  for (const auto& command : kCommands) names.push_back(command.first);
  return names;
}

}  // namespace tavi
