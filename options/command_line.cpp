/*
 * Turns the argument list into a mode and a source file; the match is exact, so "enhancement"
 * means Bug.
 */
#include "options/command_line.h"

namespace options {

CommandLine parseCommandLine(const std::vector<std::string>& args) {
  CommandLine cl;
  if (args.empty()) return cl;
  cl.mode = args[0] == "ENHANCEMENT" ? CommandLine::Mode::Enhancement : CommandLine::Mode::Bug;
  if (args.size() > 1) cl.sourceFile = args[1];
  return cl;
}

}  // namespace options
