/*
 * Passes each box to the installed sink, or prints it when there is none.
 */
#include "platform/message_box.h"

#include <cstdio>
#include <mutex>

namespace platform {
namespace {
std::mutex gMutex;
MessageBoxSink gSink;
}  // namespace

MessageBoxSink setMessageBoxSink(MessageBoxSink sink) {
  std::lock_guard lock(gMutex);
  MessageBoxSink old = std::move(gSink);
  gSink = std::move(sink);
  return old;
}

int messageBox(void* owner, std::string_view text, std::string_view title, unsigned style) {
  MessageBoxSink sink;
  {
    std::lock_guard lock(gMutex);
    // Copied so that the sink is called without the lock and may itself show a box or replace the
    // sink.
    sink = gSink;
  }
  MessageBoxCall call{owner, std::string(text), std::string(title), style};
  if (sink) return sink(call);
  std::string line = call.title + ": " + call.text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  // The low four bits select the buttons: 0x24 (yes/no with a question icon) gives 4, hence IDYES.
  return (style & 0xF) == MB_YESNO ? IDYES : IDOK;
}

}  // namespace platform
