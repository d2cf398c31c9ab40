// Note, photo and reminder cards: the document, the cascade, the order.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "core/random.h"
#include "core/state.h"
#include "media/cards.h"
#include "platform/headless/headless.h"
#include "studio/pixel_cats.h"
#include "support/temp_dir.h"
#include "support/test_app.h"

namespace tavi {
namespace {

// Every card's html must begin with exactly these bytes. body() checks the prefix with EXPECT_EQ,
// so any change to the card stylesheet has to be made here too.
const std::string kHead =
    "<!doctype html><meta charset=\"utf-8\"><style>@font-face{font-family:V;src:url('assets/Vazirmatn-400.ttf')}"
    "*{box-sizing:border-box}body{margin:0;padding:24px;background:#dee3e9;color:#252d38;"
    "font:18px/1.9 V,sans-serif}p{white-space:normal}img{width:100%;height:200px;object-fit:contain}"
    ".credit{font:11px/1.5 sans-serif;overflow-wrap:anywhere}</style>";
const std::string kNoteTitle = "TaVi · یادداشت";
const std::string kPhotoTitle = "TaVi · عکس گربه";

// Members are built in declaration order, so the temporary resources folder, the headless desktop
// and the Random seeded with 17 exist before state takes the latter two by reference. The fixed
// seed makes note orders repeatable.
struct CardApp {
  CardApp() : random(17), state(platform, random) {
    state.resourcesDir = resources.path();
    // The cat's monitor starts at 10,20, and the first card lands 60 to the right of it and 100
    // down, at 70,120, as the tests below expect.
    state.pet.screenBounds = Bounds{10, 20, 1200, 700};
  }

  void photos(const std::string& json) {
    std::filesystem::create_directories(resources / "assets");
    std::ofstream(resources / "assets/photos.json", std::ios::binary) << json;
  }

  // at() throws std::out_of_range when no card i was shown, so a missing card fails the test
  // instead of reading past the list.
  const HeadlessPlatform::Object& card(std::size_t i) { return platform.object(state.cards.mediaWindows.at(i)); }
  // What the card shows after the fixed head.
  std::string body(std::size_t i) {
    const std::string& html = card(i).html;
    EXPECT_EQ(html.substr(0, kHead.size()), kHead);
    // std::min keeps substr from throwing when the html is shorter than the head; that mismatch
    // has already been reported, and the body comes back empty.
    return html.substr(std::min(kHead.size(), html.size()));
  }

