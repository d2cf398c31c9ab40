// The program's one delegate: every desktop event reaches the core here.
#pragma once

#include "core/state.h"

namespace tavi {

// Holds nothing but a reference, so the AppState given must outlive it; runTaVi declares the state
// before the delegate and clears the platform's delegate after the loop ends.
class TaViDelegate final : public Delegate {
 public:
  explicit TaViDelegate(AppState& s) : s_(s) {}
  void closeBroadcast() override;
  void tick() override;
  void menuAction(MenuAction action) override;
  bool windowShouldClose(Ref window) override;
  void reopen() override;
  void scriptMessage(Ref webView, const ScriptMessage& message) override;
  NavigationPolicy decideNavigation(Ref webView, const NavigationRequest& request) override;
  void mouseDown(int clickCount) override;
  void rightMouseDown() override;
  void hotkey() override;
  void desktopChanged() override;
  void willTerminate() override;
  void settingsPageGone(Ref window) override;

 private:
  // Not owned here: every handler reads and changes the one state the rest of the core shares.
  AppState& s_;
};

}  // namespace tavi
