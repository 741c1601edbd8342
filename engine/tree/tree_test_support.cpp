/*
 * Turns a node tree into one line of text by recursing through the FirstChild and Next links, and
 * drains the tokens a lexer call has left. ShortName supplies the construct names: it walks the
 * name once, drops each separator and keeps the case of the letter after it.
 */
#include "engine/tree/tree_test_support.h"

#include <string_view>

namespace engine::testing {

namespace {

std::string ShortName(std::int16_t id) {
  // "CON_ASSIGNMENT_STATEMENT" -> "AssignmentStatement"
  std::string_view name = ConstructName(id);
  if (name.starts_with("CON_")) name.remove_prefix(4);
  std::string out;
  bool upper = true;
  for (char c : name) {
    if (c == '_' || c == ' ') {
      upper = true;
      continue;
    }
    out += upper ? c : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    upper = false;
  }
  return out;
}

}  // namespace

std::string Describe(const Node& node) {
  if (!node.IsToken()) {
    const auto& c = static_cast<const Construct&>(node);
    std::string out = ShortName(c.Id) + "(";
    for (const Node* n = c.FirstChild; n; n = n->Next) {
      if (n != c.FirstChild) out += ' ';
      out += Describe(*n);
    }
    return out + ")";
  }
  const auto& t = static_cast<const Token&>(node);
  std::string out = t.SkipOutput ? "~" : "";
  out += t.Class == kClassNewline ? std::string("\\n") : std::string(t.Text());
  if (dynamic_cast<const GeneratedToken*>(&t)) out += '+';
  if (dynamic_cast<const CopiedToken*>(&t)) out += '\'';
  return out;
}

void WriteRest(LexerCall& call) {
  // GetToken hands over ownership, so each token is deleted once it is output; null ends the loop.
  while (Token* t = call.tokens().GetToken()) {
    t->Output();
    delete t;
  }
}

}  // namespace engine::testing
