// The program's few options. Reading them touches no desktop, so --help and
// --version work without a display.
#pragma once

#include <string>
#include <vector>

namespace tavi {

struct CommandLine {
  enum class Action { Run, Help, Version, Misuse };
  Action What = Action::Run;
  bool ShowSettings = false;  // --settings
  std::string Problem;        // Misuse: what was wrong, for standard error
};

// `args` are the arguments after the program's name.
CommandLine parseCommandLine(const std::vector<std::string>& args);

// The text --help prints (and misuse prints on standard error).
std::string usageText();
// The line --version prints.
std::string versionText(const std::string& version);

}  // namespace tavi
