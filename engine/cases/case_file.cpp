/*
 * Turns the text of case files into Case records, one file or a whole folder at a time. ParseCases
 * walks the lines as a small state machine: a "=== " line closes the case before it and opens a
 * new one, a "--- " line picks the field that later lines are added to, and header lines set
 * options. The closing step, finish, does the trimming, defaults and line-end changes, because
 * these depend on options and sections known only once the whole case is read. A malformed line
 * throws, so no partial list comes back.
 */
#include "engine/cases/case_file.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace cases {

namespace {

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// Also cuts a carriage return at the end, which getline leaves in place when the file has CR LF
// line ends: "crlf\r" still reads as crlf.
std::string Trim(const std::string& s) {
  std::size_t b = s.find_first_not_of(" \t");
  std::size_t e = s.find_last_not_of(" \t\r");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

std::string ToCrLf(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace

std::vector<Case> ParseCases(const std::string& fileName, const std::string& text) {
  std::vector<Case> result;
  std::istringstream in(text);
  std::string line;
  int lineNumber = 0;
  enum Section { kHeader, kInput, kOutput, kMessage } section = kHeader;
  bool crlf = false, noFinalNewline = false, hasOutput = false;
  // Points into result, whose elements push_back may move, so it is set anew right after each
  // push.
  Case* current = nullptr;
  auto bad = [&](const std::string& why) {
    throw std::runtime_error(fileName + ":" + std::to_string(lineNumber) + ": " + why);
  };
  // Keeps the line feed of the last text line: "x\n\n\n" becomes "x\n", and blank lines alone
  // become an empty text.
  auto dropTrailingBlankLines = [](std::string& s) {
    while (s.size() >= 2 && s[s.size() - 1] == '\n' && s[s.size() - 2] == '\n') s.pop_back();
    if (s == "\n") s.clear();
  };
  auto finish = [&] {
    if (!current) return;
    dropTrailingBlankLines(current->input);
    dropTrailingBlankLines(current->output);
    dropTrailingBlankLines(current->message);
    // An output section that is present but empty still counts, so the expected text is then empty
    // and not the input.
    if (!hasOutput) current->output = current->input;
    if (!current->message.empty() && hasOutput) bad("case '" + current->name + "' has both output and message");
    if (noFinalNewline) {
      if (!current->input.empty() && current->input.back() == '\n') current->input.pop_back();
      if (!current->output.empty() && current->output.back() == '\n') current->output.pop_back();
    }
    if (!current->message.empty() && current->message.back() == '\n') current->message.pop_back();
    // Comes last, since the steps above look for bare line feeds: with both options "x\ny\n" is
    // first cut to "x\ny" and then becomes "x\r\ny".
    if (crlf) {
      current->input = ToCrLf(current->input);
      current->output = ToCrLf(current->output);
    }
  };
  while (std::getline(in, line)) {
    ++lineNumber;
    if (StartsWith(line, "=== ")) {
      finish();
      result.push_back(Case{});
      current = &result.back();
      current->file = fileName;
      current->name = Trim(line.substr(4));
      section = kHeader;
      crlf = noFinalNewline = hasOutput = false;
      continue;
    }
    if (StartsWith(line, "--- ")) {
      if (!current) bad("section outside a case");
      std::string what = Trim(line.substr(4));
      if (what == "input") section = kInput;
      else if (what == "output") section = kOutput, hasOutput = true;
      else if (what == "message") section = kMessage;
      else if (what == "message containing") section = kMessage, current->messageIsPart = true;
      else bad("unknown section '" + what + "'");
      continue;
    }
    switch (section) {
      case kHeader: {
        std::string t = Trim(line);
        if (t.empty() || t[0] == '#') break;
        if (!current) bad("text outside a case");
        if (StartsWith(t, "set ")) {
          std::size_t eq = t.find('=');
          if (eq == std::string::npos) bad("set without '='");
          current->settings.emplace_back(Trim(t.substr(4, eq - 4)), Trim(t.substr(eq + 1)));
        } else if (StartsWith(t, "defines ")) {
          current->defines = Trim(t.substr(8));
        } else if (t == "crlf") {
          crlf = true;
        } else if (t == "no-final-newline") {
          noFinalNewline = true;
        } else if (t == "comments-move") {
          current->commentsMove = true;
        } else {
          bad("unknown line '" + t + "'");
        }
        break;
      }
      // getline drops the line feed, so it is put back, even for a last line that had none.
      case kInput: current->input += line + "\n"; break;
      case kOutput: current->output += line + "\n"; break;
      case kMessage: current->message += line + "\n"; break;
    }
  }
  finish();
  return result;
}

std::vector<Case> ReadCaseFolder(const std::string& folder) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().extension() == ".case") files.push_back(entry.path());
  // The directory iterator gives no fixed order; sorting keeps the order of the cases stable
  // between runs.
  std::sort(files.begin(), files.end());
  std::vector<Case> all;
  for (const auto& path : files) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    auto cases = ParseCases(path.stem().string(), text.str());
    all.insert(all.end(), cases.begin(), cases.end());
  }
  return all;
}

}  // namespace cases
