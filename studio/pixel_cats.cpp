#include "studio/pixel_cats.h"

#include <cmath>

#include "core/files.h"
#include "core/prefs.h"
#include "pet/pet.h"
#include "studio/pixel_store.h"

namespace tavi {
namespace {

constexpr int kPropSide = 64;
constexpr double kPropMargin = 30;
constexpr double kPropPitch = 74;  // the side and a 10-point gap

struct Prop {
  int Kind = 0;
  int Design = 0;
};

// A design counts only as a number from 0 to 19, cut to its whole part.
int propDesign(const json::Value& prefs, const char* key) {
  auto n = prefNumber(prefs, key);
  if (!n || *n < 0 || *n > 19) return 0;
  return static_cast<int>(std::trunc(*n));
}

std::vector<Prop> shownProps(const json::Value& prefs) {
  std::vector<Prop> props;
  if (prefTrue(prefs, "showBowl")) {
    bool soft = prefString(prefs, "bowlPalette") == "soft";
    props.push_back({soft ? 3 : 4, propDesign(prefs, soft ? "bowlSoft" : "bowlBright")});
  }
  if (prefTrue(prefs, "showTree")) props.push_back({5, propDesign(prefs, "tree")});
  if (prefTrue(prefs, "showLitter")) props.push_back({6, propDesign(prefs, "litter")});
  return props;
}

// The n-th prop stands on the bottom edge of the visible area, left to right.
Rect propFrame(const AppState& s, std::size_t n) {
  double side = static_cast<double>(kPropSide);
  return Rect{{s.screenBounds.X + kPropMargin + kPropPitch * static_cast<double>(n), s.screenBounds.Y}, {side, side}};
}

void closeProps(AppState& s) {
  for (Ref w : s.propWindows) {
    s.platform.close(w);
    s.platform.release(w);
  }
  s.propWindows.clear();
}

void buildProps(AppState& s) {
  closeProps(s);
  for (const Prop& prop : shownProps(s.pixelPrefs)) {
    PanelAndView pv = makePet(s, ViewKind::ImageView, kPropSide);
    std::string name = "object-" + std::to_string(prop.Kind) + "-" + std::to_string(prop.Design) + ".png";
    Ref image = s.platform.loadImage(joinPath(s.resourcesDir, "pixel/assets/" + name));
    s.platform.setImage(pv.View, image);
    // The view keeps the picture; the props never need it again.
    s.platform.release(image);
    s.platform.setFrame(pv.Panel, propFrame(s, s.propWindows.size()));
    s.platform.setIgnoresMouseEvents(pv.Panel, true);
    s.propWindows.push_back(pv.Panel);
  }
}

}  // namespace

void loadMacPixelCats(AppState& s) {
  std::string baseDir = parentDirectory(s.settingsPath);
  PixelPayload payload = readPixelPayload(baseDir);
  applyPixelCats(s, std::move(payload.Preferences), pixelDirectory(baseDir));
}

void applyPixelCats(AppState& s, std::optional<json::Value> preferences, const std::string& dir) {
  setPixelPrefs(s, preferences ? std::move(*preferences) : json::Value(nullptr));
  s.waterElapsed = 0;
  s.breakElapsed = 0;
  if (dir.empty()) return;
  for (std::size_t i = 0; i < s.catImages.size(); ++i) {
    Ref previous = s.catImages[i];
    std::string sprite = pixelSprite(dir, i);
    s.catImages[i] = sprite.empty() ? 0 : s.platform.loadImage(sprite);
    s.platform.release(previous);
  }
}

void placePixelProps(AppState& s) {
  for (std::size_t n = 0; n < s.propWindows.size(); ++n) s.platform.setFrame(s.propWindows[n], propFrame(s, n));
}

void tickPixelProps(AppState& s) {
  if (!s.petPanel) return;
  // The preferences are encoded only when they were replaced; the props are
  // rebuilt only when that encoding differs from the one they were built for.
  if (s.propsGeneration != s.pixelPrefsGeneration) {
    s.propsGeneration = s.pixelPrefsGeneration;
    std::string key = json::encode(s.pixelPrefs);
    if (key != s.propsKey) {
      s.propsKey = std::move(key);
      buildProps(s);
    }
  }
  bool shown = s.running && !s.pausedForSettings;
  for (Ref w : s.propWindows) {
    if (shown) {
      s.platform.orderFrontRegardless(w);
    } else {
      s.platform.orderOut(w);
    }
  }
}

}  // namespace tavi
