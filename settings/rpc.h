// Calls from the settings page that expect an answer. Each is answered at
// most once, by resolving the page's pending call with the same id.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/state.h"

namespace tavi {

inline constexpr std::int64_t kMaxRPCId = 100'000'000;

// `payload` is the call's raw JSON text, empty when the page sent none.
void appleRPC(AppState& s, std::int64_t id, const std::string& resource, const std::string& payload);
// Resolves call `id` with an already encoded JSON value.
void appleReply(AppState& s, std::int64_t id, const std::string& replyJSON);

// The resources appleRPC answers, and the actions of its "app" resource, in
// their tables' order.
std::vector<std::string_view> rpcResources();
std::vector<std::string_view> appActions();

// {"activity","ok","paused","settings"} for the state in force.
std::string stateReply(const AppState& s);

}  // namespace tavi
