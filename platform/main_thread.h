#pragma once
// Work for the host's main thread. Another thread posts a task; the host runs
// the pending tasks from its main loop, on its own thread. Tasks are posted
// under an owner, so that a module can withdraw what it posted before it
// goes away.

#include <chrono>
#include <cstddef>
#include <functional>

namespace platform::main_thread {

void post(const void* owner, std::function<void()> task);
// Drops the owner's tasks that have not run yet.
void discard(const void* owner);

// Runs pending tasks in order until none is left and returns how many ran. To be
// called by the host's main thread only.
std::size_t runPending();
// Waits until a task is pending or the timeout has passed, then runs the
// pending tasks.
std::size_t waitAndRun(std::chrono::milliseconds timeout);

}  // namespace platform::main_thread
