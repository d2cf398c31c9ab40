// tavi_contract: prints page/js/contract.js, or with `--check FILE` answers
// whether FILE holds exactly that (and says how to refresh it when not), or
// with `--write FILE` replaces FILE.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "settings/contract.h"

int main(int argc, char** argv) {
  std::string text = tavi::pageContractModule();
  if (argc == 1) {
    std::cout << text;
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "--check") == 0) {
    std::ifstream in(argv[2], std::ios::binary);
    std::stringstream held;
    held << in.rdbuf();
    if (in && held.str() == text) return 0;
    std::cerr << argv[2] << " does not match the program's tables. Refresh it with:\n  " << tavi::kContractRefresh
              << "\n";
    return 1;
  }
  if (argc == 3 && std::strcmp(argv[1], "--write") == 0) {
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << text;
    out.flush();
    return out ? 0 : 1;
  }
  std::cerr << "usage: tavi_contract [--check FILE | --write FILE]\n";
  return 2;
}
