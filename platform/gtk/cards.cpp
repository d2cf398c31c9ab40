// Note, photo and reminder cards drawn by GTK itself, in the look of the
// card document the core builds (the head in media/cards.cpp): the text
// with Pango in the bundle's Persian font, the photo fitted into its box,
// the credits beneath it. A card starts no web process.
//
// A card never takes the keyboard focus: it refuses it, asks for none when
// it maps, and showing it raises it without activating it (with no window
// manager, activating moves the X focus itself). A click anywhere on it
// closes it as its close button does, so it can be closed where no window
// manager draws one.
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/gtk/gtk_platform.h"

namespace tavi {
namespace {

// The document's measures, in CSS pixels (one logical pixel here).
constexpr double kPadding = 24;
constexpr double kTextSize = 18;
constexpr double kTextLine = 18 * 1.9;
constexpr double kCreditSize = 11;
constexpr double kCreditLine = 11 * 1.5;
constexpr double kPhotoHeight = 200;
// Below the photo: the rest of its line box, then a paragraph's margin.
constexpr double kPhotoLineRest = 11;
constexpr const char* kTextFamily = "Vazirmatn,sans-serif";
constexpr const char* kCreditFamily = "sans-serif";

struct Rgb {
  double r, g, b;
};
constexpr Rgb kBackground{0xde / 255.0, 0xe3 / 255.0, 0xe9 / 255.0};
constexpr Rgb kInk{0x25 / 255.0, 0x2d / 255.0, 0x38 / 255.0};

// What one card draws; owned by its drawing area.
struct CardPicture {
  CardContent content;
  std::string text;  // the text as the document lays it out
  PangoDirection direction = PANGO_DIRECTION_LTR;
  GdkPixbuf* photo = nullptr;  // fitted to its box, in device pixels
  int photoScale = 1;          // device pixels per logical pixel of `photo`

  ~CardPicture() {
    if (photo) g_object_unref(photo);
  }
};

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// White space as the document treats it: every run is one space, none at a
// line's ends; line feeds break lines only where the card says so.
std::string layoutText(const std::string& text, bool lineFeedsBreak) {
  std::string out;
  bool pendingSpace = false;
  for (char c : text) {
    if (c == '\n' && lineFeedsBreak) {
      out += '\n';
      pendingSpace = false;
    } else if (isSpace(c)) {
      pendingSpace = !out.empty() && out.back() != '\n';
    } else {
      if (pendingSpace) out += ' ';
      pendingSpace = false;
      out += c;
    }
  }
  return out;
}

PangoLayout* newLayout(cairo_t* cr, const char* family, double size, double line, PangoDirection direction,
                       double width) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoContext* context = pango_layout_get_context(layout);
  if (GdkScreen* screen = gdk_screen_get_default())
    pango_cairo_context_set_font_options(context, gdk_screen_get_font_options(screen));
  pango_context_set_base_dir(context, direction);
  pango_layout_context_changed(layout);
  pango_layout_set_auto_dir(layout, FALSE);
  pango_layout_set_alignment(layout, direction == PANGO_DIRECTION_RTL ? PANGO_ALIGN_RIGHT : PANGO_ALIGN_LEFT);
  pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
  pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  PangoFontDescription* font = pango_font_description_from_string(family);
  pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  PangoAttrList* attrs = pango_attr_list_new();
  pango_attr_list_insert(attrs, pango_attr_line_height_new_absolute(static_cast<int>(line * PANGO_SCALE)));
  pango_layout_set_attributes(layout, attrs);
  pango_attr_list_unref(attrs);
  return layout;
}

double layoutHeight(PangoLayout* layout) {
  int w = 0, h = 0;
  pango_layout_get_size(layout, &w, &h);
  return static_cast<double>(h) / PANGO_SCALE;
}

// Lays the card out at `width` and draws it when `draw`; returns the height
// its content needs.
double layOut(CardPicture& card, cairo_t* cr, double width, bool draw) {
  double inner = std::max(1.0, width - 2 * kPadding);
  if (draw) {
    cairo_set_source_rgb(cr, kBackground.r, kBackground.g, kBackground.b);
    cairo_paint(cr);
  }
  double y = kPadding;
  if (card.content.PhotoPath.empty() && card.content.Credits.empty()) {
    // A paragraph: its margin of one line's font size above and below.
    y += kTextSize;
    PangoLayout* layout = newLayout(cr, kTextFamily, kTextSize, kTextLine, card.direction, inner);
    pango_layout_set_text(layout, card.text.c_str(), -1);
    if (draw && !card.text.empty()) {
      cairo_set_source_rgb(cr, kInk.r, kInk.g, kInk.b);
      cairo_move_to(cr, kPadding, y);
      pango_cairo_show_layout(cr, layout);
    }
    y += card.text.empty() ? 0 : layoutHeight(layout);
    g_object_unref(layout);
    return y + kTextSize + kPadding;
  }
  if (card.photo && draw) {
    // Fitted into the box and centred, as "object-fit: contain" does.
    double w = static_cast<double>(gdk_pixbuf_get_width(card.photo)) / card.photoScale;
    double h = static_cast<double>(gdk_pixbuf_get_height(card.photo)) / card.photoScale;
    cairo_save(cr);
    cairo_translate(cr, kPadding + (inner - w) / 2, y + (kPhotoHeight - h) / 2);
    cairo_scale(cr, 1.0 / card.photoScale, 1.0 / card.photoScale);
    gdk_cairo_set_source_pixbuf(cr, card.photo, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
  }
  y += kPhotoHeight + kPhotoLineRest;
  for (const std::string& credit : card.content.Credits) {
    y += kCreditSize;
    PangoLayout* layout = newLayout(cr, kCreditFamily, kCreditSize, kCreditLine, PANGO_DIRECTION_LTR, inner);
    std::string line = layoutText(credit, false);
    pango_layout_set_text(layout, line.c_str(), -1);
    if (draw && !line.empty()) {
      cairo_set_source_rgb(cr, kInk.r, kInk.g, kInk.b);
      cairo_move_to(cr, kPadding, y);
      pango_cairo_show_layout(cr, layout);
    }
    y += line.empty() ? 0 : layoutHeight(layout);
  }
  return y + kCreditSize + kPadding;
}

double contentHeight(CardPicture& card, double width) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* cr = cairo_create(surface);
  double h = layOut(card, cr, width, false);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return h;
}

gboolean onCardDraw(GtkWidget* area, cairo_t* cr, gpointer data) {
  layOut(*static_cast<CardPicture*>(data), cr, gtk_widget_get_allocated_width(area), true);
  return TRUE;
}

gboolean onCardClick(GtkWidget* area, GdkEventButton* event, gpointer self) {
  if (event->button != GDK_BUTTON_PRIMARY) return FALSE;
  GtkWidget* window = gtk_widget_get_toplevel(area);
  // Only a press and release both on the card close it.
  if (event->x < 0 || event->y < 0 || event->x >= gtk_widget_get_allocated_width(area) ||
      event->y >= gtk_widget_get_allocated_height(area))
    return FALSE;
  static_cast<GtkPlatform*>(self)->windowDelete(refOf(window));
  return TRUE;
}

}  // namespace

