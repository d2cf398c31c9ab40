/*
 * Reads the arguments left to right. --help wins over --version, and --settings combines with
 * either. Any other argument returns a fresh Misuse result that carries only its problem.
 */
#include "shell/command_line.h"

namespace tavi {

CommandLine parseCommandLine(const std::vector<std::string>& args) {
  CommandLine c;
  for (const std::string& a : args) {
    if (a == "--help" || a == "-h") {
      c.What = CommandLine::Action::Help;
    } else if (a == "--version") {
      // "-h --version" stays Help, while "--version -h" becomes Help.
      if (c.What != CommandLine::Action::Help) c.What = CommandLine::Action::Version;
    } else if (a == "--settings") {
      c.ShowSettings = true;
    } else {
      // Misuse wins over everything else: a typo must not start the cat.
      CommandLine bad;
      bad.What = CommandLine::Action::Misuse;
      // Example: "-x" gives "unknown option '-x'" and "foo" gives "unexpected argument 'foo'".
      bad.Problem = a.rfind("-", 0) == 0 ? "unknown option '" + a + "'" : "unexpected argument '" + a + "'";
      return bad;
    }
  }
  return c;
}

std::string usageText() {
  return "Usage: tavi [--settings]\n"
         "A small pixel cat that lives on your desktop.\n"
         "\n"
         "  --settings   open the settings of the TaVi already running,\n"
         "               or start TaVi with its settings open\n"
         "  -h, --help   print this help and exit\n"
         "  --version    print the version and exit\n"
         "\n"
         "With no option TaVi starts; started again, it shows its settings.\n";
}

std::string versionText(const std::string& version) { return "TaVi " + version + "\n"; }

}  // namespace tavi
