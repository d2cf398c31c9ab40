// Builders for the settings page's tests: messages exactly as the page posts
// them, the answers it receives, and node as the judge of script literals.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/json.h"
#include "core/text.h"
#include "studio/pixel_saves.h"
#include "support/temp_dir.h"
#include "support/test_app.h"

namespace tavi::testing {

inline std::string quoted(const std::string& text) {
  std::string out;
  json::appendQuoted(out, text);
  return out;
}

inline std::string configJSON(const Config& c) {
  json::Writer w;
  writeConfig(w, c);
  return w.take();
}

// A configuration with only `keys` enabled.
inline Config onlyEnabled(std::initializer_list<const char*> keys) {
  Config c = materialiseDefaults();
  for (auto& [k, v] : *c.Enabled) v = false;
  for (const char* k : keys) (*c.Enabled)[k] = true;
  return c;
}

inline std::string rpcMessage(std::int64_t id, const std::string& resource, const std::string& payloadJSON) {
  return R"({"command":"appleRPC","rpcId":)" + std::to_string(id) + R"(,"resource":)" + quoted(resource) +
         R"(,"payload":)" + payloadJSON + "}";
}

inline std::string appMessage(std::int64_t id, const std::string& requestJSON) {
  return rpcMessage(id, "app", requestJSON);
}

inline std::string resolveScript(std::int64_t id, const std::string& replyJSON) {
  return "window.TaviRPC&&window.TaviRPC.resolve(" + std::to_string(id) + "," + replyJSON + ")";
}

// Scripts evaluated in the settings page from index `from` on.
inline std::vector<std::string> scriptsFrom(TestApp& app, std::size_t from) {
  const auto& all = app.platform.settingsScripts();
  if (from >= all.size()) return {};
  return {all.begin() + static_cast<std::ptrdiff_t>(from), all.end()};
}

// Scripts other than state pushes.
inline std::vector<std::string> answersFrom(TestApp& app, std::size_t from) {
  std::vector<std::string> out;
  for (auto& s : scriptsFrom(app, from)) {
    if (s.rfind("window.nativeState", 0) != 0) out.push_back(s);
  }
  return out;
}

// Posts `body` and returns the answers (state pushes left out), a studio
// save's included: it is let finish first.
inline std::vector<std::string> post(TestApp& app, const std::string& body) {
  std::size_t from = app.platform.settingsScripts().size();
  app.platform.postString(body);
  finishStudioSaves(app.state);
  return answersFrom(app, from);
}

// Makes one RPC call and returns the JSON it was answered with; fails the
// test unless exactly one answer for that id came back.
inline std::string call(TestApp& app, const std::string& resource, const std::string& payloadJSON,
                        std::int64_t id = 7) {
  auto answers = post(app, rpcMessage(id, resource, payloadJSON));
  std::string prefix = "window.TaviRPC&&window.TaviRPC.resolve(" + std::to_string(id) + ",";
  EXPECT_EQ(answers.size(), 1u) << resource << " " << payloadJSON;
  if (answers.size() != 1 || answers[0].rfind(prefix, 0) != 0 || answers[0].back() != ')') return {};
  return answers[0].substr(prefix.size(), answers[0].size() - prefix.size() - 1);
}

inline std::string appCall(TestApp& a, const std::string& requestJSON) { return call(a, "app", requestJSON); }

inline json::Value parsed(const std::string& text) { return json::Value::parse(text, nullptr, false); }

inline std::string base64(const std::string& bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    std::uint32_t n = (std::uint32_t(std::uint8_t(bytes[i])) << 16) | (std::uint32_t(std::uint8_t(bytes[i + 1])) << 8) |
                      std::uint8_t(bytes[i + 2]);
    for (int k = 3; k >= 0; --k) out += kAlphabet[(n >> (6 * k)) & 63];
  }
  std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    std::uint32_t n = std::uint32_t(std::uint8_t(bytes[i])) << 16;
    if (rest == 2) n |= std::uint32_t(std::uint8_t(bytes[i + 1])) << 8;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// A studio payload the store accepts: the bundled 96 x 96 sprites and every
// required preference.
inline json::Value validStudioPayload(std::size_t sprites = 20) {
  json::Value prefs = {{"breed", 3},      {"eyes", 1}, {"collar", 2}, {"bowlSoft", 0},
                       {"bowlBright", 4}, {"tree", 5}, {"litter", 6}, {"mood", "calm"}};
  json::Value list = json::Value::array();
  for (std::size_t i = 0; i < sprites; ++i) {
    auto png = readFile(joinPath(sourceResources(), "assets/cat" + std::to_string(i % 20) + ".png"));
    list.push_back(png.ok() ? base64(png.value()) : std::string());
  }
  return {{"preferences", prefs}, {"sprites", list}};
}

// The UTF-16 code units a script engine should read back from `bytes`:
// characters of valid UTF-8 as themselves, any other byte as its value.
inline std::vector<std::uint16_t> expectedCodeUnits(const std::string& bytes) {
  std::vector<std::uint16_t> out;
  std::size_t i = 0;
  while (i < bytes.size()) {
    auto [cp, len] = decodeUtf8(bytes, i);
    if (len == 0) {
      out.push_back(static_cast<std::uint8_t>(bytes[i]));
      ++i;
      continue;
    }
    if (cp > 0xFFFF) {
      char32_t v = cp - 0x10000;
      out.push_back(static_cast<std::uint16_t>(0xD800 + (v >> 10)));
      out.push_back(static_cast<std::uint16_t>(0xDC00 + (v & 0x3FF)));
    } else {
      out.push_back(static_cast<std::uint16_t>(cp));
    }
    i += len;
  }
  return out;
}

inline bool validUtf8(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    auto [cp, len] = decodeUtf8(text, i);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

inline bool haveNode() { return std::system("node --version > /dev/null 2>&1") == 0; }

// Runs a node program with `input` in a file named by process.argv[2] and
// returns what it printed, or nothing when node failed.
inline std::optional<std::string> runNode(const std::string& program, const std::string& input) {
  TempDir dir;
  writeText(dir / "input", input);
  writeText(dir / "program.js", program);
  std::string cmd = "node " + dir / "program.js" + " " + dir / "input" + " 2>&1";
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return std::nullopt;
  std::string out;
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  if (::pclose(p) != 0) {
    ADD_FAILURE() << "node failed: " << out.substr(0, 2000);
    return std::nullopt;
  }
  return out;
}

// Evaluates a script string literal with node and returns the code units
// of the resulting string.
inline std::optional<std::vector<std::uint16_t>> evaluateLiteral(const std::string& literal) {
  auto out = runNode(R"(
const fs = require('fs');
const v = eval(fs.readFileSync(process.argv[2], 'utf8'));
if (typeof v !== 'string') throw new Error('not a string: ' + typeof v);
const units = [];
for (let i = 0; i < v.length; i++) units.push(v.charCodeAt(i));
process.stdout.write(units.join(','));
)",
                     literal);
  if (!out) return std::nullopt;
  std::vector<std::uint16_t> units;
  std::size_t i = 0;
  while (i < out->size()) {
    std::size_t j = out->find(',', i);
    if (j == std::string::npos) j = out->size();
    units.push_back(static_cast<std::uint16_t>(std::stoul(out->substr(i, j - i))));
    i = j + 1;
  }
  return units;
}

}  // namespace tavi::testing