void GtkPlatform::loadCardFont(const std::string& baseURL) {
  if (cardFontTried_) return;
  cardFontTried_ = true;
  gchar* dir = g_filename_from_uri(baseURL.c_str(), nullptr, nullptr);
  if (!dir) return;
  std::string path = std::string(dir) + "/assets/Vazirmatn-400.ttf";
  g_free(dir);
  // Without it the cards fall back to the system's sans-serif font.
  if (!FcConfigAppFontAddFile(FcConfigGetCurrent(), reinterpret_cast<const FcChar8*>(path.c_str()))) return;
  PangoFontMap* fonts = pango_cairo_font_map_get_default();
  if (PANGO_IS_FC_FONT_MAP(fonts)) pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(fonts));
}

WindowAndWebView GtkPlatform::makeCardWindow(const CardOptions& options) {
  loadCardFont(options.BaseURL);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), options.Title.c_str());
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
  gtk_window_set_accept_focus(GTK_WINDOW(window), FALSE);
  gtk_window_set_focus_on_map(GTK_WINDOW(window), FALSE);
  if (options.Level > 0) gtk_window_set_keep_above(GTK_WINDOW(window), yielding_ ? FALSE : TRUE);
  WidgetWindow w;
  w.window = window;
  w.frame = options.Frame;
  w.keepAbove = options.Level > 0;
  Ref windowRef = add(std::move(w));

  auto card = std::make_unique<CardPicture>();
  card->content = options.Content;
  const CardContent& c = card->content;
  card->text = layoutText(c.Text, c.LineFeedsBreak);
  if (c.TextDirection == CardContent::Direction::RightToLeft) {
    card->direction = PANGO_DIRECTION_RTL;
  } else {
    // One direction for the whole text, from its first strong letter.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    PangoDirection found = pango_find_base_dir(card->text.c_str(), -1);
    G_GNUC_END_IGNORE_DEPRECATIONS
    card->direction = found == PANGO_DIRECTION_RTL ? PANGO_DIRECTION_RTL : PANGO_DIRECTION_LTR;
  }
  int width = std::max(1, static_cast<int>(std::lround(options.Frame.S.W)));
  int height = std::max(1, static_cast<int>(std::lround(options.Frame.S.H)));
  if (!c.PhotoPath.empty()) {
    // Decoded straight at the size it is shown at: a large photo costs no
    // more memory than a small one.
    card->photoScale = scale();
    int boxW = std::max(1, static_cast<int>(width - 2 * kPadding)) * card->photoScale;
    int boxH = static_cast<int>(kPhotoHeight) * card->photoScale;
    card->photo = gdk_pixbuf_new_from_file_at_scale(c.PhotoPath.c_str(), boxW, boxH, TRUE, nullptr);
  }

  GtkWidget* area = gtk_drawing_area_new();
  gtk_widget_add_events(area, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
  double needed = contentHeight(*card, width);
  gtk_widget_set_size_request(area, width, std::max(height, static_cast<int>(std::ceil(needed))));
  g_signal_connect(area, "draw", G_CALLBACK(onCardDraw), card.get());
  g_signal_connect(area, "button-release-event", G_CALLBACK(onCardClick), this);
  g_object_set_data_full(G_OBJECT(area), "tavi-card", card.release(),
                         [](gpointer p) { delete static_cast<CardPicture*>(p); });
  // A long text scrolls, as the document did.
  GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  gtk_widget_set_size_request(scroller, width, height);
  gtk_container_add(GTK_CONTAINER(scroller), area);
  gtk_container_add(GTK_CONTAINER(window), scroller);
  gtk_widget_show_all(scroller);
  gtk_window_move(GTK_WINDOW(window), static_cast<int>(options.Frame.P.X), x11Y(options.Frame.P.Y, options.Frame.S.H));
  connectWindowSignals(windowRef, window);
  return {windowRef, 0};
}

}  // namespace tavi
