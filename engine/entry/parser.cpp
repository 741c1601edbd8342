#include "engine/entry/parser.h"

#include <cstdio>
#include <new>
#include <string>

#include "engine/driver/top_level.h"
#include "engine/entry/engine_error.h"
#include "engine/entry/engine_parts.h"
#include "engine/entry/input_manager.h"
#include "engine/entry/output_manager.h"
#include "engine/entry/string_list.h"
#include "engine/lexer/token.h"
#include "engine/lexer/tokenizer.h"
#include "engine/options/format_options.h"
#include "platform/message_box.h"

namespace engine {

Parser::Parser(std::int32_t inputCapacity, std::int32_t outputCapacity) {
  try {
    gOptions = new FormatOptions();
    gTokenizer = new Tokenizer(inputCapacity);
    gOutput = new OutputManager(outputCapacity);
    const InputManager& input = gTokenizer->Input();
    gOutput->SetLineBreakFromSource(input.Buffer, input.End);
  } catch (...) {
    DestroyParts();
    throw;
  }
  try {
    gDefines = new StringList();
  } catch (const EngineMessage& message) {
    setupMessage_ = message.text();
  } catch (...) {
    DestroyParts();
    throw;
  }
}

Parser::~Parser() {
  delete PendingConstruct;
  DestroyParts();
}

void Parser::DestroyParts() {
  delete gOptions;
  delete gTokenizer;
  delete gOutput;
  delete gDefines;
  gOptions = nullptr;
  gTokenizer = nullptr;
  gOutput = nullptr;
  gDefines = nullptr;
}

int Parser::Run() {
  try {
    ParseTopLevel(*this);
    return 0;
  } catch (const EngineMessage& message) {
    return Fail(message.text());
  } catch (const std::bad_alloc&) {
    return Fail("System Error. Not enough memory to format the source.");
  } catch (const std::exception& e) {
    return Fail(std::string("System Error. ") + e.what());
  }
}

int Parser::Fail(const std::string& text) {
  // Nothing of the failed construct is written: the host drops the output of
  // a failed call anyway, and the tree's tokens would only add to it.
  delete PendingConstruct;
  PendingConstruct = nullptr;
  char prefix[32];
  std::snprintf(prefix, sizeof prefix, "LINE:%ld, ", static_cast<long>(gTokenizer->LineNumber()));
  std::string box = prefix + text;
  gTokenizer->Input().WriteSourceDump();
  platform::messageBox(nullptr, box, "Ravarade.dll ERROR", platform::MB_TASKMODAL);
  return 1;
}

}  // namespace engine
