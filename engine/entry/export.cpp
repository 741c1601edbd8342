// The engine library's one export.

#include <cstdint>
#include <new>

#include "engine/entry/callbacks.h"
#include "engine/entry/engine_error.h"
#include "engine/entry/engine_parts.h"
#include "engine/entry/parser.h"
#include "engine/entry/string_list.h"
#include "platform/message_box.h"

namespace {

// Reports a failed construction that has not shown a box of its own; format still returns 1
// afterwards.
void cannotInstantiate() {
  platform::messageBox(nullptr, "unable to instantiate parser or one of its parts", "Ravarade.dll MESSAGE",
                       platform::MB_OK);
}

std::int16_t format(std::int32_t inputCapacity, std::int32_t outputCapacity) {
  using namespace engine;
  if (!BindCallbacks()) return 1;
  Parser* parser = nullptr;
  try {
    parser = new Parser(inputCapacity, outputCapacity);
  } catch (const SetupFailed&) {
    // InputManager shows its own box before it throws SetupFailed, so another one here would
    // report the same failure twice.
    return 1;
  } catch (...) {
    cannotInstantiate();
    return 1;
  }
  int result = 1;
  try {
    // A parser can be built and still carry a message from its setup. Run is then skipped, and
    // Fail turns the message into the result.
    if (!parser->SetupMessage().empty()) {
      result = parser->Fail(parser->SetupMessage());
    } else if (!defineList().Contains("VER90")) {
      platform::messageBox(nullptr, "This version of Ravarade.dll is only for Delphi 2.", "Ravarade.dll ERROR",
                           platform::MB_TASKMODAL);
      result = 1;
    } else {
      result = parser->Run();
    }
  } catch (...) {
    // Run catches everything it can report; anything else still ends here.
    result = 1;
  }
  // The catch above swallows what the try block throws, so the parser is deleted on each path that
  // built it.
  delete parser;
  return static_cast<std::int16_t>(result);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) std::int16_t RuzuzizoDiveru(std::int32_t inputCapacity,
                                                                              std::int32_t outputCapacity) {
  // No exception may unwind into the host through the C interface, so whatever format lets out
  // becomes 1 too.
  try {
    return format(inputCapacity, outputCapacity);
  } catch (...) {
    return 1;
  }
}
