// Picture panels: the pet, the toy, props and footprints.
//
// Each is a bare override-redirect X window on GDK's connection (no frame,
// no taskbar entry, never focused, exactly where it is put), as the classic
// X11 desktop pets make theirs: the server paints it from a pixmap of the
// current picture, so moving it is one request and a new picture two, and
// GTK's drawing and configure machinery is never involved. Its events come
// through the program's X event filter.
//
// Pictures are scaled to the panel by the shared sprite rule (pixel art
// stays crisp and keeps its one-pixel details) once per picture and size,
// and kept on the server. With a
// compositor the window has an alpha channel; without one the server would
// show the transparent pixels black, so the window is cut to the picture's
// shape instead. Either way the mouse passes through the transparent pixels,
// as it does through a transparent window on macOS.
#include <algorithm>
#include <climits>
#include <cmath>

#include "core/sprite_scale.h"
#include "platform/gtk/gtk_platform.h"
#include "platform/gtk/identity.h"

// Last: Xlib's macros must not meet other headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <cairo-xlib.h>
#include <gdk/gdkx.h>

namespace tavi {
namespace {

// Picture panels keep at most this many pictures on the server; the pet's
// twenty sprites and its pick-up picture fit.
constexpr std::size_t kSpriteCache = 24;

Display* xdisplay() { return GDK_DISPLAY_XDISPLAY(gdk_display_get_default()); }

Visual* argbVisual(Display* d, int screen) {
  XVisualInfo info;
  return XMatchVisualInfo(d, screen, 32, TrueColor, &info) ? info.visual : nullptr;
}

}  // namespace

// The picture fitted into w × h device pixels, centred, by the sprite rule
// the studio's previews share (a 96-pixel sprite on a 2× screen at 48 points
// is drawn pixel for pixel).
cairo_surface_t* scaledPicture(GdkPixbuf* image, int w, int h) {
  SpritePixels src;
  src.Width = gdk_pixbuf_get_width(image);
  src.Height = gdk_pixbuf_get_height(image);
  int channels = gdk_pixbuf_get_n_channels(image), stride = gdk_pixbuf_get_rowstride(image);
  const guchar* data = gdk_pixbuf_read_pixels(image);
  src.RGBA.reserve(static_cast<std::size_t>(src.Width) * static_cast<std::size_t>(src.Height) * 4);
  for (int y = 0; y < src.Height; ++y) {
    for (int x = 0; x < src.Width; ++x) {
      const guchar* p = data + y * stride + x * channels;
      src.RGBA.insert(src.RGBA.end(), {p[0], p[1], p[2], channels == 4 ? p[3] : guchar{255}});
    }
  }
  double f = std::min(static_cast<double>(w) / src.Width, static_cast<double>(h) / src.Height);
  int sw = std::max(1, static_cast<int>(std::lround(src.Width * f)));
  int sh = std::max(1, static_cast<int>(std::lround(src.Height * f)));
  SpritePixels fitted = scaleSprite(src, sw, sh);
  cairo_surface_t* pixels = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_surface_flush(pixels);
  unsigned char* out = cairo_image_surface_get_data(pixels);
  int outStride = cairo_image_surface_get_stride(pixels);
  int ox = (w - fitted.Width) / 2, oy = (h - fitted.Height) / 2;
  for (int y = 0; y < fitted.Height; ++y) {
    if (y + oy < 0 || y + oy >= h) continue;
    auto* row = reinterpret_cast<std::uint32_t*>(out + (y + oy) * outStride);
    for (int x = 0; x < fitted.Width; ++x) {
      if (x + ox < 0 || x + ox >= w) continue;
      const std::uint8_t* q = &fitted.RGBA[(static_cast<std::size_t>(y) * static_cast<std::size_t>(fitted.Width) +
                                            static_cast<std::size_t>(x)) *
                                           4];
      std::uint32_t a = q[3];
      auto pre = [a](std::uint32_t c) { return (c * a + 127) / 255; };
      row[x + ox] = (a << 24) | (pre(q[0]) << 16) | (pre(q[1]) << 8) | pre(q[2]);
    }
  }
  cairo_surface_mark_dirty(pixels);
  return pixels;
}

int GtkPlatform::scale() {
  GdkWindow* root = gdk_get_default_root_window();
  return root ? std::max(1, gdk_window_get_scale_factor(root)) : 1;
}

Ref GtkPlatform::makePicturePanel(Rect frame, bool cat, std::optional<Color> fill) {
  if (nativeWayland()) return makeLayerPanel(frame, cat, fill);
  Display* d = xdisplay();
  int screen = DefaultScreen(d);
  Window root = RootWindow(d, screen);
  PicturePanel panel;
  panel.floating = true;
  panel.fill = fill;
  panel.frame = frame;
  panel.ignoresMouse = fill.has_value();
  int s = scale();
  panel.placedW = std::max(1, static_cast<int>(std::lround(frame.S.W * s)));
  panel.placedH = std::max(1, static_cast<int>(std::lround(frame.S.H * s)));
  panel.placedX = static_cast<int>(std::lround(frame.P.X * s));
  panel.placedY = x11Y(frame.P.Y, frame.S.H) * s;

  XSetWindowAttributes a{};
  a.override_redirect = True;
  a.event_mask = cat ? ButtonPressMask | ButtonReleaseMask | PointerMotionMask : NoEventMask;
  a.background_pixmap = None;
  a.border_pixel = 0;
  unsigned long mask = CWOverrideRedirect | CWEventMask | CWBackPixmap | CWBorderPixel;
  Visual* visual = composited() ? argbVisual(d, screen) : nullptr;
  if (visual) {
    a.colormap = XCreateColormap(d, root, visual, AllocNone);
    mask |= CWColormap;
    panel.argb = true;
  }
  panel.xid = XCreateWindow(d, root, panel.placedX, panel.placedY, static_cast<unsigned>(panel.placedW),
                            static_cast<unsigned>(panel.placedH), 0, visual ? 32 : CopyFromParent, InputOutput,
                            visual ? visual : CopyFromParent, mask, &a);
  if (visual) XFreeColormap(d, a.colormap);  // the window keeps its own use of it

  XStoreName(d, panel.xid, cat ? "TaVi cat" : "TaVi");
  XClassHint hint{const_cast<char*>("tavi"), const_cast<char*>(kAppClass)};
  XSetClassHint(d, panel.xid, &hint);
  // Compositors leave docks without a shadow.
  Atom type = XInternAtom(d, "_NET_WM_WINDOW_TYPE", False);
  Atom dock = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DOCK", False);
  XChangeProperty(d, panel.xid, type, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&dock), 1);

