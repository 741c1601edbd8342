// random-profiles COUNT SEED: writes a table of COUNT random option profiles
// in the layout of profiles.txt, the same table for the same seed. Built by
// scripts/random-profiles.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "engine/fuzz/profiles.h"

// Exits with 2 for wrong arguments and with 1 when making the table throws.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: random-profiles COUNT SEED\n");
    return 2;
  }
  char* end = nullptr;
  long count = std::strtol(argv[1], &end, 10);
  // An empty COUNT leaves no character over but reads as 0, so the lower bound refuses it. A
  // number too large for long becomes the largest long and fails the upper bound.
  if (*end || count < 1 || count > 200) {
    std::fprintf(stderr, "random-profiles: COUNT must be a number from 1 to 200, not %s\n", argv[1]);
    return 2;
  }
  unsigned long long seed = std::strtoull(argv[2], &end, 10);
  // An empty SEED would otherwise pass as 0, with nothing left over.
  if (*end || !*argv[2]) {
    std::fprintf(stderr, "random-profiles: SEED must be a whole number, not %s\n", argv[2]);
    return 2;
  }
  try {
    auto profiles = fuzzcheck::RandomProfiles(static_cast<int>(count), seed);
    std::string heading = std::to_string(count) + " random option profiles of seed " + std::to_string(seed) +
                          ": every option the options dialog offers, within its range.\n"
                          "Written by: scripts/random-profiles " + std::to_string(count) + " " +
                          std::to_string(seed);
    // The table is complete before anything is written, so an exception while building it leaves
    // the standard output empty.
    std::fputs(fuzzcheck::ProfileTable(profiles, heading).c_str(), stdout);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "random-profiles: %s\n", e.what());
    return 1;
  }
  return 0;
}
