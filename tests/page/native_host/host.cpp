// The program's side of the settings page for the page's browser tests: the
// whole program on the in-memory desktop (tests/support's TestApp, started as
// the real one starts, in a temporary home), driven over stdin and stdout one
// JSON object per line.
//
// In:  {"body": <what the page posted>}   a page message, delivered as the
//                                          desktop delivers it (a non-string
//                                          body as a non-string)
//      {"host": "start"}                   start-up (after any seeding below)
//      {"host": "write", "name": N, "text": T}
//                                          writes T to the file N in the
//                                          settings folder (before start)
//      {"host": "state"}                   answers the config in force
// Out: {"configDir": D, "settingsPath": P} first, once
//      {"js": S}                           each script the program evaluated
//                                          in the page, in order
//      {"config": ...}                     the answer to "state"
//      {"done": N}                         after the N-th input line, once
//                                          everything it caused (a studio
//                                          save on the worker included) is out
#include <iostream>
#include <string>

#include "core/files.h"
#include "core/json.h"
#include "studio/pixel_saves.h"
#include "support/test_app.h"

namespace {

void line(const tavi::json::Value& v) { std::cout << tavi::json::encode(v) << '\n' << std::flush; }

}  // namespace

int main() {
  using tavi::json::Value;
  tavi::testing::TestApp app;
  std::string dir = tavi::parentDirectory(app.settingsPath());
  line({{"configDir", dir}, {"settingsPath", app.settingsPath()}});
  std::size_t sent = 0;
  std::string text;
  for (std::size_t n = 1; std::getline(std::cin, text); ++n) {
    Value in = Value::parse(text, nullptr, false);
    if (in.is_object() && in.contains("body")) {
      const Value& body = in["body"];
      app.platform.postMessage(
          tavi::ScriptMessage{true, body.is_string(), body.is_string() ? body.get<std::string>() : body.dump()});
      tavi::finishStudioSaves(app.state);
    } else if (in.is_object() && in.value("host", "") == "start") {
      app.start();
    } else if (in.is_object() && in.value("host", "") == "write") {
      std::string name = in.value("name", "");
      if (!name.empty() && name.find('/') == std::string::npos && name != "." && name != "..") {
        tavi::testing::writeText(tavi::joinPath(dir, name), in.value("text", ""));
      }
    } else if (in.is_object() && in.value("host", "") == "state") {
      tavi::json::Writer w;
      tavi::writeConfig(w, app.state.currentConfig);
      line({{"config", Value::parse(w.text())}, {"running", app.state.running}, {"mode", app.state.mode}});
    }
    const auto& scripts = app.platform.settingsScripts();
    if (scripts.size() < sent) sent = 0;
    for (; sent < scripts.size(); ++sent) line({{"js", scripts[sent]}});
    line({{"done", n}});
  }
  return 0;
}