  testing::TempDir resources;
  HeadlessPlatform platform;
  Random random;
  AppState state;
};

TEST(Cards, ACardIsTheHeadAndTheBodyInAFloatingWindow) {
  CardApp app;
  showCard(app.state, "TaVi", "<p dir=rtl>body</p>");
  ASSERT_EQ(app.state.cards.mediaWindows.size(), 1u);
  const auto& card = app.card(0);
  EXPECT_EQ(card.kind, HeadlessPlatform::Kind::CardWindow);
  EXPECT_EQ(card.title, "TaVi");
  EXPECT_EQ(card.html, kHead + "<p dir=rtl>body</p>");
  // The base URL ends with a slash so that relative sources such as assets/one.jpg in a card body
  // resolve inside the resources folder.
  EXPECT_EQ(card.baseURL, "file://" + app.resources.path() + "/");
  EXPECT_EQ(describe(card.frame), "70,120,420,330");
  EXPECT_TRUE(card.visible);
  EXPECT_TRUE(card.key);
}

TEST(Cards, BaseURLOfAResourcesPathThatNeedsEscaping) {
  CardApp app;
  app.state.resourcesDir = "/Apps/Ta Vi#2/Resources";
  showCard(app.state, "TaVi", "x");
  EXPECT_EQ(app.card(0).baseURL, "file:///Apps/Ta%20Vi%232/Resources/");
}

// Each card steps 30 right and 30 down from 70,120, and the fourth starts over there. By then the
// first three are closed and released, leaving one card in the list.
TEST(Cards, CascadeOfThreeThenStartsAgain) {
  CardApp app;
  std::vector<std::string> frames;
  std::vector<Ref> firstThree;
  for (int i = 0; i < 4; ++i) {
    showCard(app.state, "TaVi", "r");
    if (i < 3) firstThree.push_back(app.state.cards.mediaWindows.back());
    frames.push_back(describe(app.platform.object(app.state.cards.mediaWindows.back()).frame));
    // A card the user closed with its own button still counts.
    if (i == 1) app.platform.close(app.state.cards.mediaWindows.back());
  }
  EXPECT_EQ(frames,
            (std::vector<std::string>{"70,120,420,330", "100,150,420,330", "130,180,420,330", "70,120,420,330"}));
  ASSERT_EQ(app.state.cards.mediaWindows.size(), 1u);
  for (Ref w : firstThree) {
    EXPECT_TRUE(app.platform.object(w).closed);
    EXPECT_TRUE(app.platform.object(w).released);
  }

  showCard(app.state, "TaVi", "r");
  // closeMedia empties the list and leaves no live card window, and the next card goes back to the
  // first cascade position.
  closeMedia(app.state);
  EXPECT_TRUE(app.state.cards.mediaWindows.empty());
  EXPECT_EQ(app.platform.liveObjects(HeadlessPlatform::Kind::CardWindow), 0u);
  showCard(app.state, "TaVi", "r");
  EXPECT_EQ(describe(app.card(0).frame), "70,120,420,330");
}

TEST(Cards, NoteTextIsShownLiterallyWithLineBreaks) {
  CardApp app;
  app.state.notesList = {"a < b & \"c\"\nd 'e' > f"};
  showNote(app.state);
  ASSERT_EQ(app.state.cards.mediaWindows.size(), 1u);
  EXPECT_EQ(app.card(0).title, kNoteTitle);
  // Markup characters become entities (" as &#34;, ' as &#39;) and the line feed becomes <br>, so
  // the note shows as typed.
  EXPECT_EQ(app.body(0), "<p dir=auto>a &lt; b &amp; &#34;c&#34;<br>d &#39;e&#39; &gt; f</p>");
}

TEST(Cards, NotesComeOncePerPassInAUniformlyRandomOrder) {
  CardApp app;
  app.platform.recordCalls = false;
  app.state.notesList = {"a", "b", "c"};
  std::map<std::string, int> orders;
  // Enough passes to tell a uniform shuffle (1000 of each order) from the
  // naive one that swaps with any position (about 889 or 1111 each).
  for (int pass = 0; pass < 6000; ++pass) {
    std::string order;
    for (int i = 0; i < 3; ++i) {
      showNote(app.state);
      // Each note is one letter, so the single character after the 12-byte opening tag names it.
      order += app.body(app.state.cards.mediaWindows.size() - 1).substr(12, 1);  // after "<p dir=auto>"
    }
    std::string sorted = order;
    std::sort(sorted.begin(), sorted.end());
    ASSERT_EQ(sorted, "abc") << "pass " << pass << ": " << order;
    ++orders[order];
  }
  ASSERT_EQ(orders.size(), 6u);
  double chiSquare = 0;
  // Pearson's statistic over the six orders: a count of 1111 alone adds 111² / 1000, about 12.3.
  for (const auto& [order, count] : orders) chiSquare += (count - 1000.0) * (count - 1000.0) / 1000.0;
  // 20.5 is the 0.1 % point with five degrees of freedom; the naive
  // shuffle lands near 74.
  EXPECT_LT(chiSquare, 20.5);
}

TEST(Cards, APersonalNoteStillUsesUpItsPlaceInThePass) {
  CardApp app;
  app.state.notesList = {"a", "b", "c"};
  // Sets a personal note through the pixel preferences.
  setPixelPrefs(app.state, json::Value{{"notes", {"mine"}}});
  for (int i = 0; i < 3; ++i) showNote(app.state);
  // Three shows use up the pass of three places, personal note or not, and the fourth starts the
  // next pass, leaving the cursor at 1.
  EXPECT_EQ(app.state.cards.noteCursor, 3u);
  showNote(app.state);
  EXPECT_EQ(app.state.cards.noteCursor, 1u);
}

// A desktop that draws cards itself gets the same content as plain parts:
// the text as written (never escaped), its direction, whether line feeds
// break, the photo's path and its credit lines.
TEST(Cards, EachCardCarriesItsContentAsPlainParts) {
  CardApp app;
  app.state.notesList = {"a < b\nسطر دوم"};
  showNote(app.state);
  app.photos(R"([{"Name":"one.jpg","Credit":"Photo by <A&B>","Page":"page"}])");
  showPhoto(app.state);
  showReminder(app.state, "آب <بنوش>\nهمین حالا");
  ASSERT_EQ(app.state.cards.mediaWindows.size(), 3u);
  // A note keeps its raw text, breaks at line feeds and takes its direction from its first strong
  // character; it has no photo.
  const CardContent& note = app.card(0).content;
  EXPECT_EQ(note.Text, "a < b\nسطر دوم");
  EXPECT_TRUE(note.LineFeedsBreak);
  EXPECT_EQ(note.TextDirection, CardContent::Direction::FirstStrong);
  EXPECT_TRUE(note.PhotoPath.empty());
  const CardContent& photo = app.card(1).content;
  EXPECT_TRUE(photo.Text.empty());
  // The photo path is absolute under the resources folder, and the credits come unescaped, the
  // Credit entry before the Page entry.
  EXPECT_EQ(photo.PhotoPath, app.resources.path() + "/assets/one.jpg");
  EXPECT_EQ(photo.Credits, (std::vector<std::string>{"Photo by <A&B>", "page"}));
  const auto& reminder = app.card(2);
  EXPECT_EQ(reminder.title, "TaVi");
  // A reminder, unlike a note, keeps its line feed as a character in the html, reports
  // LineFeedsBreak false and has a fixed right-to-left direction.
  EXPECT_EQ(app.body(2), "<p dir=rtl>آب &lt;بنوش&gt;\nهمین حالا</p>") << "line feeds stay in the document";
  EXPECT_EQ(reminder.content.Text, "آب <بنوش>\nهمین حالا");
  EXPECT_EQ(reminder.content.TextDirection, CardContent::Direction::RightToLeft);
  EXPECT_FALSE(reminder.content.LineFeedsBreak);
}

// The cascade stays on the cat's monitor even where that is too small for
// it: a card is moved in, never cut off at the monitor's far edges.
TEST(Cards, TheCascadeStaysOnTheCatsMonitor) {
  struct Case {
    Bounds area;
    std::vector<std::string> frames;  // the first three cards
  };
  // In the first case, frames are the area's corner plus 60,100, then plus 30,30 per card. In the
  // second, the right edge is 1760, so x stops at 1760 - 420 = 1340, and the bottom is 490, so y
  // starts at 140 and stops at 490 - 330 = 160. In the third, the 420 by 330 card cannot fit the
  // 400 by 300 area: x stays at the left edge, -400, and y at -30, which is 300 - 330.
  const Case cases[] = {
      // Roomy: the cascade as it is.
      {{1280, 0, 1024, 768}, {"1340,100,420,330", "1370,130,420,330", "1400,160,420,330"}},
      // Narrow and short: pushed back from the right and top edges.
      {{1280, 40, 480, 450}, {"1340,140,420,330", "1340,160,420,330", "1340,160,420,330"}},
      // Smaller than a card: its top left corner on the monitor's.
      {{-400, 0, 400, 300}, {"-400,-30,420,330", "-400,-30,420,330", "-400,-30,420,330"}},
  };
  for (const Case& c : cases) {
    CardApp app;
    app.state.pet.screenBounds = c.area;
    std::vector<std::string> frames;
    for (int i = 0; i < 3; ++i) {
      showCard(app.state, "TaVi", "r");
      frames.push_back(describe(app.card(app.state.cards.mediaWindows.size() - 1).frame));
    }
    EXPECT_EQ(frames, c.frames) << describe(Rect{{c.area.X, c.area.Y}, {c.area.W, c.area.H}});
  }
}

TEST(Cards, NoNotesNoCard) {
  CardApp app;
  showNote(app.state);
  EXPECT_TRUE(app.state.cards.mediaWindows.empty());
}

TEST(Cards, PhotosInFileOrderWithWrapAroundAndEscapedCredits) {
  CardApp app;
  // Keys match whatever their case. The second entry has no Page, which still yields an empty
  // credit paragraph, and its apostrophe is escaped in the src attribute.
  app.photos(R"([{"Name":"one.jpg","Credit":"Photo by <A&B>","Page":"\"page\""},
                 {"name":"two's.jpg","CREDIT":"C"}])");
  std::vector<std::string> bodies;
  for (int i = 0; i < 4; ++i) {
    showPhoto(app.state);
    bodies.push_back(app.body(app.state.cards.mediaWindows.size() - 1));
    EXPECT_EQ(app.platform.object(app.state.cards.mediaWindows.back()).title, kPhotoTitle);
  }
  std::string one =
      "<img alt=\"Cat photo\" src=\"assets/one.jpg\"><p class=\"credit\">Photo by &lt;A&amp;B&gt;</p>"
      "<p class=\"credit\">&#34;page&#34;</p>";
  std::string two =
      "<img alt=\"Cat photo\" src=\"assets/two&#39;s.jpg\"><p class=\"credit\">C</p><p class=\"credit\"></p>";
  EXPECT_EQ(bodies, (std::vector<std::string>{one, two, one, two}));

