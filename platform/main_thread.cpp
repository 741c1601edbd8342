/*
 * Keeps one queue of tasks behind a mutex: any thread appends, and the running thread takes them
 * from the front.
 */
#include "platform/main_thread.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

namespace platform::main_thread {
namespace {

struct Task {
  const void* owner;
  std::function<void()> run;
};

std::mutex gMutex;
std::condition_variable gPosted;
std::deque<Task> gTasks;

}  // namespace

void post(const void* owner, std::function<void()> task) {
  {
    std::lock_guard lock(gMutex);
    gTasks.push_back(Task{owner, std::move(task)});
  }
  gPosted.notify_all();
}

void discard(const void* owner) {
  std::lock_guard lock(gMutex);
  // Reaches queued tasks only; one that runPending has already taken out still runs.
  std::erase_if(gTasks, [owner](const Task& t) { return t.owner == owner; });
}

std::size_t runPending() {
  std::size_t ran = 0;
  for (;;) {
    Task task;
    {
      std::lock_guard lock(gMutex);
      if (gTasks.empty()) return ran;
      task = std::move(gTasks.front());
      gTasks.pop_front();
    }
    // Runs without the lock, so a task may itself post or discard; what it posts runs in this same
    // call.
    task.run();
    ++ran;
  }
}

std::size_t waitAndRun(std::chrono::milliseconds timeout) {
  {
    std::unique_lock lock(gMutex);
    gPosted.wait_for(lock, timeout, [] { return !gTasks.empty(); });
  }
  return runPending();
}

}  // namespace platform::main_thread
