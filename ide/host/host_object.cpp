/*
 * Keeps a process-wide atomic count that handed-out objects raise and lower.
 */
#include "ide/host/host_object.h"

#include <atomic>

namespace idehost {
namespace {
std::atomic<int> gLive{0};
}

int liveObjects() { return gLive; }
void detail::countObject(int delta) { gLive += delta; }

}  // namespace idehost
