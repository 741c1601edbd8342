/*
 * Fetches the source text of a call into one zero-filled global memory block and keeps it locked
 * until destruction, so raw pointers into it stay valid. The constructor allocates, locks and then
 * fills the block, and takes the end of the text from the count the host answers. A move hands the
 * block to a new owner, and the dump writes the text out without moving the read position.
 */
#include "engine/entry/input_manager.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/entry/callbacks.h"
#include "engine/entry/engine_error.h"
#include "platform/message_box.h"
#include "platform/quoted_name.h"
#include "platform/temp_folder.h"

namespace engine {

namespace mem = platform::memory;

InputManager::InputManager(std::int32_t capacity) {
  // A capacity of 0 or -5 becomes one byte; cast directly, -5 would turn into a huge size.
  std::size_t bytes = capacity > 0 ? static_cast<std::size_t>(capacity) : 1;
  memory_ = mem::globalAlloc(mem::GMEM_MOVEABLE | mem::GMEM_ZEROINIT, bytes);
  if (!memory_) {
    platform::messageBox(nullptr, "InputManager unable to allocate memory for read buffer", "Ravarade.dll ERROR",
                         platform::MB_OK);
    throw SetupFailed();
  }
  Buffer = static_cast<char*>(mem::globalLock(memory_));
  if (!Buffer) {
    // The destructor doesn't run for an object whose constructor throws, so the block has to be
    // freed here.
    mem::globalFree(memory_);
    memory_ = nullptr;
    platform::messageBox(nullptr, "InputManager unable to lock memory for read buffer", "Ravarade.dll ERROR",
                         platform::MB_OK);
    std::printf("InputManager unable to lock memory for read buffer\n");
    throw SetupFailed();
  }
  std::int32_t count = CallRequestData(Buffer, capacity);
  ReadPosition = Buffer;
  SpanStart = TextStart = Buffer;
  End = Buffer + count;
}

InputManager::InputManager(InputManager&& other) noexcept
    : Buffer(other.Buffer), End(other.End), ReadPosition(other.Buffer), SpanStart(other.Buffer),
      TextStart(other.Buffer), memory_(other.memory_) {
  // With a null handle, other's destructor leaves the block to its new owner, and other's GetChar
  // answers -1, since its null position is not below its null end.
  other.memory_ = nullptr;
  other.Buffer = other.End = other.ReadPosition = other.SpanStart = other.TextStart = nullptr;
}

InputManager::~InputManager() {
  if (memory_) {
    mem::globalUnlock(memory_);
    mem::globalFree(memory_);
  }
}

void InputManager::WriteSourceDump() const {
  // Whatever else holds the name in the shared folder is left alone, and
  // the dump is skipped.
  std::string why;
  std::FILE* file = platform::createTempFile("source.txt", &why);
  if (!file) {
    std::printf("unable to open output file %s: %s; no source dump was written.\n",
                platform::quotedName(platform::tempPath() + "source.txt").c_str(), why.c_str());
    std::fflush(stdout);
    return;
  }
  // Both copies stop at a zero byte, as a text copy of the buffer would.
  auto writeText = [file](const char* from) { std::fputs(from, file); };
  static const char kSeparator[] = "--------------------------------------------------\n";
  writeText(Buffer);
  writeText(kSeparator);
  writeText(kSeparator);
  writeText("Reading Position\n");
  writeText(kSeparator);
  writeText(kSeparator);
  writeText(ReadPosition);
  std::fclose(file);
}

}  // namespace engine
