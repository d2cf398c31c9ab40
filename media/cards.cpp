#include "media/cards.h"

#include <algorithm>
#include <utility>

#include "core/files.h"
#include "core/text.h"
#include "studio/pixel_behavior.h"

namespace tavi {
namespace {

constexpr int kMaxCards = 3;
constexpr double kCardWidth = 420;
constexpr double kCardHeight = 330;
constexpr std::int64_t kFloatingLevel = 3;

const std::string kNoteTitle = "TaVi · یادداشت";
const std::string kPhotoTitle = "TaVi · عکس گربه";

// Every card's document starts with this head; the body follows directly.
const std::string kCardHead =
    "<!doctype html><meta charset=\"utf-8\"><style>"
    "@font-face{font-family:V;src:url('assets/Vazirmatn-400.ttf')}"
    "*{box-sizing:border-box}"
    "body{margin:0;padding:24px;background:#dee3e9;color:#252d38;font:18px/1.9 V,sans-serif}"
    "p{white-space:normal}"
    "img{width:100%;height:200px;object-fit:contain}"
    ".credit{font:11px/1.5 sans-serif;overflow-wrap:anywhere}"
    "</style>";

struct Photo {
  std::string Name;
  std::string Credit;
  std::string Page;
};

// A path as a file URL. Bytes that would change the URL's meaning (or are
// not allowed in one) are percent-encoded; ordinary paths stay as they are.
std::string fileURL(const std::string& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string url = "file://";
  for (char ch : path) {
    unsigned char c = static_cast<unsigned char>(ch);
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '-' ||
                 c == '.' || c == '_' || c == '~';
    if (plain) {
      url += ch;
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 0xF];
    }
  }
  return url + "/";
}

std::string replaceLineFeeds(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\n') {
      out += "<br>";
    } else {
      out += c;
    }
  }
  return out;
}

// The photo list, or nothing when any part of it is not a list of records
// of strings.
std::optional<std::vector<Photo>> readPhotos(const std::string& path) {
  // The bundle's list is under a kilobyte.
  auto text = readFile(path, 1024 * 1024);
  if (!text.ok()) return std::nullopt;
  auto doc = json::parse(text.value());
  if (!doc || doc->kind != json::Node::Kind::Array) return std::nullopt;
  std::vector<Photo> photos;
  photos.reserve(doc->items.size());
  for (const json::Node& item : doc->items) {
    Photo p;
    bool ok =
        json::decodeRecord(item, {
                                     {"Name", [&](const json::Node& n) { return json::readString(n, p.Name); }},
                                     {"Credit", [&](const json::Node& n) { return json::readString(n, p.Credit); }},
                                     {"Page", [&](const json::Node& n) { return json::readString(n, p.Page); }},
                                 });
    if (!ok) return std::nullopt;
    photos.push_back(std::move(p));
  }
  return photos;
}

void shuffleNotes(AppState& s, std::size_t n) {
  s.cards.noteOrder.resize(n);
  for (std::size_t i = 0; i < n; ++i) s.cards.noteOrder[i] = i;
  for (std::size_t i = n; i > 1; --i) {
    std::size_t j = static_cast<std::size_t>(s.random.below(i));
    std::swap(s.cards.noteOrder[i - 1], s.cards.noteOrder[j]);
  }
  s.cards.noteCursor = 0;
}

// The cascade's place, moved back onto the cat's monitor where that is too
// small for it (the card keeps its size; a monitor smaller than the card
// gets its top left corner).
Rect cardFrame(const Bounds& area, double n) {
  double x = area.X + 60 + 30 * n;
  double y = area.Y + 100 + 30 * n;
  x = std::max(area.X, std::min(x, area.X + area.W - kCardWidth));
  y = std::max(area.Y, std::min(y, area.Y + area.H - kCardHeight));
  if (area.H < kCardHeight) y = area.Y + area.H - kCardHeight;
  return Rect{{x, y}, {kCardWidth, kCardHeight}};
}

}  // namespace

void showCard(AppState& s, const std::string& title, const std::string& body, CardContent content) {
  if (s.cards.mediaWindows.size() >= kMaxCards) closeMedia(s);
  Rect frame = cardFrame(s.pet.screenBounds, static_cast<double>(s.cards.mediaWindows.size()));
  WindowAndWebView card = s.platform.makeCardWindow(
      CardOptions{title, frame, kFloatingLevel, kCardHead + body, fileURL(s.resourcesDir), std::move(content)});
  s.cards.mediaWindows.push_back(card.Window);
  // Hidden with the cat's other windows while something is full screen;
  // `showQuietCards` shows it when the cat comes back.
  if (s.around.quietForFullScreen) return;
  s.platform.makeKeyAndOrderFront(card.Window);
}

void showNote(AppState& s) {
  std::size_t n = s.notesList.size();
  if (n == 0) return;
  // Each note once per pass, in a fresh random order every pass.
  if (s.cards.noteCursor >= s.cards.noteOrder.size() || s.cards.noteOrder.size() != n) shuffleNotes(s, n);
  std::string text = pixelPersonalNote(s, s.notesList[s.cards.noteOrder[s.cards.noteCursor]]);
  ++s.cards.noteCursor;
  // A note may be the user's own, in either language: its first letter
  // decides its direction.
  CardContent content;
  content.Text = text;
  content.LineFeedsBreak = true;
  showCard(s, kNoteTitle, "<p dir=auto>" + replaceLineFeeds(htmlEscaper.Replace(text)) + "</p>", std::move(content));
}

void showReminder(AppState& s, const std::string& text) {
  // Line feeds stay as they are in the document, where they are white space.
  CardContent content;
  content.Text = text;
  content.TextDirection = CardContent::Direction::RightToLeft;
  showCard(s, "TaVi", "<p dir=rtl>" + htmlEscaper.Replace(text) + "</p>", std::move(content));
}

void showPhoto(AppState& s) {
  auto photos = readPhotos(joinPath(s.resourcesDir, "assets/photos.json"));
  if (!photos || photos->empty()) return;
  const Photo& p = (*photos)[s.cards.photoCursor % photos->size()];
  ++s.cards.photoCursor;
  CardContent content;
  content.PhotoPath = joinPath(s.resourcesDir, "assets/" + p.Name);
  content.Credits = {p.Credit, p.Page};
  showCard(s, kPhotoTitle,
           "<img alt=\"Cat photo\" src=\"assets/" + htmlEscaper.Replace(p.Name) + "\"><p class=\"credit\">" +
               htmlEscaper.Replace(p.Credit) + "</p><p class=\"credit\">" + htmlEscaper.Replace(p.Page) + "</p>",
           std::move(content));
}

void showQuietCards(AppState& s) {
  // Every open card is on screen unless the cat hid: one closed meanwhile
  // has left the list.
  for (Ref w : s.cards.mediaWindows) {
    if (!s.platform.isVisible(w)) s.platform.orderFrontRegardless(w);
  }
}

void closeMedia(AppState& s) {
  for (Ref w : s.cards.mediaWindows) {
    s.platform.close(w);
    s.platform.release(w);
  }
  s.cards.mediaWindows.clear();
}

}  // namespace tavi
