/*
 * Runs one worker thread that polls for the IDE window and then posts the shortcut repair to the
 * main thread. Start and Stop share a stop flag guarded by the mutex.
 */
#include "expert/d4thread.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "expert/workhorse.h"
#include "platform/main_thread.h"
#include "platform/windows.h"

namespace expert {
namespace {

class D4ShortCutFixer {
 public:
  ~D4ShortCutFixer() { Stop(); }

  void Start() {
    Stop();
    std::lock_guard lock(mutex_);
    stop_ = false;
    thread_ = std::thread([this] { Execute(); });
  }

  void Stop() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    // Comes after the join: until the thread has ended it may still post a repair.
    platform::main_thread::discard(this);
  }

 private:
  // False when the thread was told to stop meanwhile.
  bool Sleep(std::chrono::milliseconds time) {
    std::unique_lock lock(mutex_);
    return !wake_.wait_for(lock, time, [this] { return stop_; });
  }

  void Execute() {
    // The lookup precedes the sleep, so even an immediate find waits a second. After 30 misses the
    // repair is posted all the same.
    for (int attempt = 0; attempt < 30; ++attempt) {
      bool found = platform::windows::findWindow("TApplication", "Delphi 4") != nullptr;
      if (!Sleep(std::chrono::milliseconds(1000))) return;
      if (found) break;
    }
    // The menu items belong to the main thread: the repair runs there.
    platform::main_thread::post(this, [] {
      if (gExpert) gExpert->D4FixClick();
    });
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

D4ShortCutFixer gFixer;

}  // namespace

void StartShortCutFixer() { gFixer.Start(); }
void StopShortCutFixer() { gFixer.Stop(); }

}  // namespace expert
