#include "engine/entry/parser.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/driver/top_level.h"
#include "engine/entry/engine_error.h"
#include "engine/entry/engine_parts.h"
#include "engine/entry/engine_stack.h"
#include "engine/entry/input_manager.h"
#include "engine/entry/nesting_bound.h"
#include "engine/entry/output_manager.h"
#include "engine/entry/string_list.h"
#include "engine/lexer/token.h"
#include "engine/lexer/tokenizer.h"
#include "engine/options/format_options.h"
#include "engine/tree/construct.h"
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

namespace {
constexpr const char* kNoMemory = "System Error. Not enough memory to format the source.";
constexpr const char* kUnknownException = "System Error. An unknown exception ended the run.";
}  // namespace

// The driver runs on a stack of its own, sized for the deepest tree the
// source can make; the failed construct is destroyed there too, and the box
// is shown from the caller's own stack.
int Parser::Run() {
  const InputManager& input = gTokenizer->Input();
  const std::size_t bytes = static_cast<std::size_t>(input.End - input.Buffer);
  // The pass over the source that finds its nesting pays only where a limit
  // counts the stack's reservation; elsewhere a stack for as many levels as
  // the source has bytes costs nothing but the pages a walk touches.
  int levels = NestingLevelsFor(bytes);
  if (ReservationCounted()) levels = std::min(levels, NestingLevelsOf(std::string_view(input.Buffer, bytes)));
  return Run(levels);
}

// A tree deeper than the stack of a try holds, within the nesting limit,
// costs another try on a larger stack, up to the stack that the source's
// size calls for: whether a source formats depends on the source alone, and
// never on the pass that sized the first stack. The tries before give back
// all they took (the stack, the tree, the tokens) first.
int Parser::Run(int firstLevels) {
  const InputManager& input = gTokenizer->Input();
  const int most = NestingLevelsFor(static_cast<std::size_t>(input.End - input.Buffer));
  int levels = std::min(firstLevels, most);
  std::optional<StringList> definesAtStart;
  if (levels < most) {
    definesAtStart.emplace(*gDefines);
    gOutput->KeepChecksum();
  }
  for (;;) {
    std::optional<std::string> failure;
    std::string noStack;
    try {
      noStack = RunOnEngineStack(levels, [&] {
        try {
          ParseTopLevel(*this);
        } catch (const EngineMessage& message) {
          failure = message.text();
        } catch (const std::bad_alloc&) {
          failure = kNoMemory;
        } catch (const std::exception& e) {
          failure = std::string("System Error. ") + e.what();
        } catch (...) {
          failure = kUnknownException;
        }
        if (failure) DestroyPending();
      });
    } catch (const std::bad_alloc&) {
      // What escaped the handlers above, while they kept the failure.
      failure = kNoMemory;
    } catch (...) {
      failure = kUnknownException;
    }
    if (!noStack.empty()) return Fail("System Error. The engine " + noStack + ".");
    if (!failure) return 0;
    // A tree deeper than this stack holds, within the nesting limit: the
    // stack is what failed.
    if (!NestingRefusedForTheStack()) return Fail(*failure);
    if (levels < most) {
      levels = LevelsForAnotherTry(levels, DeepestNestingReached(), most);
      try {
        *gDefines = *definesAtStart;
        StartAgain();
      } catch (const std::bad_alloc&) {
        return Fail(kNoMemory);
      }
      continue;
    }
    char text[128];
    std::snprintf(text, sizeof text, "System Error. The engine's stack of %.1f MB cannot hold the nesting of the source.",
                  static_cast<double>(EngineStackBytes(levels)) / (1 << 20));
    return Fail(text);
  }
}

// Reads the source again from its start, into an empty output: the tokens
// of the try before go back with its tokenizer.
void Parser::StartAgain() {
  // The one allocation comes first, so a failure leaves the parts as they were.
  void* room = ::operator new(sizeof(Tokenizer));
  InputManager input(std::move(gTokenizer->Input()));
  delete gTokenizer;
  gTokenizer = new (room) Tokenizer(std::move(input));
  gOutput->StartAgain();
}

void Parser::DestroyPending() {
  delete PendingConstruct;
  PendingConstruct = nullptr;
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
