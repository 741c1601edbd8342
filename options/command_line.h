#pragma once
// The program's command line: no arguments for the options dialog,
// "ENHANCEMENT" for an enhancement request, any other first argument for a
// bug report whose second argument names the source file. The arguments come
// as the starting program listed them; nothing here reaches a shell.

#include <string>
#include <vector>

namespace options {

struct CommandLine {
  enum class Mode { Dialog, Enhancement, Bug };
  Mode mode = Mode::Dialog;
  std::string sourceFile;  // the second argument, empty when there is none
};

// args: the arguments without the program's own name.
CommandLine parseCommandLine(const std::vector<std::string>& args);

}  // namespace options
