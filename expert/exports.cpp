// The expert library's exports: the IDE's entry point and the three
// callbacks the engine binds by name. No exception leaves through them.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "expert/application.h"
#include "expert/build.h"
#include "expert/d4thread.h"
#include "expert/workhorse.h"

// Lets the IDE create and register the expert, then lets the engine pull its input from it and
// push the result back. InitExpert sets gToolServices and gExpert; RequestData and WriteData work
// through gExpert and refuse while it is null. RequestDefineList needs no expert, since it copies
// a build constant.
#define QM_EXPORT extern "C" __attribute__((visibility("default")))

namespace expert {
namespace {

bool InitExpert(ide::ToolServices* toolServices, ide::RegisterProc registerProc, bool*) {
  // Each return here gives true, also without tool services, so the result does not tell whether
  // an expert was registered.
  if (!toolServices) return true;
  gToolServices = toolServices;
  try {
    gApplication.Handle = toolServices->GetParentHandle();
    // Released on every way out unless the IDE takes it over; a failed
    // set-up thereby removes the items it had already inserted.
    ide::Ref<TQuillomateExpert> expert(new TQuillomateExpert);
    expert->Create();
    gExpert = expert.get();
    if (!registerProc || !registerProc(expert.get())) return true;
    // The IDE holds the expert from here on; without this the Ref would drop it on return.
    expert.release();
    if constexpr (build::kShortCutRepair)
      if (gExpert->IsValidVersion()) StartShortCutFixer();
  } catch (const std::exception& e) {
    toolServices->RaiseException(e.what());
  }
  return true;
}

}  // namespace
}  // namespace expert

#if QM_IDE_VERSION == 2
QM_EXPORT bool INITEXPERT0016(ide::ToolServices* toolServices, ide::RegisterProc registerProc, bool* terminate) {
  return expert::InitExpert(toolServices, registerProc, terminate);
}
#else
QM_EXPORT bool INITEXPERT0017(ide::ToolServices* toolServices, ide::RegisterProc registerProc, bool* terminate) {
  return expert::InitExpert(toolServices, registerProc, terminate);
}
#endif

QM_EXPORT std::int32_t RequestData(char* buffer, std::int32_t capacity) {
  if (!expert::gExpert) return 0;
  try {
    return expert::gExpert->GetText(buffer, capacity);
  } catch (...) {
    if (expert::gExpert) expert::gExpert->MarkRunBroken("The editor text could not be handed to the engine: " + expert::WhyFailed());
    return 0;
  }
}

QM_EXPORT std::int32_t RequestDefineList(char* buffer, std::int32_t capacity) {
  if (!buffer || capacity <= 0) return 0;
  // One byte is kept for the terminating zero: with capacity 16 and a list of 20 characters, n is
  // min(20, 15) = 15 and the zero goes into buffer[15]. The check above keeps capacity - 1 from
  // wrapping to a huge size.
  std::size_t n = std::min<std::size_t>(std::strlen(expert::build::kDefineList), capacity - 1);
  std::memcpy(buffer, expert::build::kDefineList, n);
  buffer[n] = '\0';
  return 0;
}

QM_EXPORT bool WriteData(char* buffer, std::int32_t length, std::int32_t) {
  if (!expert::gExpert) return false;
  try {
    return expert::gExpert->CollectChunk(buffer, length);
  } catch (...) {
    if (expert::gExpert) expert::gExpert->MarkRunBroken("The formatted text could not be taken: " + expert::WhyFailed());
    return false;
  }
}
