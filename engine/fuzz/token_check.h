#pragma once
// The token check of the real-code check and the fuzz target: formatting
// may change white space outside string literals and the case of letters,
// and the single-statement join may move a comment, nothing else.

#include <string>

namespace fuzzcheck {

// True when the formatted text holds the source's tokens: the case runner's
// fingerprints match, or the code (compiler directives included) matches and
// the same comments are all still there, some of them elsewhere.
bool SameTokens(const std::string& source, const std::string& formatted);

}  // namespace fuzzcheck