  unsigned long xid = panel.xid;
  Ref ref = add(std::move(panel));
  panelWindows_[xid] = ref;
  PicturePanel& o = *findAs<PicturePanel>(ref);
  showPicture(o);
  applyInputShape(o);
  return ref;
}

PanelAndView GtkPlatform::makePanel(ViewKind kind, Rect contentRect) {
  Ref p = makePicturePanel(contentRect, kind == ViewKind::CatView, std::nullopt);
  Ref v = add(PanelView{p});
  findAs<PicturePanel>(p)->view = v;
  return {p, v};
}

Ref GtkPlatform::makeColorPanel(Rect contentRect, Color background) {
  return makePicturePanel(contentRect, false, background);
}

void GtkPlatform::clearSprites(PicturePanel& panel) {
  Display* d = xdisplay();
  for (auto& [pixbuf, sprite] : panel.sprites) {
    if (sprite.pixmap) XFreePixmap(d, sprite.pixmap);
    if (sprite.mask) XFreePixmap(d, sprite.mask);
    g_object_unref(pixbuf);
  }
  panel.sprites.clear();
}

// Puts the panel's picture (or colour) on the server and shows it.
void GtkPlatform::showPicture(PicturePanel& panel) {
  if (panel.surface) {
    showLayerPicture(panel);
    return;
  }
  // A window without an alpha channel shows transparent pixels black even
  // under a compositor that started later: it is always cut.
  bool cut = !panel.argb || !composited();
  if (panel.fill) {
    showFill(panel, cut);
    return;
  }
  showSprite(panel, spriteFor(panel), cut);
}

