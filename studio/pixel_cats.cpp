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

// The kinds of prop, as their pictures "object-<kind>-<design>.png" name them.
constexpr int kSoftBowlProp = 3;
constexpr int kBrightBowlProp = 4;
constexpr int kTreeProp = 5;
constexpr int kLitterProp = 6;

struct Prop {
  int Kind = 0;
  int Design = 0;
};

// A design counts only as a number from 0 to 19, cut to its whole part.
int propDesign(const json::Value& prefs, const char* key) {
  auto n = prefNumber(prefs, key);
  if (!n || *n < 0 || *n > kMaxSelection) return 0;
  return static_cast<int>(std::trunc(*n));
}

std::vector<Prop> shownProps(const json::Value& prefs) {
  std::vector<Prop> props;
  if (prefTrue(prefs, "showBowl")) {
    bool soft = prefString(prefs, "bowlPalette") == "soft";
    props.push_back({soft ? kSoftBowlProp : kBrightBowlProp, propDesign(prefs, soft ? "bowlSoft" : "bowlBright")});
  }
  if (prefTrue(prefs, "showTree")) props.push_back({kTreeProp, propDesign(prefs, "tree")});
  if (prefTrue(prefs, "showLitter")) props.push_back({kLitterProp, propDesign(prefs, "litter")});
  return props;
}

// The n-th prop stands on the bottom edge of the visible area, left to right.
Rect propFrame(const AppState& s, std::size_t n) {
  double side = static_cast<double>(kPropSide);
  return Rect{{s.pet.screenBounds.X + kPropMargin + kPropPitch * static_cast<double>(n), s.pet.screenBounds.Y},
              {side, side}};
}

void closeProps(AppState& s) {
  for (Ref w : s.studio.propWindows) {
    s.platform.close(w);
    s.platform.release(w);
  }
  s.studio.propWindows.clear();
}

void buildProps(AppState& s) {
  closeProps(s);
  for (const Prop& prop : shownProps(s.studio.pixelPrefs)) {
    PanelAndView pv = makePet(s, ViewKind::ImageView, kPropSide);
    std::string name = "object-" + std::to_string(prop.Kind) + "-" + std::to_string(prop.Design) + ".png";
    Ref image = s.platform.loadImage(joinPath(s.resourcesDir, "pixel/assets/" + name));
    s.platform.setImage(pv.View, image);
    // The view keeps the picture; the props never need it again.
    s.platform.release(image);
    s.platform.setFrame(pv.Panel, propFrame(s, s.studio.propWindows.size()));
    s.platform.setIgnoresMouseEvents(pv.Panel, true);
    s.studio.propWindows.push_back(pv.Panel);
  }
}

}  // namespace

void setPixelPrefs(AppState& s, json::Value prefs) {
  s.studio.pixelPrefs = std::move(prefs);
  ++s.studio.pixelPrefsGeneration;
}

void loadMacPixelCats(AppState& s) {
  std::string baseDir = parentDirectory(s.settingsPath);
  PixelPayload payload = readPixelPayload(baseDir);
  applyPixelCats(s, std::move(payload.Preferences), pixelDirectory(baseDir));
}

void applyPixelCats(AppState& s, std::optional<json::Value> preferences, const std::string& dir) {
  setPixelPrefs(s, preferences ? std::move(*preferences) : json::Value(nullptr));
  s.studio.waterElapsed = 0;
  s.studio.breakElapsed = 0;
  if (dir.empty()) return;
  for (std::size_t i = 0; i < s.pet.catImages.size(); ++i) {
    Ref previous = s.pet.catImages[i];
    std::string sprite = pixelSprite(dir, i);
    setCatImage(s, i, sprite.empty() ? 0 : s.platform.loadImage(sprite));
    s.platform.release(previous);
  }
}

void placePixelProps(AppState& s) {
  for (std::size_t n = 0; n < s.studio.propWindows.size(); ++n)
    s.platform.setFrame(s.studio.propWindows[n], propFrame(s, n));
}

void tickPixelProps(AppState& s) {
  if (!s.pet.petPanel) return;
  // The preferences are encoded only when they were replaced; the props are
  // rebuilt only when that encoding differs from the one they were built for.
  if (s.studio.propsGeneration != s.studio.pixelPrefsGeneration) {
    s.studio.propsGeneration = s.studio.pixelPrefsGeneration;
    std::string key = json::encode(s.studio.pixelPrefs);
    if (key != s.studio.propsKey) {
      s.studio.propsKey = std::move(key);
      buildProps(s);
    }
  }
  bool shown = s.run.running && !s.run.pausedForSettings;
  for (Ref w : s.studio.propWindows) {
    if (shown) {
      s.platform.orderFrontRegardless(w);
    } else {
      s.platform.orderOut(w);
    }
  }
}

}  // namespace tavi
