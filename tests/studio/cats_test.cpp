// Studio sprites replacing the bundle's, and the props on the bottom edge.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "core/files.h"
#include "core/prefs.h"
#include "studio/pixel_cats.h"
#include "studio/pixel_store.h"
#include "studio_support.h"
#include "support/test_app.h"

namespace tavi {
namespace {

using testing::sprites;
using testing::StudioApp;
using testing::validPrefs;

// Snapshot of one prop window as the tests compare it; props() fills it from the platform objects,
// and the cases build it with the at() helper.
struct PropView {
  std::string image;  // file name under /res/pixel/assets
  double x = 0;
  double y = 0;
  double side = 0;
  bool ignoresMouse = false;

  bool operator==(const PropView&) const = default;
};

// Lets gtest print props in failure messages; the mouse note appears only for a window that does
// not ignore the mouse, which is the unexpected case.
std::ostream& operator<<(std::ostream& os, const PropView& p) {
  return os << p.image << "@" << p.x << "," << p.y << " side " << p.side << (p.ignoresMouse ? "" : " catches mouse");
}

// Reads the prop windows back in propWindows order, following each panel to its view, the view to
// its image and the image to its loaded path, so the cases compare lists position by position in
// bowl, tree, litter order.
std::vector<PropView> props(StudioApp& app) {
  std::vector<PropView> out;
  for (Ref w : app.state.studio.propWindows) {
    auto& panel = app.platform.object(w);
    std::string path = app.platform.object(app.platform.object(panel.view).image).path;
    std::string prefix = "/res/pixel/assets/";
    EXPECT_EQ(path.rfind(prefix, 0), 0u) << path;
    EXPECT_EQ(panel.frame.S.W, panel.frame.S.H);
    out.push_back({path.substr(prefix.size()), panel.frame.P.X, panel.frame.P.Y, panel.frame.S.W, panel.ignoresMouse});
  }
  return out;
}

// Starts from validPrefs and overwrites or adds each extra key; the designs listed there explain
// image names below, such as tree 6 giving object-5-6.png.
json::Value prefsWith(std::initializer_list<std::pair<const char*, json::Value>> extra) {
  json::Value p = validPrefs();  // bowlSoft 4, bowlBright 5, tree 6, litter 7
  for (const auto& [k, v] : extra) p[k] = v;
  return p;
}

// Counts every makePanel call the fake platform has logged, so the difference between two readings
// is the number of windows built in between.
std::size_t madePanels(StudioApp& app) { return app.platform.callsStartingWith("makePanel").size(); }

// Loading with no saved studio work leaves pixelPrefs null and the bundle sprites in place, yet
// still zeroes both reminder clocks.
TEST(StudioCats, WithoutStudioWorkTheBundleSpritesStayAndNoPropIsShown) {
  StudioApp app;
  for (std::size_t i = 0; i < 20; ++i) app.state.pet.catImages[i] = app.platform.loadImage("/bundle/cat.png");
  auto bundle = app.state.pet.catImages;
  app.state.studio.waterElapsed = 50;
  app.state.studio.breakElapsed = 60;
  loadMacPixelCats(app.state);
  EXPECT_TRUE(app.state.studio.pixelPrefs.is_null());
  EXPECT_EQ(app.state.pet.catImages, bundle);
  EXPECT_EQ(app.state.studio.waterElapsed, 0);
  EXPECT_EQ(app.state.studio.breakElapsed, 0);
  // Running is set so an empty prop list can only come from the null preferences; propsKey then
  // holds the encoding of null.
  app.state.run.running = true;
  tickPixelProps(app.state);
  EXPECT_TRUE(app.state.studio.propWindows.empty());
  EXPECT_EQ(app.state.studio.propsKey, "null");
}

// Each load of a new generation swaps all twenty sprite images for that generation's files and
// releases the twenty it replaced.
TEST(StudioCats, EachSaveReplacesTheTwentySpritesAndReleasesThePrevious) {
  StudioApp app;
  for (std::size_t i = 0; i < 20; ++i) app.state.pet.catImages[i] = app.platform.loadImage("/bundle/cat.png");
  auto previous = app.state.pet.catImages;
  std::string base = app.dir.path();

  for (int save = 0; save < 2; ++save) {
    auto prefs = prefsWith({{"save", save}});
    // 21 sprites pass validation, but only the first 20 are loaded, as the check for cat20.png
    // shows.
    ASSERT_TRUE(savePixelPayload(app.random, base, prefs, sprites(21)).ok());
    app.state.studio.waterElapsed = 99;
    loadMacPixelCats(app.state);
    std::string dir = pixelDirectory(base);
    EXPECT_EQ(app.state.studio.pixelPrefs, prefs);
    EXPECT_EQ(app.state.studio.waterElapsed, 0);
    for (std::size_t i = 0; i < 20; ++i) {
      EXPECT_EQ(app.platform.object(app.state.pet.catImages[i]).path, dir + "/cat" + std::to_string(i) + ".png");
      // On the second round previous holds the first round's images, so their release is checked
      // as well as the bundle's.
      EXPECT_TRUE(app.platform.object(previous[i]).released) << i;
      EXPECT_FALSE(app.platform.object(app.state.pet.catImages[i]).released) << i;
    }
    EXPECT_TRUE(app.platform.callsStartingWith("loadImage " + dir + "/cat20.png").empty());
    previous = app.state.pet.catImages;
  }
}

// Start-up reads the store beside the settings file, so work saved there before start is in use
// once start returns.
TEST(StudioCats, StartUpUsesTheSavedStudioWork) {
  testing::TestApp app;
  Random random(3);
  std::string base = parentDirectory(app.settingsPath());
  ASSERT_TRUE(savePixelPayload(random, base, prefsWith({{"showTree", true}}), sprites()).ok());
  app.start();
  std::string dir = pixelDirectory(base);
  EXPECT_EQ(app.platform.object(app.state.pet.catImages[4]).path, dir + "/cat4.png");
  EXPECT_TRUE(prefTrue(app.state.studio.pixelPrefs, "showTree"));
}

TEST(StudioProps, PlacementDesignAndPalette) {
  struct Case {
    const char* what;
    json::Value prefs;
    std::vector<PropView> shown;
  };
  // The screen's visible area starts at (10, 20).
  auto at = [](const char* image, double x) { return PropView{image, x, 20, 64, true}; };
  // Props line the bottom at y 20, the first at x 40 and each next one 74 further along (64 side
  // plus a 10 gap), in bowl, tree, litter order. Images are object-<kind>-<design>.png with kind 4
  // for the bright bowl, 3 for the soft bowl, 5 for the tree and 6 for the litter box. Only JSON
  // true switches a prop on, only exact lowercase soft picks the soft palette, and a design number
  // from 0 to 19 is cut to a whole number (2.7 gives 2), while one outside that range, text or a
  // missing key gives 0.
  const Case cases[] = {
      {"nothing switched on", prefsWith({}), {}},
      {"only the tree", prefsWith({{"showTree", true}}), {at("object-5-6.png", 40)}},
      {"tree and litter box",
       prefsWith({{"showTree", true}, {"showLitter", true}}),
       {at("object-5-6.png", 40), at("object-6-7.png", 114)}},
      {"all three",
       prefsWith({{"showBowl", true}, {"showTree", true}, {"showLitter", true}}),
       {at("object-4-5.png", 40), at("object-5-6.png", 114), at("object-6-7.png", 188)}},
      {"soft bowl",
       prefsWith({{"showBowl", true}, {"bowlPalette", "soft"}, {"bowlSoft", 7}}),
       {at("object-3-7.png", 40)}},
      {"palette in capitals is bright",
       prefsWith({{"showBowl", true}, {"bowlPalette", "SOFT"}, {"bowlSoft", 7}}),
       {at("object-4-5.png", 40)}},
      {"switches hold true only", prefsWith({{"showTree", "true"}, {"showLitter", 1}, {"showBowl", false}}), {}},
      {"design 20", prefsWith({{"showTree", true}, {"tree", 20}}), {at("object-5-0.png", 40)}},
      {"design -1", prefsWith({{"showTree", true}, {"tree", -1}}), {at("object-5-0.png", 40)}},
      {"design 2.7", prefsWith({{"showTree", true}, {"tree", 2.7}}), {at("object-5-2.png", 40)}},
      {"design 19.5", prefsWith({{"showTree", true}, {"tree", 19.5}}), {at("object-5-0.png", 40)}},
      {"design 19", prefsWith({{"showTree", true}, {"tree", 19}}), {at("object-5-19.png", 40)}},
      {"design as text", prefsWith({{"showTree", true}, {"tree", "3"}}), {at("object-5-0.png", 40)}},
      {"design missing", json::Value{{"showLitter", true}}, {at("object-6-0.png", 40)}},
  };
  for (const Case& c : cases) {
    StudioApp app;
    setPixelPrefs(app.state, c.prefs);
    tickPixelProps(app.state);
    EXPECT_EQ(props(app), c.shown) << c.what;
  }
}

// The props are rebuilt only when the compact encoding of the preferences differs from propsKey,
// and then all of them at once.
TEST(StudioProps, RebuiltOnceExactlyWhenThePreferencesChange) {
  StudioApp app;
  app.state.run.running = true;
  setPixelPrefs(app.state, prefsWith({{"showTree", true}, {"showLitter", true}}));
  std::size_t before = madePanels(app);
  for (int i = 0; i < 5; ++i) tickPixelProps(app.state);
  // Five ticks, two windows: the first tick builds the tree and litter box, and the other four see
  // an unchanged key.
  EXPECT_EQ(madePanels(app), before + 2);
  auto first = app.state.studio.propWindows;

  // Replaced by preferences with the same encoding: nothing is remade.
  setPixelPrefs(app.state, prefsWith({{"showTree", true}, {"showLitter", true}}));
  // An equal object gives an equal encoding, so the existing windows are kept rather than remade.
  tickPixelProps(app.state);
  EXPECT_EQ(app.state.studio.propWindows, first);

  // A key the props do not use still remakes every prop, once.
  setPixelPrefs(app.state, prefsWith({{"showTree", true}, {"showLitter", true}, {"waterMinutes", 30}}));
  // waterMinutes alone changes the encoding, so both props are rebuilt once: two more panels over
  // five ticks, and the replaced windows are closed and released.
  for (int i = 0; i < 5; ++i) tickPixelProps(app.state);
  EXPECT_EQ(madePanels(app), before + 4);
  for (Ref w : first) {
    EXPECT_TRUE(app.platform.object(w).closed);
    EXPECT_TRUE(app.platform.object(w).released);
  }
  ASSERT_EQ(app.state.studio.propWindows.size(), 2u);
  EXPECT_EQ(props(app)[1].x, 114);
  EXPECT_EQ(app.state.studio.propsKey, json::encode(app.state.studio.pixelPrefs));

  // Back to no studio work: the props go.
  setPixelPrefs(app.state, nullptr);
  tickPixelProps(app.state);
  EXPECT_TRUE(app.state.studio.propWindows.empty());
  EXPECT_EQ(madePanels(app), before + 4);
}

// While petPanel is 0 a tick builds nothing; the first tick after it is restored builds the one
// tree window.
TEST(StudioProps, NothingBeforeThePetPanelExists) {
  StudioApp app;
  Ref pet = app.state.pet.petPanel;
  app.state.pet.petPanel = 0;
  setPixelPrefs(app.state, prefsWith({{"showTree", true}}));
  std::size_t before = madePanels(app);
  tickPixelProps(app.state);
  EXPECT_EQ(madePanels(app), before);
  app.state.pet.petPanel = pet;
  tickPixelProps(app.state);
  EXPECT_EQ(madePanels(app), before + 1);
}

TEST(StudioProps, ShownOnlyWhileThePetRuns) {
  StudioApp app;
  setPixelPrefs(app.state, prefsWith({{"showBowl", true}, {"showTree", true}}));
  struct Step {
    bool running;
    bool pausedForSettings;
    bool visible;
  };
  // Each row gives running, paused for settings and the expected visibility; only the two running,
  // unpaused rows show the props.
  const Step steps[] = {{false, false, false}, {true, false, true}, {true, true, false},
                        {false, true, false},  {true, false, true}, {false, false, false}};
  for (const Step& step : steps) {
    app.state.run.running = step.running;
    app.state.run.pausedForSettings = step.pausedForSettings;
    app.platform.calls.clear();
    tickPixelProps(app.state);
    for (Ref w : app.state.studio.propWindows) {
      EXPECT_EQ(app.platform.object(w).visible, step.visible);
      // Brought to the front on every tick while visible.
      std::string expected = (step.visible ? "orderFrontRegardless " : "orderOut ") + std::to_string(w);
      // Hidden windows also get exactly one orderOut on each tick, not only on the tick where
      // visibility changes.
      EXPECT_EQ(std::count(app.platform.calls.begin(), app.platform.calls.end(), expected), 1);
    }
  }
}

}  // namespace
}  // namespace tavi
