// Placeholder until the page bridge lands.
#include "settings/commands.h"

namespace tavi {

void handleMessage(AppState&, const ScriptMessage&) {}

}  // namespace tavi
