#pragma once
// The engine-wide parts of one call around a source text, for the lexer's
// tests: default options, a tokenizer whose read buffer the "host" fills
// with the text, an output manager whose chunks are collected, and a define
// list holding the given symbols.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/entry/output_manager.h"
#include "engine/entry/string_list.h"
#include "engine/lexer/tokenizer.h"
#include "engine/options/format_options.h"

namespace engine::testing {

class LexerCall {
 public:
  explicit LexerCall(std::string source, const std::vector<std::string>& defines = {});
  ~LexerCall();
  LexerCall(const LexerCall&) = delete;
  LexerCall& operator=(const LexerCall&) = delete;

  Tokenizer& tokens() { return *tokenizer_; }
  OutputManager& out() { return *output_; }
  FormatOptions& options() { return options_; }
  StringList& defines() { return defines_; }

  // Flushes the output and answers everything written so far.
  std::string Written();
  // Delivers every remaining token, answers their texts and destroys them.
  std::vector<std::string> RemainingTexts();

 private:
  FormatOptions options_;
  StringList defines_{StringList::Empty{}};
  std::unique_ptr<Tokenizer> tokenizer_;
  std::unique_ptr<OutputManager> output_;
};

}  // namespace engine::testing
