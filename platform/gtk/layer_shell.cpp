// Native Wayland: the cat, toy, footprints, props and the broadcast panel as
// layer surfaces on the overlay layer, above every window.
//
// A Wayland client cannot place a window, nor learn where one is; a layer
// surface anchored to its monitor's top left corner is placed by its
// margins, which is as close to "exactly where it is put" as the protocol
// comes. Each surface sits on the monitor under its centre, and ignores the
// room other surfaces (panels, docks) claim, so its margins measure from the
// monitor's own corner, as the seam's coordinates do.
//
// The surface is drawn by the client from the same scaled picture the X11
// panels keep on the server; the compositor blends it, and the input region
// is the picture's at-least-half-opaque pixels, so the mouse passes through
// the rest. The compositor tells the client the pointer only over its own
// surfaces and only in their coordinates: a drag moves the margins so that
// the point pressed stays under the pointer.
#include <gtk-layer-shell.h>

#include <algorithm>
#include <cmath>

#include "platform/gtk/gtk_platform.h"

namespace tavi {
namespace {

// Pictures kept per surface; the pet's twenty sprites and its pick-up
// picture fit.
constexpr std::size_t kLayerSpriteCache = 24;

gboolean onLayerButton(GtkWidget* window, GdkEventButton* event, gpointer self) {
  return static_cast<GtkPlatform*>(self)->layerButton(refOf(window), event);
}

gboolean onLayerMotion(GtkWidget* window, GdkEventMotion* event, gpointer self) {
  return static_cast<GtkPlatform*>(self)->layerMotion(refOf(window), event);
}

gboolean onLayerDraw(GtkWidget* window, cairo_t* cr, gpointer self) {
  return static_cast<GtkPlatform*>(self)->layerDraw(refOf(window), cr);
}

// The surface went to a monitor of another scale (or learnt its first):
// its pictures are drawn again at the new one.
void onLayerScale(GObject* window, GParamSpec*, gpointer self) {
  static_cast<GtkPlatform*>(self)->layerScaleChanged(refOf(window));
}

gboolean onCatcherMotion(GtkWidget*, GdkEventMotion* event, gpointer self) {
  return static_cast<GtkPlatform*>(self)->catcherMotion(event);
}

gboolean onCatcherButton(GtkWidget*, GdkEventButton* event, gpointer self) {
  return static_cast<GtkPlatform*>(self)->catcherButton(event);
}

// The pixels at least half opaque, in logical pixels of a surface drawn at
// `scale` device pixels per logical one: the same rule as the X11 shape.
cairo_region_t* opaqueRegion(cairo_surface_t* pixels, int scale) {
  cairo_region_t* region = cairo_region_create();
  int w = cairo_image_surface_get_width(pixels) / scale, h = cairo_image_surface_get_height(pixels) / scale;
  int stride = cairo_image_surface_get_stride(pixels);
  const unsigned char* data = cairo_image_surface_get_data(pixels);
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * scale * stride);
    int x = 0;
    while (x < w) {
      while (x < w && (row[x * scale] >> 24) < 128) ++x;
      int start = x;
      while (x < w && (row[x * scale] >> 24) >= 128) ++x;
      if (x > start) {
        cairo_rectangle_int_t run{start, y, x - start, 1};
        cairo_region_union_rectangle(region, &run);
      }
    }
  }
  return region;
}

int rounded(double v) { return static_cast<int>(std::lround(v)); }

}  // namespace

std::optional<std::string> GtkPlatform::checkNativeWayland() {
  if (!nativeWayland() || gtk_layer_is_supported()) return std::nullopt;
  // Chosen by TAVI_BACKEND=wayland only: on its own the program takes this
  // road only where the compositor offers layer-shell.
  return std::string(
      "TaVi: this Wayland compositor offers no layer-shell, so the cat cannot float on it; "
      "unset TAVI_BACKEND to run through XWayland");
}

void GtkPlatform::layerWindow(GtkWidget* window) {
  GtkWindow* w = GTK_WINDOW(window);
  gtk_layer_init_for_window(w);
  gtk_layer_set_namespace(w, "tavi");
  gtk_layer_set_layer(w, GTK_LAYER_SHELL_LAYER_OVERLAY);
  gtk_layer_set_anchor(w, GTK_LAYER_SHELL_EDGE_TOP, TRUE);
  gtk_layer_set_anchor(w, GTK_LAYER_SHELL_EDGE_LEFT, TRUE);
  gtk_layer_set_exclusive_zone(w, -1);
  gtk_layer_set_keyboard_interactivity(w, FALSE);
}

