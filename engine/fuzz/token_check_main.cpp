// token-check [DEFINES]: reads lines "SOURCE<tab>FORMATTED" (two file paths)
// and prints "FORMATTED<tab>what changed" for every pair whose tokens differ.
// DEFINES: the symbols the engine starts with (default "WIN32,VER90", as
// idehost's expert passes them). Built by scripts/realcode-check.

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "engine/fuzz/token_check.h"

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string defines = argc > 1 ? argv[1] : "WIN32,VER90";
  std::string line;
  while (std::getline(std::cin, line)) {
    std::size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    std::string formatted = line.substr(tab + 1);
    std::string change = fuzzcheck::TokenChange(ReadFile(line.substr(0, tab)), ReadFile(formatted), defines, true);
    if (!change.empty()) std::cout << formatted << '\t' << change << '\n';
  }
  return 0;
}
