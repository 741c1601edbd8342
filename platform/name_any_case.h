#pragma once
// Finding a file by name without regard to case, as the platform the
// system was designed for does: `F2.DFM` has its unit in `F2.pas` or
// `F2.PAS` alike.

#include <string>

namespace platform {

// The name of the entry of `folder` that matches `name` without regard to
// case: `name` itself when it is there, else the first match; empty when
// none matches.
std::string nameAnyCase(const std::string& folder, const std::string& name);

}  // namespace platform