void GtkPlatform::placeLayer(GtkWidget* window, Rect frame) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !window) return;
  int x = rounded(frame.P.X), y = rounded(screenHeight() - frame.P.Y - frame.S.H);
  int cx = x + rounded(frame.S.W / 2), cy = y + rounded(frame.S.H / 2);
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, cx, cy);
  if (!monitor) return;
  GtkWindow* w = GTK_WINDOW(window);
  // Moving to another monitor maps the surface anew; within one it is two
  // numbers in the next commit.
  if (gtk_layer_get_monitor(w) != monitor) gtk_layer_set_monitor(w, monitor);
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  gtk_layer_set_margin(w, GTK_LAYER_SHELL_EDGE_LEFT, x - area.x);
  gtk_layer_set_margin(w, GTK_LAYER_SHELL_EDGE_TOP, y - area.y);
}

Ref GtkPlatform::makeLayerPanel(Rect frame, bool cat, std::optional<Color> fill) {
  PicturePanel panel;
  panel.floating = true;
  panel.fill = fill;
  panel.frame = frame;
  panel.ignoresMouse = fill.has_value();
  panel.argb = true;  // every Wayland compositor blends
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), cat ? "TaVi cat" : "TaVi");
  gtk_widget_set_app_paintable(window, TRUE);
  if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window)))
    gtk_widget_set_visual(window, visual);
  layerWindow(window);
  panel.surface = window;
  Ref ref = add(std::move(panel));
  setRef(window, ref);
  g_signal_connect(window, "draw", G_CALLBACK(onLayerDraw), this);
  g_signal_connect(window, "notify::scale-factor", G_CALLBACK(onLayerScale), this);
  if (cat) {
    gtk_widget_add_events(window, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK);
    g_signal_connect(window, "button-press-event", G_CALLBACK(onLayerButton), this);
    g_signal_connect(window, "button-release-event", G_CALLBACK(onLayerButton), this);
    g_signal_connect(window, "motion-notify-event", G_CALLBACK(onLayerMotion), this);
  }
  PicturePanel& o = *findAs<PicturePanel>(ref);
  o.placedW = o.placedH = -1;  // never placed yet
  placeLayerPanel(o);
  return ref;
}

void GtkPlatform::placeLayerPanel(PicturePanel& o) {
  int x = rounded(o.frame.P.X), y = rounded(screenHeight() - o.frame.P.Y - o.frame.S.H);
  int w = std::max(1, rounded(o.frame.S.W)), h = std::max(1, rounded(o.frame.S.H));
  // The pet is placed on every frame, mostly where it already is.
  if (x == o.placedX && y == o.placedY && w == o.placedW && h == o.placedH) return;
  if (w != o.placedW || h != o.placedH) {
    gtk_widget_set_size_request(o.surface, w, h);
    gtk_window_resize(GTK_WINDOW(o.surface), w, h);
    o.placedW = w;
    o.placedH = h;
    clearLayerSprites(o);
    showLayerPicture(o);
  }
  placeLayer(o.surface, o.frame);
  o.placedX = x;
  o.placedY = y;
}

void GtkPlatform::clearLayerSprites(PicturePanel& panel) {
  for (auto& [pixbuf, sprite] : panel.layerSprites) {
    cairo_surface_destroy(sprite.first);
    cairo_region_destroy(sprite.second);
    g_object_unref(pixbuf);
  }
  panel.layerSprites.clear();
}

// The current picture's surface and input region, rendered on first use.
static std::pair<cairo_surface_t*, cairo_region_t*> layerSprite(GtkPlatform::PicturePanel& panel) {
  if (!panel.image) return {nullptr, nullptr};
  auto it = panel.layerSprites.find(panel.image);
  if (it != panel.layerSprites.end()) return it->second;
  if (panel.layerSprites.size() >= kLayerSpriteCache) {
    for (auto& [pixbuf, sprite] : panel.layerSprites) {
      cairo_surface_destroy(sprite.first);
      cairo_region_destroy(sprite.second);
      g_object_unref(pixbuf);
    }
    panel.layerSprites.clear();
  }
  int s = std::max(1, gtk_widget_get_scale_factor(panel.surface));
  cairo_surface_t* pixels = scaledPicture(panel.image, panel.placedW * s, panel.placedH * s);
  cairo_region_t* region = opaqueRegion(pixels, s);
  cairo_surface_set_device_scale(pixels, s, s);
  g_object_ref(panel.image);
  panel.layerSprites.emplace(panel.image, std::make_pair(pixels, region));
  return {pixels, region};
}

