/*
 * Table-driven check that parseCommandLine maps argument lists to an Action, the ShowSettings flag
 * and a Problem message, with Misuse the only action that carries a message.
 */
#include <gtest/gtest.h>

#include "shell/command_line.h"

namespace tavi {
namespace {

using Action = CommandLine::Action;

TEST(CommandLine, ReadsTheOptions) {
  struct Row {
    std::vector<std::string> args;
    Action what;
    bool settings;
  };
  // Options match exactly and case-sensitively, and repeating --settings is accepted. Any unknown
  // option, stray word, attached value or empty argument turns the whole line into Misuse.
  const Row rows[] = {
      {{}, Action::Run, false},
      {{"--settings"}, Action::Run, true},
      {{"--help"}, Action::Help, false},
      {{"-h"}, Action::Help, false},
      {{"--version"}, Action::Version, false},
      {{"--version", "--help"}, Action::Help, false},
      {{"--settings", "--settings"}, Action::Run, true},
      {{"--bogus"}, Action::Misuse, false},
      {{"--settings", "-x"}, Action::Misuse, false},
      {{"--help", "extra"}, Action::Misuse, false},
      {{"--Settings"}, Action::Misuse, false},
      {{"--settings=yes"}, Action::Misuse, false},
      {{""}, Action::Misuse, false},
  };
  for (const Row& r : rows) {
    CommandLine c = parseCommandLine(r.args);
    std::string args;
    // Brackets each argument so a failure message shows where arguments begin and end, even for
    // the lone empty one.
    for (const auto& a : r.args) args += "[" + a + "]";
    EXPECT_EQ(c.What, r.what) << args;
    EXPECT_EQ(c.ShowSettings, r.settings) << args;
    EXPECT_EQ(c.Problem.empty(), r.what != Action::Misuse) << args;
  }
  EXPECT_EQ(parseCommandLine({"-x"}).Problem, "unknown option '-x'");
  EXPECT_EQ(parseCommandLine({"file"}).Problem, "unexpected argument 'file'");
}

}  // namespace
}  // namespace tavi
