#pragma once
// The option profiles of profiles.txt, shared with scripts/realcode-check,
// and tables of random profiles laid out the same way.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace fuzzcheck {

struct Profile {
  std::string name;
  std::vector<std::pair<std::string, std::string>> values;  // path, value text
};

// The profile "defaults" (no values), then one profile a column of the table.
// Several tables may be named, separated by ":"; their columns follow one
// another. Throws std::runtime_error when a file cannot be read or a row is
// malformed.
std::vector<Profile> ReadProfiles(const std::string& paths);

// What is wrong with the profiles against the option table: a path the table
// lacks, a value out of its range, and with everyOption an option that no
// profile moves off its default. Empty when nothing is.
std::vector<std::string> CheckProfiles(const std::vector<Profile>& profiles, bool everyOption = true);

// count profiles that give every option the options dialog offers a value
// within what the dialog allows, its extremes often: the same seed gives the
// same profiles. Named "r{seed}-{n}".
std::vector<Profile> RandomProfiles(int count, std::uint64_t seed);

// The profiles as a table that ReadProfiles reads: one row an option, one
// column a profile, "." where a profile keeps the engine's default.
std::string ProfileTable(const std::vector<Profile>& profiles, const std::string& heading);

}  // namespace fuzzcheck
