/*
 * Looks up the host's three exports by name in an already loaded module and keeps them in one
 * global table. BindCallbacks fills it before the Call functions go through it, as they use the
 * pointers as they stand.
 */
#include "engine/entry/callbacks.h"

#include <algorithm>
#include <string>

#include "engine/entry/engine_error.h"
#include "platform/message_box.h"
#include "platform/modules.h"

namespace engine {

Callbacks gCallbacks;

namespace {
void bindingFailed(const std::string& text) {
  platform::messageBox(nullptr, text, "Ravarade.dll ERROR", platform::MB_OK);
}
}  // namespace

// Returns at the first export it cannot find, so the table is complete only after true.
bool BindCallbacks() {
  platform::modules::Handle expert = platform::modules::findLoaded("Quillomate");
  if (!expert) {
    bindingFailed("GetModuleHandle() failed");
    return false;
  }
  gCallbacks.requestData = reinterpret_cast<RequestDataFn>(platform::modules::findExport(expert, "RequestData"));
  if (!gCallbacks.requestData) {
    bindingFailed("Unable to get proc address for RequestData");
    return false;
  }
  gCallbacks.writeData = reinterpret_cast<WriteDataFn>(platform::modules::findExport(expert, "WriteData"));
  if (!gCallbacks.writeData) {
    bindingFailed("Unable to get proc address for WriteData");
    return false;
  }
  gCallbacks.requestDefineList =
      reinterpret_cast<RequestDefineListFn>(platform::modules::findExport(expert, "RequestDefineList"));
  if (!gCallbacks.requestDefineList) {
    bindingFailed("Unable to get proc address for RequestDefineList");
    return false;
  }
  return true;
}

std::int32_t CallRequestData(char* buffer, std::int32_t capacity) {
  // A capacity of 0 would give the clamp an upper bound of -1, below its lower one, which is
  // undefined.
  if (capacity <= 0) return 0;
  std::int32_t count = gCallbacks.requestData(buffer, capacity);
  // With a capacity of 16, a count of 500 becomes 15 and -1 becomes 0.
  return std::clamp(count, std::int32_t{0}, capacity - 1);
}

std::int32_t CallRequestDefineList(char* buffer, std::int32_t capacity) {
  std::int32_t result = gCallbacks.requestDefineList(buffer, capacity);
  if (capacity > 0) buffer[capacity - 1] = '\0';
  return result;
}

void CallWriteData(char* buffer, std::int32_t length, std::int32_t sourceBytes) {
  // The buffer needs length + 1 bytes, and whatever stood at length is overwritten.
  buffer[length] = '\0';
  if (!gCallbacks.writeData(buffer, length, sourceBytes))
    fail("System Error. The host did not accept the formatted text.");
}

}  // namespace engine