void GtkPlatform::showFill(PicturePanel& panel, bool cut) {
  Display* d = xdisplay();
  const Color& c = *panel.fill;
  // Without a compositor nothing blends: the colour at full strength.
  double alpha = panel.argb && !cut ? std::clamp(c.A, 0.0, 1.0) : 1.0;
  auto channel = [&](double v) {
    return static_cast<unsigned long>(std::lround(std::clamp(v, 0.0, 1.0) * alpha * 255));
  };
  unsigned long pixel = (channel(c.R) << 16) | (channel(c.G) << 8) | channel(c.B);
  if (panel.argb) pixel |= static_cast<unsigned long>(std::lround(alpha * 255)) << 24;
  XSetWindowBackground(d, panel.xid, pixel);
  XClearWindow(d, panel.xid);
  XShapeCombineMask(d, panel.xid, ShapeBounding, 0, 0, None, ShapeSet);
}

// The panel's picture from the cache, rendered on first use; an empty
// sprite when the panel shows none.
GtkPlatform::Sprite GtkPlatform::spriteFor(PicturePanel& panel) {
  if (!panel.image) return {};
  auto it = panel.sprites.find(panel.image);
  if (it != panel.sprites.end()) return it->second;
  if (panel.sprites.size() >= kSpriteCache) clearSprites(panel);
  Sprite sprite = renderSprite(panel);
  g_object_ref(panel.image);
  panel.sprites.emplace(panel.image, sprite);
  return sprite;
}

// Scales the picture to the panel (the shared sprite rule, centred), puts it
// on the server and derives its shape.
GtkPlatform::Sprite GtkPlatform::renderSprite(PicturePanel& panel) {
  Display* d = xdisplay();
  Sprite sprite;
  int w = panel.placedW, h = panel.placedH;
  cairo_surface_t* pixels = scaledPicture(panel.image, w, h);

  XWindowAttributes attrs;
  XGetWindowAttributes(d, panel.xid, &attrs);
  sprite.pixmap = XCreatePixmap(d, panel.xid, static_cast<unsigned>(w), static_cast<unsigned>(h),
                                static_cast<unsigned>(attrs.depth));
  cairo_surface_t* target = cairo_xlib_surface_create(d, sprite.pixmap, attrs.visual, w, h);
  cairo_t* cr = cairo_create(target);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, pixels, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(target);

  // The shape: every pixel at least half opaque.
  int stride = cairo_image_surface_get_stride(pixels);
  const unsigned char* data = cairo_image_surface_get_data(pixels);
  int rowBytes = (w + 7) / 8;
  std::vector<char> bits(static_cast<std::size_t>(rowBytes * h), 0);
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
    for (int x = 0; x < w; ++x) {
      if ((row[x] >> 24) >= 128)
        bits[static_cast<std::size_t>(y * rowBytes + x / 8)] |= static_cast<char>(1 << (x % 8));
    }
  }
  sprite.mask = XCreateBitmapFromData(d, panel.xid, bits.data(), static_cast<unsigned>(w), static_cast<unsigned>(h));
  cairo_surface_destroy(pixels);
  return sprite;
}

