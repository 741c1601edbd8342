#pragma once
// Formatting cases as data. A case file holds one behaviour group:
//
//   # a comment line (outside sections)
//   === name of the case
//   set Constructs\If\Indents\If\BeginOption = 2     (profile values that differ)
//   defines WIN32,VER90,DEBUG                        (default WIN32,VER90)
//   crlf                                             (line feeds become CR LF)
//   no-final-newline                                 (input and output end without one)
//   comments-move                                    (a layout rule moves comments past code:
//                                                     the code is checked in order, the comments
//                                                     as a set)
//   --- input
//   ...source lines...
//   --- output                                       (omitted: the input comes back unchanged)
//   ...expected lines...
//   --- message                                      (instead of output: the error box text)
//   LINE:3, Parsing Error. Semicolon expected but not found.
//   --- message containing                           (a part of the box text)
//   Parsing Error in <Uses Clause>,
//
// A section runs up to the next line that starts with "=== " or "--- ";
// blank lines at its end separate cases and are not part of it. Comment lines
// stand at the top of the file or in a case's header.

#include <string>
#include <utility>
#include <vector>

namespace cases {

struct Case {
  std::string file;  // base name of the case file
  std::string name;
  std::vector<std::pair<std::string, std::string>> settings;  // path, value text
  std::string defines = "WIN32,VER90";
  std::string input;
  std::string output;   // expected output, when no message is expected
  std::string message;  // expected box text; empty when formatting succeeds
  bool messageIsPart = false;  // the box text need only contain message
  bool commentsMove = false;
};

// Reads every "*.case" file of the folder, in name order. Throws
// std::runtime_error with the file and line of a malformed case.
std::vector<Case> ReadCaseFolder(const std::string& folder);
std::vector<Case> ParseCases(const std::string& fileName, const std::string& text);

}  // namespace cases
