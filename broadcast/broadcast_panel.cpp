#include "broadcast/broadcast_panel.h"

#include "broadcast/broadcast_manager.h"
#include "broadcast/broadcast_manager_api.h"
#include "broadcast/fetcher.h"
#include "core/config.h"
#include "core/files.h"
#include "core/prefs.h"

namespace tavi {
namespace {

constexpr double kCheckInterval = 0.25;
constexpr double kPanelW = 340;
constexpr double kPanelH = 220;

// Where the panel puts the heading, the message's title and text and the
// button, and in which sizes; the panel itself only places what it is given.
BroadcastPanelLayout panelLayout(const BroadcastMessage& m) {
  BroadcastPanelLayout layout;
  layout.ContentSize = {kPanelW, kPanelH};
  layout.Background = {1.0, 0.99, 0.94, 1.0};
  layout.Level = 3;
  // An envelope, then "the maker's message" and the program's name in
  // Persian; the combining hamza above the final heh is part of the text.
  layout.Heading = {"\u2709 \u067e\u06cc\u0627\u0645 \u0633\u0627\u0632\u0646\u062f\u0647\u0654 "
                 "\u062a\u0627\u0648\u06cc",
                 {{14, 184}, {305, 24}},
                 12};
  layout.Title = {m.Title, {{14, 153}, {305, 28}}, 15};
  layout.TextAreaFrame = {{14, 49}, {312, 99}};
  layout.TextFrame = {{0, 0}, {292, 99}};
  layout.Text = m.Text;
  layout.TextFontSize = 13;
  layout.ButtonFrame = {{211, 10}, {115, 32}};
  // "OK, I saw it".
  layout.ButtonTitle = "\u0628\u0627\u0634\u0647\u060c \u062f\u06cc\u062f\u0645";
  return layout;
}

// The settings window's visibility is asked last, and only when the rest
// already allows a broadcast.
bool mayShowBroadcast(AppState& s) {
  return s.running && !s.dragging && !prefTrue(s.pixelPrefs, "focus") && !s.platform.isVisible(s.settingsWindow);
}

}  // namespace

void initMacBroadcast(AppState& s) {
  tidyBroadcastReceipts(parentDirectory(s.settingsPath));
  s.broadcastManager = NewBroadcastManager(parentDirectory(s.settingsPath), "mac",
                                           BroadcastService{s.build.ServiceURL, s.build.ServiceFallbackURL});
  s.broadcastFetcher = std::make_shared<BroadcastFetcher>(
      s.broadcastManager, BroadcastClient{s.build.FeedCAFile, s.build.FeedNoProxy, nullptr});
}

void tickMacBroadcast(AppState& s) {
  double now = s.platform.now();
  if (now - s.broadcastCheckedAt < kCheckInterval) return;
  s.broadcastCheckedAt = now;
  bool may = mayShowBroadcast(s);
  if (s.broadcastPanel) {
    if (may && now <= s.broadcastDeadline && broadcastCurrent(s.broadcastManager.get(), s.broadcastShownID)) {
      positionMacBroadcast(s);
    } else {
      closeMacBroadcast(s);
    }
    return;
  }
  if (!may || !s.mediaWindows.empty() || !s.broadcastManager) return;
  auto message = s.broadcastManager->Peek();
  if (!message) return;
  Ref panel = s.platform.makeBroadcastPanel(panelLayout(*message));
  if (!panel) return;
  auto claimed = s.broadcastManager->Claim(message->ID);
  if (!claimed) {
    s.platform.close(panel);
    s.platform.release(panel);
    return;
  }
  s.broadcastPanel = panel;
  s.broadcastShownID = claimed->ID;
  s.broadcastDeadline = now + static_cast<double>(claimed->LifetimeMS) / 1000.0;
  positionMacBroadcast(s);
  s.platform.orderFrontRegardless(panel);
}

void closeMacBroadcast(AppState& s) {
  if (s.broadcastPanel) {
    s.platform.orderOut(s.broadcastPanel);
    s.platform.close(s.broadcastPanel);
    // Closing does not free the panel; nothing else would.
    s.platform.release(s.broadcastPanel);
    s.broadcastPanel = 0;
  }
  s.broadcastShownID.clear();
}

void positionMacBroadcast(AppState& s) {
  if (!s.broadcastPanel) return;
  const Bounds& b = s.screenBounds;
  double size = static_cast<double>(s.currentConfig.Size);
  double x = clamp(s.petPos.X - 145, b.X, b.X + b.W - kPanelW);
  double y = s.petPos.Y + size + 12;
  if (y + kPanelH > b.Y + b.H) y = s.petPos.Y - 232;
  y = clamp(y, b.Y, b.Y + b.H - kPanelH);
  s.platform.setFrameOrigin(s.broadcastPanel, {x, y});
}

void stopMacBroadcast(AppState& s) {
  if (!s.broadcastFetcher) return;
  s.broadcastFetcher->stop();
  s.broadcastFetcher.reset();
}

}  // namespace tavi
