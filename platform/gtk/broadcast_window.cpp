// The owner-broadcast panel: a floating window like the pet's, holding a
// heading, a title, a scrolling text and a button, placed at fixed frames.
// Every text is set as plain text; nothing from the message is ever parsed
// as markup.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "platform/gtk/gtk_platform.h"

namespace tavi {
namespace {

void onButtonClicked(GtkButton*, gpointer self) {
  auto* p = static_cast<GtkPlatform*>(self);
  if (p->delegate()) p->delegate()->closeBroadcast();
}

// Rounds to the nearest whole pixel, halves away from zero: 12.5 gives 13, 12.4 gives 12.
int px(double v) { return static_cast<int>(std::lround(v)); }

// Places `child` at `frame`, given with the origin at the bottom left of a
// panel `height` high.
void put(GtkWidget* fixed, GtkWidget* child, Rect frame, double height) {
  gtk_widget_set_size_request(child, px(frame.S.W), px(frame.S.H));
  // Turns the bottom-left origin into GTK's top-left one: a frame at Y 20 and 30 high in a panel
  // 200 high goes to GTK y = 200 - 20 - 30 = 150.
  gtk_fixed_put(GTK_FIXED(fixed), child, px(frame.P.X), px(height - frame.P.Y - frame.S.H));
}

void sizeFont(GtkWidget* label, double size) {
  // The size is absolute in Pango units, so a size of 14 becomes 14 * PANGO_SCALE whatever the
  // screen's DPI.
  PangoAttrList* attrs = pango_attr_list_new();
  // Points of the seam are pixels here, as on macOS at 1x.
  pango_attr_list_insert(attrs, pango_attr_size_new_absolute(static_cast<int>(size * PANGO_SCALE)));
  gtk_label_set_attributes(GTK_LABEL(label), attrs);
  pango_attr_list_unref(attrs);
}

GtkWidget* label(const LabelLayout& options) {
  GtkWidget* l = gtk_label_new(nullptr);
  // Set as plain text rather than markup, so characters like '<' or '&' in the message show as
  // they are.
  gtk_label_set_text(GTK_LABEL(l), options.Text.c_str());
  gtk_label_set_justify(GTK_LABEL(l), GTK_JUSTIFY_CENTER);
  gtk_label_set_xalign(GTK_LABEL(l), 0.5f);
  gtk_label_set_yalign(GTK_LABEL(l), 0.5f);
  // Each heading and title is one centred line; text wider than its frame is cut with an ellipsis
  // at the end.
  gtk_label_set_single_line_mode(GTK_LABEL(l), TRUE);
  gtk_label_set_ellipsize(GTK_LABEL(l), PANGO_ELLIPSIZE_END);
  sizeFont(l, options.FontSize);
  return l;
}

std::string css(const BroadcastPanelLayout& options) {
  // Each colour channel is clamped to 0..1 and scaled to 0..255: 0.5 gives lround(127.5) = 128,
  // and 1.7 gives 255.
  auto channel = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
  char buf[512];
  std::snprintf(buf, sizeof buf,
                "window { background-color: rgba(%d,%d,%d,%.3f); }"
                "scrolledwindow, textview, textview text { background-color: transparent; }"
                "textview { font-size: %.1fpx; }",
                channel(options.Background.R), channel(options.Background.G), channel(options.Background.B),
                std::clamp(options.Background.A, 0.0, 1.0), options.TextFontSize);
  return buf;
}

void style(GtkWidget* widget, GtkCssProvider* provider) {
  gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(provider),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace

Ref GtkPlatform::makeBroadcastPanel(const BroadcastPanelLayout& options) {
  double w = options.ContentSize.W, h = options.ContentSize.H;
  // A panel narrower or lower than one pixel is refused with 0 before any widget is made.
  if (w < 1 || h < 1) return 0;
  // Natively on Wayland a floating window is a layer surface, made from a
  // toplevel before it is shown.
  GtkWidget* window = gtk_window_new(nativeWayland() ? GTK_WINDOW_TOPLEVEL : GTK_WINDOW_POPUP);
  if (nativeWayland()) layerWindow(window);
  gtk_window_set_title(GTK_WINDOW(window), "TaVi");
  gtk_window_set_type_hint(GTK_WINDOW(window), GDK_WINDOW_TYPE_HINT_UTILITY);
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window), TRUE);
  gtk_window_set_skip_pager_hint(GTK_WINDOW(window), TRUE);
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(window), px(w), px(h));

  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, css(options).c_str(), -1, nullptr);
  style(window, provider);

  GtkWidget* fixed = gtk_fixed_new();
  gtk_widget_set_size_request(fixed, px(w), px(h));
  gtk_container_add(GTK_CONTAINER(window), fixed);

  put(fixed, label(options.Heading), options.Heading.Frame, h);
  put(fixed, label(options.Title), options.Title.Frame, h);

  GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  style(scroller, provider);
  GtkWidget* text = gtk_text_view_new();
  gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(text)), options.Text.c_str(), -1);
  gtk_text_view_set_editable(GTK_TEXT_VIEW(text), FALSE);
  gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(text), FALSE);
  gtk_text_view_set_justification(GTK_TEXT_VIEW(text), GTK_JUSTIFY_CENTER);
  gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(text), GTK_WRAP_WORD_CHAR);
  style(text, provider);
  gtk_container_add(GTK_CONTAINER(scroller), text);
  put(fixed, scroller, options.TextAreaFrame, h);

  GtkWidget* button = gtk_button_new();
  GtkWidget* buttonLabel = gtk_label_new(nullptr);
  gtk_label_set_text(GTK_LABEL(buttonLabel), options.ButtonTitle.c_str());
  gtk_container_add(GTK_CONTAINER(button), buttonLabel);
  put(fixed, button, options.ButtonFrame, h);
  g_object_unref(provider);

  // Shows the contents only; the window itself is not shown here.
  gtk_widget_show_all(fixed);
  WidgetWindow o;
  o.window = window;
  o.floating = true;
  o.frame = Rect{{0, 0}, options.ContentSize};
  // The window is registered and tagged with its ref before the signal and the placement, so
  // placeFloating can look the record up by `ref`.
  Ref ref = add(std::move(o));
  setRef(window, ref);
  g_signal_connect(button, "clicked", G_CALLBACK(onButtonClicked), this);
  placeFloating(*findAs<WidgetWindow>(ref));
  return ref;
}

}  // namespace tavi