// Shows `sprite` (or nothing) as the panel's background and cuts the panel,
// and the mouse's part of it, to the sprite's shape.
void GtkPlatform::showSprite(PicturePanel& panel, const Sprite& sprite, bool cut) {
  Display* d = xdisplay();
  if (sprite.pixmap) {
    XSetWindowBackgroundPixmap(d, panel.xid, sprite.pixmap);
  } else if (panel.argb) {
    XSetWindowBackground(d, panel.xid, 0);  // fully transparent
  } else {
    XSetWindowBackgroundPixmap(d, panel.xid, None);
  }
  XClearWindow(d, panel.xid);
  if (cut) {
    if (sprite.mask) {
      XShapeCombineMask(d, panel.xid, ShapeBounding, 0, 0, sprite.mask, ShapeSet);
    } else {
      XShapeCombineRectangles(d, panel.xid, ShapeBounding, 0, 0, nullptr, 0, ShapeSet, Unsorted);
    }
  } else {
    XShapeCombineMask(d, panel.xid, ShapeBounding, 0, 0, None, ShapeSet);
  }
  if (!panel.ignoresMouse) {
    if (sprite.mask) {
      XShapeCombineMask(d, panel.xid, ShapeInput, 0, 0, sprite.mask, ShapeSet);
    } else {
      XShapeCombineRectangles(d, panel.xid, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
    }
  }
}

void GtkPlatform::applyInputShape(PicturePanel& panel) {
  if (panel.surface) {
    showLayerPicture(panel);
    return;
  }
  Display* d = xdisplay();
  if (panel.ignoresMouse) {
    XShapeCombineRectangles(d, panel.xid, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
  } else if (panel.fill) {
    XShapeCombineMask(d, panel.xid, ShapeInput, 0, 0, None, ShapeSet);
  } else {
    showPicture(panel);
  }
}

void GtkPlatform::setImage(Ref view, Ref image) {
  PanelView* v = findAs<PanelView>(view);
  if (!v) return;
  PicturePanel* panel = findAs<PicturePanel>(v->panel);
  if (!panel) return;
  Picture* img = findAs<Picture>(image);
  GdkPixbuf* pixbuf = img ? img->pixbuf : nullptr;
  if (pixbuf == panel->image) return;
  // The panel keeps its own reference: the core may release the image
  // while it is still shown (the pick-up picture).
  if (pixbuf) g_object_ref(pixbuf);
  if (panel->image) g_object_unref(panel->image);
  panel->image = pixbuf;
  showPicture(*panel);
}

void GtkPlatform::placeFloating(WidgetWindow& o) {
  if (nativeWayland()) {
    placeLayer(o.window, o.frame);
    return;
  }
  gtk_window_move(GTK_WINDOW(o.window), static_cast<int>(std::lround(o.frame.P.X)), x11Y(o.frame.P.Y, o.frame.S.H));
}

void GtkPlatform::placeFloating(PicturePanel& o) {
  if (o.surface) {
    placeLayerPanel(o);
    return;
  }
  int s = scale();
  int x = static_cast<int>(std::lround(o.frame.P.X * s)), y = x11Y(o.frame.P.Y, o.frame.S.H) * s;
  int w = std::max(1, static_cast<int>(std::lround(o.frame.S.W * s)));
  int h = std::max(1, static_cast<int>(std::lround(o.frame.S.H * s)));
  // The pet is placed on every frame, mostly where it already is.
  if (x == o.placedX && y == o.placedY && w == o.placedW && h == o.placedH) return;
  Display* d = xdisplay();
  if (w != o.placedW || h != o.placedH) {
    XMoveResizeWindow(d, o.xid, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
    o.placedW = w;
    o.placedH = h;
    clearSprites(o);
    showPicture(o);
  } else {
    XMoveWindow(d, o.xid, x, y);
  }
  o.placedX = x;
  o.placedY = y;
}

void GtkPlatform::mapPanel(PicturePanel& panel, bool show) {
  if (show == panel.mapped) return;
  if (panel.surface) {
    mapLayerPanel(panel, show);
    return;
  }
  panel.mapped = show;
  Display* d = xdisplay();
  if (show) {
    XMapRaised(d, panel.xid);
  } else {
    XUnmapWindow(d, panel.xid);
  }
  XFlush(d);
}

void GtkPlatform::raisePanel(PicturePanel& panel) {
  // Layer surfaces stay on their layer, above every window.
  if (panel.surface) return;
  Display* d = xdisplay();
  XRaiseWindow(d, panel.xid);
}

void GtkPlatform::destroyPanel(PicturePanel& panel) {
  if (drag_.loop && drag_.panel && findAs<PicturePanel>(drag_.panel) == &panel) g_main_loop_quit(drag_.loop);
  if (panel.surface) {
    destroyLayerPanel(panel);
    return;
  }
  Display* d = xdisplay();
  panelWindows_.erase(panel.xid);
  XDestroyWindow(d, panel.xid);
  clearSprites(panel);
  if (panel.image) g_object_unref(panel.image);
  panel.image = nullptr;
  panel.xid = 0;
  XFlush(d);
}

void GtkPlatform::compositedChanged() {
  for (auto& [ref, o] : objects_) {
    if (auto* panel = std::get_if<PicturePanel>(&o)) showPicture(*panel);
  }
}

void GtkPlatform::setIgnoresMouseEvents(Ref window, bool ignores) {
  Object* object = find(window);
  if (!object) return;
  if (auto* panel = std::get_if<PicturePanel>(object)) {
    if (panel->ignoresMouse == ignores) return;
    panel->ignoresMouse = ignores;
    applyInputShape(*panel);
    return;
  }
  auto* o = std::get_if<WidgetWindow>(object);
  if (!o || o->ignoresMouse == ignores) return;
  o->ignoresMouse = ignores;
  if (!o->window) return;
  if (!gtk_widget_get_realized(o->window)) gtk_widget_realize(o->window);
  cairo_region_t* empty = cairo_region_create();
  gtk_widget_input_shape_combine_region(o->window, ignores ? empty : nullptr);
  cairo_region_destroy(empty);
}

// The core counts clicks itself, as macOS reports them: the second press of
// a double click is the one with a count of two.
void GtkPlatform::panelPress(Ref ref, PicturePanel& panel, void* xevent) {
  const XButtonEvent& e = static_cast<XEvent*>(xevent)->xbutton;
  pressTime_ = e.time;
  if (e.button == Button3) {
    if (delegate_) delegate_->rightMouseDown();
    return;
  }
  if (e.button != Button1) return;
  gint doubleTime = 400, doubleDistance = 5;
  g_object_get(gtk_settings_get_default(), "gtk-double-click-time", &doubleTime, "gtk-double-click-distance",
               &doubleDistance, nullptr);
  bool again = click_.valid && e.time - click_.time <= static_cast<unsigned long>(doubleTime) &&
               std::abs(e.x_root - click_.x) <= doubleDistance && std::abs(e.y_root - click_.y) <= doubleDistance;
  click_ = ClickState{e.time, e.x_root, e.y_root, again ? click_.count + 1 : 1, true};
  if (!delegate_) return;
  buttonHeld_ = true;
  drag_.panel = ref;
  drag_.pressRootX = e.x_root;
  drag_.pressRootY = e.y_root;
  drag_.startX = panel.placedX;
  drag_.startY = panel.placedY;
  delegate_->mouseDown(click_.count);
}

bool GtkPlatform::panelEvent(void* xevent) {
  auto* e = static_cast<XEvent*>(xevent);
  if (e->type != ButtonPress && e->type != ButtonRelease && e->type != MotionNotify) return false;
  auto it = panelWindows_.find(e->xany.window);
  if (it == panelWindows_.end()) return false;
  Ref ref = it->second;
  PicturePanel* panel = findAs<PicturePanel>(ref);
  if (!panel) return true;
  switch (e->type) {
    case ButtonPress:
      panelPress(ref, *panel, xevent);
      break;
    case ButtonRelease:
      if (e->xbutton.button == Button1) {
        buttonHeld_ = false;
        if (drag_.loop) g_main_loop_quit(drag_.loop);
      }
      break;
    case MotionNotify: {
      if (!drag_.loop || drag_.panel != ref) break;
      if (!(e->xmotion.state & Button1Mask)) {
        // The release went elsewhere; the drag is over.
        buttonHeld_ = false;
        g_main_loop_quit(drag_.loop);
        break;
      }
      int s = scale();
      int x = drag_.startX + e->xmotion.x_root - drag_.pressRootX;
      int y = drag_.startY + e->xmotion.y_root - drag_.pressRootY;
      XMoveWindow(e->xmotion.display, panel->xid, x, y);
      panel->placedX = x;
      panel->placedY = y;
      panel->frame.P =
          Point{static_cast<double>(x) / s, screenHeight() - static_cast<double>(y) / s - panel->frame.S.H};
      break;
    }
  }
  return true;
}

void GtkPlatform::performWindowDrag(Ref ref) {
  PicturePanel* panel = findAs<PicturePanel>(ref);
  // Only while the press that asked for it is still held on this panel.
  if (!panel || !buttonHeld_ || drag_.loop || drag_.panel != ref) return;
  if (panel->surface) {
    layerDrag(ref);
    return;
  }
  Display* d = xdisplay();
  // The press already holds the pointer implicitly; the explicit grab keeps
  // every motion coming here however fast the pointer leaves the panel.
  int grab = XGrabPointer(d, panel->xid, False, ButtonReleaseMask | PointerMotionMask, GrabModeAsync, GrabModeAsync,
                          None, None, pressTime_);
  drag_.loop = g_main_loop_new(nullptr, FALSE);
  g_main_loop_run(drag_.loop);
  g_main_loop_unref(drag_.loop);
  drag_.loop = nullptr;
  drag_.panel = 0;
  if (grab == GrabSuccess) XUngrabPointer(d, CurrentTime);
  XFlush(d);
}

}  // namespace tavi
