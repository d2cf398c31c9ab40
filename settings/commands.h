// The settings page's messages.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "core/state.h"

namespace tavi {

// Besides the answers of the page's contract, the command "support" answers
// "window.supportFailed&&window.supportFailed(<the link as a JSON string>)"
// when no browser took the support link (the page shows the link instead).
void handleMessage(AppState& s, const ScriptMessage& message);

// The commands handleMessage knows, in its table's order.
std::vector<std::string_view> pageCommands();

// A larger message is refused before it is parsed ("pageSnapshot" alone may
// be larger: kMaxPageSnapshot).
inline constexpr std::size_t kMaxMessageBytes = 2'000'000;
// The values a message may hold. A studio payload, the largest in values,
// has 21 sprites and at most 32 KB of preferences (so fewer than 17,000
// values); a text of many tiny values stops here instead of building a tree
// a hundred bytes per value.
inline constexpr std::size_t kMaxMessageValues = 20'000;

}  // namespace tavi
