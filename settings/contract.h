// What the settings page and the program must agree on, read from the tables
// that the program itself runs by (the activity catalogue, the settings
// record's defaults and accepted values, the desktop preferences, the page's
// commands and RPC resources, the size limits of a message). The build's
// `tavi_contract` writes it as page/js/contract.js, which the page imports;
// a test fails when the committed file and these tables differ.
#pragma once

#include <string>

#include "core/json.h"

namespace tavi {

json::Value pageContract();

// The text of page/js/contract.js: one header line, then the ES module.
std::string pageContractModule();

// How to bring page/js/contract.js up to date (from the source tree).
inline constexpr const char* kContractRefresh = "cmake --build build --target contract_js";

}  // namespace tavi
