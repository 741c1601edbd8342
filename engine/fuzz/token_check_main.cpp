// token-check: reads lines "SOURCE<tab>FORMATTED" (two file paths) and prints
// FORMATTED for every pair whose tokens differ. Built by scripts/realcode-check.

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

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    std::size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    std::string formatted = line.substr(tab + 1);
    if (!fuzzcheck::SameTokens(ReadFile(line.substr(0, tab)), ReadFile(formatted))) std::cout << formatted << '\n';
  }
  return 0;
}
