#include "engine/fuzz/token_check.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "engine/cases/case_file.h"

namespace fuzzcheck {
namespace {

// Bytes the language has no use for. The engine scans a run of them as one
// token of the comment class, and places it as it places a comment.
bool IsStray(unsigned char c) {
  if (c >= 0x7f) return true;
  if (c < 0x20) return c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r';
  return std::string_view("!\"%&?\\|~`").find(static_cast<char>(c)) != std::string_view::npos;
}

struct Split {
  std::string code;                   // the text with every comment cut out
  std::vector<std::string> comments;  // their fingerprints, sorted
};

// Cuts comments (and runs of stray bytes) the way TokenFingerprint scans them. A directive stays in the
// code: moving one would change which text is compiled.
Split SplitComments(const std::string& text) {
  Split s;
  std::size_t i = 0, n = text.size();
  while (i < n) {
    std::size_t end = std::string::npos;
    bool directive = false;
    if (text[i] == '\'') {
      end = text.find('\'', i + 1);
      end = end == std::string::npos ? n : end + 1;
      s.code.append(text, i, end - i);
      i = end;
      continue;
    }
    if (text[i] == '{') {
      end = text.find('}', i + 1);
      end = end == std::string::npos ? n : end + 1;
      directive = i + 1 < n && text[i + 1] == '$';
    } else if (text.compare(i, 2, "(*") == 0) {
      end = text.find("*)", i + 2);
      end = end == std::string::npos ? n : end + 2;
      directive = i + 2 < n && text[i + 2] == '$';
    } else if (text.compare(i, 2, "//") == 0) {
      end = text.find('\n', i);
      end = end == std::string::npos ? n : end + 1;
    } else if (IsStray(static_cast<unsigned char>(text[i]))) {
      // Byte by byte: two runs that moved next to each other scan as one.
      end = i + 1;
    }
    if (end == std::string::npos || directive) {
      std::size_t to = end == std::string::npos ? i + 1 : end;
      s.code.append(text, i, to - i);
      i = to;
      continue;
    }
    s.comments.push_back(cases::TokenFingerprint(text.substr(i, end - i)));
    s.code += ' ';
    i = end;
  }
  std::sort(s.comments.begin(), s.comments.end());
  return s;
}

}  // namespace

bool SameTokens(const std::string& source, const std::string& formatted) {
  if (cases::TokenFingerprint(source) == cases::TokenFingerprint(formatted)) return true;
  Split a = SplitComments(source), b = SplitComments(formatted);
  return a.comments == b.comments && cases::TokenFingerprint(a.code) == cases::TokenFingerprint(b.code);
}

}  // namespace fuzzcheck