  // The list is read again every time; the count so far picks the next.
  showPhoto(app.state);
  app.photos(R"([{"Name":"x"},{"Name":"y"},{"Name":"z"}])");
  showPhoto(app.state);
  // Five shows before the new list and one after make the cursor 6. The sixth show took index 5,
  // and 5 mod 3 = 2 picks z from the three-entry list.
  EXPECT_EQ(app.state.cards.photoCursor, 6u);
  EXPECT_NE(app.body(app.state.cards.mediaWindows.size() - 1).find("assets/z\""), std::string::npos);
}

TEST(Cards, TheBundlesPhotoListShowsItsFirstPhoto) {
  CardApp app;
  app.state.resourcesDir = testing::sourceResources();
  showPhoto(app.state);
  ASSERT_EQ(app.state.cards.mediaWindows.size(), 1u);
  std::string body = app.body(0);
  std::string prefix = "<img alt=\"Cat photo\" src=\"assets/";
  ASSERT_EQ(body.rfind(prefix, 0), 0u) << body;
  std::string name = body.substr(prefix.size(), body.find('"', prefix.size()) - prefix.size());
  EXPECT_TRUE(std::filesystem::is_regular_file(app.state.resourcesDir + "/assets/" + name)) << name;
}

TEST(Cards, NoUsablePhotoListNoCardAndTheCursorStays) {
  // The empty entry writes no file at all. The others are not JSON, an object rather than an
  // array, an empty array, an array holding a number, a numeric Name, and a good entry followed by
  // a bare string.
  const char* files[] = {"", "not json", R"({"Name":"a"})", "[]", R"([1])", R"([{"Name":5}])", R"([{"Name":"a"},"b"])"};
  for (const char* file : files) {
    CardApp app;
    app.state.cards.photoCursor = 5;
    if (*file) app.photos(file);
    showPhoto(app.state);
    EXPECT_TRUE(app.state.cards.mediaWindows.empty()) << file;
    // The cursor moves only with a shown card: each bad file leaves it at 5.
    EXPECT_EQ(app.state.cards.photoCursor, 5u) << file;
  }
}

}  // namespace
}  // namespace tavi
