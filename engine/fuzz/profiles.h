#pragma once
// The option profiles of profiles.txt, shared with scripts/realcode-check.

#include <string>
#include <utility>
#include <vector>

namespace fuzzcheck {

struct Profile {
  std::string name;
  std::vector<std::pair<std::string, std::string>> values;  // path, value text
};

// The profile "defaults" (no values), then one profile a column of the table.
// Throws std::runtime_error when the file cannot be read or a row is malformed.
std::vector<Profile> ReadProfiles(const std::string& path);

// What is wrong with the profiles against the option table: a path the table
// lacks, a value out of its range, an option that no profile moves off its
// default. Empty when nothing is.
std::vector<std::string> CheckProfiles(const std::vector<Profile>& profiles);

}  // namespace fuzzcheck
