#pragma once
// The three functions the expert exports for the engine, bound by name from
// the loaded module "Quillomate" at the start of every call.

#include <cstdint>

namespace engine {

extern "C" {
using RequestDataFn = std::int32_t (*)(char* buffer, std::int32_t capacity);
using WriteDataFn = bool (*)(char* buffer, std::int32_t length, std::int32_t sourceBytes);
using RequestDefineListFn = std::int32_t (*)(char* buffer, std::int32_t capacity);
}

struct Callbacks {
  RequestDataFn requestData = nullptr;
  WriteDataFn writeData = nullptr;
  RequestDefineListFn requestDefineList = nullptr;
};

// Bound by BindCallbacks; tests of single parts may set it directly.
extern Callbacks gCallbacks;

// Shows the box and answers false when the module or an export is missing.
bool BindCallbacks();

// The bytes the host placed, kept within [0, capacity - 1].
std::int32_t CallRequestData(char* buffer, std::int32_t capacity);
std::int32_t CallRequestDefineList(char* buffer, std::int32_t capacity);
// Stores a zero byte at buffer[length] and hands the bytes over; a host that
// refuses them ends the call with an error.
void CallWriteData(char* buffer, std::int32_t length, std::int32_t sourceBytes);

}  // namespace engine
