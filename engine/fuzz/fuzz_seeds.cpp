// fuzz_seeds FOLDER: writes the seed corpus of the engine fuzz target, the
// input of every formatting case once for each profile (a first byte that
// chooses it, then the input).

#include <cstdio>
#include <fstream>
#include <string>

#include "engine/cases/case_file.h"
#include "engine/fuzz/profiles.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds FOLDER\n");
    return 2;
  }
  auto profiles = fuzzcheck::ReadProfiles(QM_FUZZ_PROFILES);
  auto all = cases::ReadCaseFolder(QM_CASES_DIR);
  int n = 0;
  for (const auto& c : all) {
    if (!c.message.empty()) continue;  // refused inputs teach the fuzzer little
    for (std::size_t p = 0; p < profiles.size(); ++p) {
      std::ofstream out(std::string(argv[1]) + "/seed-" + std::to_string(n++), std::ios::binary);
      out << static_cast<char>(p) << c.input;
    }
  }
  std::printf("%d seeds\n", n);
  return 0;
}
