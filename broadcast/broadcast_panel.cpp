#include "broadcast/broadcast_panel.h"

#include "broadcast/broadcast_manager.h"
#include "broadcast/broadcast_manager_api.h"
#include "broadcast/fetcher.h"
#include "broadcast/http_client.h"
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
  layout.Heading = {
      "\u2709 \u067e\u06cc\u0627\u0645 \u0633\u0627\u0632\u0646\u062f\u0647\u0654 "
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
  return s.run.running && !s.shell.dragging && !prefTrue(s.studio.pixelPrefs, "focus") &&
         !s.platform.isVisible(s.page.settingsWindow);
}

}  // namespace

void initMacBroadcast(AppState& s) {
  tidyBroadcastReceipts(parentDirectory(s.settingsPath));
  s.broadcast.broadcastManager = NewBroadcastManager(parentDirectory(s.settingsPath), "mac",
                                                     BroadcastService{s.build.ServiceURL, s.build.ServiceFallbackURL});
  // A build without a service asks nobody: no thread, no lookups, no requests.
  if (placeholderAddress(s.build.ServiceURL) && placeholderAddress(s.build.ServiceFallbackURL)) return;
  s.broadcast.broadcastFetcher = std::make_shared<BroadcastFetcher>(
      s.broadcast.broadcastManager, BroadcastClient{s.build.FeedCAFile, s.build.FeedNoProxy, nullptr});
}

void tickMacBroadcast(AppState& s) {
  double now = s.platform.now();
  if (now - s.broadcast.broadcastCheckedAt < kCheckInterval) return;
  s.broadcast.broadcastCheckedAt = now;
  bool may = mayShowBroadcast(s);
  if (s.broadcast.broadcastPanel) {
    if (may && now <= s.broadcast.broadcastDeadline &&
        broadcastCurrent(s.broadcast.broadcastManager.get(), s.broadcast.broadcastShownID)) {
      positionMacBroadcast(s);
    } else {
      closeMacBroadcast(s);
    }
    return;
  }
  if (!may || !s.cards.mediaWindows.empty() || !s.broadcast.broadcastManager) return;
  auto message = s.broadcast.broadcastManager->Peek();
  if (!message) return;
  Ref panel = s.platform.makeBroadcastPanel(panelLayout(*message));
  if (!panel) return;
  auto claimed = s.broadcast.broadcastManager->Claim(message->ID);
  if (!claimed) {
    s.platform.close(panel);
    s.platform.release(panel);
    return;
  }
  s.broadcast.broadcastPanel = panel;
  s.broadcast.broadcastShownID = claimed->ID;
  s.broadcast.broadcastDeadline = now + static_cast<double>(claimed->LifetimeMS) / 1000.0;
  positionMacBroadcast(s);
  s.platform.orderFrontRegardless(panel);
}

void closeMacBroadcast(AppState& s) {
  if (s.broadcast.broadcastPanel) {
    s.platform.orderOut(s.broadcast.broadcastPanel);
    s.platform.close(s.broadcast.broadcastPanel);
    // Closing does not free the panel; nothing else would.
    s.platform.release(s.broadcast.broadcastPanel);
    s.broadcast.broadcastPanel = 0;
  }
  s.broadcast.broadcastShownID.clear();
}

void positionMacBroadcast(AppState& s) {
  if (!s.broadcast.broadcastPanel) return;
  const Bounds& b = s.pet.screenBounds;
  double size = static_cast<double>(s.currentConfig.Size);
  double x = clamp(s.pet.petPos.X - 145, b.X, b.X + b.W - kPanelW);
  double y = s.pet.petPos.Y + size + 12;
  if (y + kPanelH > b.Y + b.H) y = s.pet.petPos.Y - 232;
  y = clamp(y, b.Y, b.Y + b.H - kPanelH);
  s.platform.setFrameOrigin(s.broadcast.broadcastPanel, {x, y});
}

void stopMacBroadcast(AppState& s) {
  if (!s.broadcast.broadcastFetcher) return;
  s.broadcast.broadcastFetcher->stop();
  s.broadcast.broadcastFetcher.reset();
}

}  // namespace tavi