void GtkPlatform::showLayerPicture(PicturePanel& panel) {
  if (!panel.surface) return;
  cairo_region_t* empty = cairo_region_create();
  cairo_region_t* input = nullptr;  // the whole surface
  if (panel.ignoresMouse) {
    input = empty;
  } else if (!panel.fill) {
    cairo_region_t* shape = layerSprite(panel).second;
    input = shape ? shape : empty;
  }
  gtk_widget_input_shape_combine_region(panel.surface, input);
  cairo_region_destroy(empty);
  gtk_widget_queue_draw(panel.surface);
}

gboolean GtkPlatform::layerDraw(Ref ref, cairo_t* cr) {
  PicturePanel* panel = findAs<PicturePanel>(ref);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(cr, 0, 0, 0, 0);
  cairo_paint(cr);
  if (!panel) return TRUE;
  if (panel->fill) {
    const Color& c = *panel->fill;
    cairo_set_source_rgba(cr, std::clamp(c.R, 0.0, 1.0), std::clamp(c.G, 0.0, 1.0), std::clamp(c.B, 0.0, 1.0),
                          std::clamp(c.A, 0.0, 1.0));
    cairo_paint(cr);
  } else if (cairo_surface_t* pixels = layerSprite(*panel).first) {
    cairo_set_source_surface(cr, pixels, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
  }
  return TRUE;
}

void GtkPlatform::layerScaleChanged(Ref ref) {
  PicturePanel* panel = findAs<PicturePanel>(ref);
  if (!panel || !panel->surface) return;
  clearLayerSprites(*panel);
  showLayerPicture(*panel);
}

void GtkPlatform::mapLayerPanel(PicturePanel& panel, bool show) {
  panel.mapped = show;
  if (show) {
    gtk_widget_show(panel.surface);
  } else {
    gtk_widget_hide(panel.surface);
  }
}

void GtkPlatform::destroyLayerPanel(PicturePanel& panel) {
  // Later, not now: the core may release a panel from within its own press.
  destroyWindowLater(panel.surface);
  clearLayerSprites(panel);
  if (panel.image) g_object_unref(panel.image);
  panel.image = nullptr;
  panel.surface = nullptr;
  panel.mapped = false;
}

// Presses and releases on the cat's surface. The core counts clicks itself
// (GDK's own double-press events are left out), as on X11.
gboolean GtkPlatform::layerButton(Ref ref, GdkEventButton* e) {
  PicturePanel* panel = findAs<PicturePanel>(ref);
  if (!panel || !panel->surface) return FALSE;
  if (e->type != GDK_BUTTON_PRESS && e->type != GDK_BUTTON_RELEASE) return TRUE;
  double gx = panel->placedX + e->x, gy = panel->placedY + e->y;
  lastPointer_ = Point{gx, screenHeight() - gy};
  if (e->type == GDK_BUTTON_RELEASE) {
    if (e->button == GDK_BUTTON_PRIMARY) {
      buttonHeld_ = false;
      if (drag_.loop) g_main_loop_quit(drag_.loop);
    }
    return TRUE;
  }
  pressTime_ = e->time;
  if (e->button == GDK_BUTTON_SECONDARY) {
    if (delegate_) delegate_->rightMouseDown();
    return TRUE;
  }
  if (e->button != GDK_BUTTON_PRIMARY) return TRUE;
  gint doubleTime = 400, doubleDistance = 5;
  g_object_get(gtk_settings_get_default(), "gtk-double-click-time", &doubleTime, "gtk-double-click-distance",
               &doubleDistance, nullptr);
  int x = rounded(gx), y = rounded(gy);
  bool again = click_.valid && e->time - click_.time <= static_cast<unsigned long>(doubleTime) &&
               std::abs(x - click_.x) <= doubleDistance && std::abs(y - click_.y) <= doubleDistance;
  click_ = ClickState{e->time, x, y, again ? click_.count + 1 : 1, true};
  if (!delegate_) return TRUE;
  buttonHeld_ = true;
  drag_.panel = ref;
  // Where on the surface it was pressed: that point follows the pointer.
  drag_.pressRootX = rounded(e->x);
  drag_.pressRootY = rounded(e->y);
  drag_.startX = panel->placedX;
  drag_.startY = panel->placedY;
  delegate_->mouseDown(click_.count);
  return TRUE;
}

gboolean GtkPlatform::layerMotion(Ref ref, GdkEventMotion* e) {
  PicturePanel* panel = findAs<PicturePanel>(ref);
  if (!panel || !panel->surface) return FALSE;
  lastPointer_ = Point{panel->placedX + e->x, screenHeight() - (panel->placedY + e->y)};
  if (!drag_.loop || drag_.panel != ref) return TRUE;
  if (!(e->state & GDK_BUTTON1_MASK)) {
    // The release went elsewhere; the drag is over.
    buttonHeld_ = false;
    g_main_loop_quit(drag_.loop);
    return TRUE;
  }
  // Held, the pointer stays with the surface it pressed (where the
  // compositor grabs it so); wlroots then tells it relative to where the
  // surface was at the press, so the move since the press is the cat's.
  moveDragged(*panel, drag_.startX + rounded(e->x) - drag_.pressRootX, drag_.startY + rounded(e->y) - drag_.pressRootY);
  return TRUE;
}

void GtkPlatform::moveDragged(PicturePanel& panel, int x, int y) {
  panel.frame.P = Point{static_cast<double>(x), screenHeight() - y - panel.frame.S.H};
  placeLayerPanel(panel);
}

// The catcher is told the pointer in its monitor's own coordinates: the
// cat follows exactly, whatever the compositor has already applied.
gboolean GtkPlatform::catcherMotion(GdkEventMotion* e) {
  PicturePanel* panel = findAs<PicturePanel>(drag_.panel);
  if (!panel || !panel->surface || !drag_.loop) return TRUE;
  double gx = drag_.monitor.x + e->x, gy = drag_.monitor.y + e->y;
  lastPointer_ = Point{gx, screenHeight() - gy};
  if (!(e->state & GDK_BUTTON1_MASK)) {
    buttonHeld_ = false;
    g_main_loop_quit(drag_.loop);
    return TRUE;
  }
  moveDragged(*panel, rounded(gx) - drag_.pressRootX, rounded(gy) - drag_.pressRootY);
  return TRUE;
}

gboolean GtkPlatform::catcherButton(GdkEventButton* e) {
  if (e->type == GDK_BUTTON_RELEASE && e->button == GDK_BUTTON_PRIMARY) {
    buttonHeld_ = false;
    if (drag_.loop) g_main_loop_quit(drag_.loop);
  }
  return TRUE;
}

void GtkPlatform::layerDrag(Ref ref) {
  // Some compositors (sway before 1.8) keep no hold of the pointer for a
  // layer surface: once it leaves the cat's pixels, the cat hears nothing
  // more. A transparent surface over the cat's whole monitor, above it,
  // hears the pointer for the rest of the drag; where the compositor does
  // hold it, the cat's own surface keeps hearing it and the catcher waits.
  PicturePanel* panel = findAs<PicturePanel>(ref);
  GdkMonitor* monitor = panel ? gtk_layer_get_monitor(GTK_WINDOW(panel->surface)) : nullptr;
  if (monitor) {
    GtkWidget* catcher = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_set_app_paintable(catcher, TRUE);
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(catcher)))
      gtk_widget_set_visual(catcher, visual);
    layerWindow(catcher);
    gtk_layer_set_monitor(GTK_WINDOW(catcher), monitor);
    gtk_layer_set_anchor(GTK_WINDOW(catcher), GTK_LAYER_SHELL_EDGE_RIGHT, TRUE);
    gtk_layer_set_anchor(GTK_WINDOW(catcher), GTK_LAYER_SHELL_EDGE_BOTTOM, TRUE);
    gdk_monitor_get_geometry(monitor, &drag_.monitor);
    gtk_widget_add_events(catcher, GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK);
    g_signal_connect(catcher, "draw", G_CALLBACK(onLayerDraw), this);  // no panel: transparent
    g_signal_connect(catcher, "motion-notify-event", G_CALLBACK(onCatcherMotion), this);
    g_signal_connect(catcher, "button-release-event", G_CALLBACK(onCatcherButton), this);
    gtk_widget_show(catcher);
    drag_.catcher = catcher;
  }
  // The press's own handler waits here; the tick and every other source
  // keep running meanwhile.
  drag_.loop = g_main_loop_new(nullptr, FALSE);
  g_main_loop_run(drag_.loop);
  g_main_loop_unref(drag_.loop);
  drag_.loop = nullptr;
  drag_.panel = 0;
  if (drag_.catcher) {
    gtk_widget_destroy(drag_.catcher);
    drag_.catcher = nullptr;
  }
}

}  // namespace tavi
