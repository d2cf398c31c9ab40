// Tiny builders for the studio's tests: PNG headers, base64 text, valid
// preferences and a bare program state on the in-memory desktop.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/random.h"
#include "core/state.h"
#include "platform/headless/headless.h"
#include "studio/png.h"
#include "support/temp_dir.h"

namespace tavi::testing {

inline std::string be32(std::uint32_t v) {
  std::string s(4, '\0');
  s[0] = static_cast<char>(v >> 24);
  s[1] = static_cast<char>(v >> 16);
  s[2] = static_cast<char>(v >> 8);
  s[3] = static_cast<char>(v);
  return s;
}

inline std::string pngChunk(const std::string& type, const std::string& data) {
  return be32(static_cast<std::uint32_t>(data.size())) + type + data + be32(pngCrc32(type + data));
}

inline const std::string kPngSignature("\x89PNG\r\n\x1a\n", 8);

inline std::string ihdr(std::uint32_t w, std::uint32_t h, int depth = 8, int colourType = 6) {
  std::string d = be32(w) + be32(h);
  d += static_cast<char>(depth);
  d += static_cast<char>(colourType);
  d += std::string(3, '\0');  // compression, filter, interlace
  return pngChunk("IHDR", d);
}

inline std::string iend() { return pngChunk("IEND", ""); }

// A PNG whose header gives w × h; the pixel data is never read, so none.
inline std::string png(std::uint32_t w = 96, std::uint32_t h = 96) { return kPngSignature + ihdr(w, h) + iend(); }

inline std::string base64(const std::string& bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    std::uint32_t v = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
                      static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
                      static_cast<unsigned char>(bytes[i + 2]);
    for (int k = 3; k >= 0; --k) out += kAlphabet[(v >> (6 * k)) & 63];
  }
  std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    std::uint32_t v = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (rest == 2) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// Preferences that pass: every required selection at a valid design.
inline json::Value validPrefs() {
  return json::Value{{"breed", 1},      {"eyes", 2}, {"collar", 3}, {"bowlSoft", 4},
                     {"bowlBright", 5}, {"tree", 6}, {"litter", 7}};
}

// `n` sprites; sprite i carries i in a trailing byte so files can be told apart.
inline std::vector<std::string> sprites(std::size_t n = 20) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back(base64(png() + static_cast<char>(i)));
  return out;
}

// A program state on the in-memory desktop with its settings in a fresh
// directory; the pet panel exists, as after start-up.
struct StudioApp {
  explicit StudioApp(std::uint64_t seed = 7) : random(seed), state(platform, random) {
    platform.loadEverything = true;
    state.settingsPath = dir / "settings.json";
    state.resourcesDir = "/res";
    state.pet.screenBounds = Bounds{10, 20, 1200, 700};
    PanelAndView pet = platform.makePanel(ViewKind::CatView, Rect{{0, 0}, {100, 100}});
    state.pet.petPanel = pet.Panel;
    state.pet.petView = pet.View;
  }

  TempDir dir;
  HeadlessPlatform platform;
  Random random;
  AppState state;
};

}  // namespace tavi::testing
