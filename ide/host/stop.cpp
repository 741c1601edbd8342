#include "ide/host/stop.h"

#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

#include "platform/registry.h"

namespace idehost::stop {
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

volatile sig_atomic_t gSignal = 0;
pthread_t gMainThread;
pid_t gMainThreadId = 0;

// When the lines written after a stop must be out; tv_sec 0 until the first
// such write.
timespec gDeadline{};

// A poll that finds room in a pipe does not keep it: another writer of the
// pipe may fill it before the write, which then waits for as long as no one
// reads. So a write is cut into slices by a timer that interrupts it, and
// between slices a stop and its deadline are seen. On a pipe, a write of up
// to PIPE_BUF bytes that is interrupted writes nothing, so nothing is lost.
constexpr long kWriteSliceNanoseconds = 100 * 1000000L;

// A real-time signal: SIGALRM may be someone's watchdog (an alarm survives
// exec), and no real-time signal has a meaning idehost would take away.
int sliceSignal() { return SIGRTMIN; }

void onSliceEnd(int) {}

// The calling thread's timer, which sends sliceSignal() to that thread only.
class SliceTimer {
 public:
  SliceTimer() {
    static std::once_flag caught;
    std::call_once(caught, [] {
      struct sigaction action {};
      action.sa_handler = onSliceEnd;
      // No SA_RESTART: the write it lands in returns.
      action.sa_flags = 0;
      sigemptyset(&action.sa_mask);
      ::sigaction(sliceSignal(), &action, nullptr);
    });
    sigevent event{};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = sliceSignal();
    event._sigev_un._tid = ::gettid();  // sigev_notify_thread_id, which this C library does not name
    made_ = ::timer_create(CLOCK_MONOTONIC, &event, &id_) == 0;
  }
  ~SliceTimer() {
    if (made_) ::timer_delete(id_);
  }
  SliceTimer(const SliceTimer&) = delete;
  SliceTimer& operator=(const SliceTimer&) = delete;

  // None can be made where no signal may be queued (`ulimit -i 0`).
  bool made() const { return made_; }
  // Again and again, so one that ends before the write starts is followed by
  // one that ends it.
  void start() {
    itimerspec every{{0, kWriteSliceNanoseconds}, {0, kWriteSliceNanoseconds}};
    ::timer_settime(id_, 0, &every, nullptr);
  }
  void stop() {
    itimerspec off{};
    ::timer_settime(id_, 0, &off, nullptr);
  }

 private:
  timer_t id_{};
  bool made_ = false;
};

SliceTimer& sliceTimer() {
  thread_local SliceTimer timer;
  return timer;
}

sigset_t stopSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kStopSignals) sigaddset(&set, s);
  return set;
}

void onStopSignal(int signal) {
  const int saved = errno;
  gSignal = signal;
  // Nothing waits on another program's lock after a stop.
  platform::registry::stopWaiting();
  // A signal sent to the process may be taken by any thread that does not
  // hold it back: the main thread gets it too, so that its wait ends.
  if (gMainThreadId != 0 && ::gettid() != gMainThreadId) ::pthread_kill(gMainThread, signal);
  errno = saved;
}

timespec now() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return t;
}

// The time left until the deadline; false when it has passed.
bool timeLeft(timespec& left) {
  timespec t = now();
  left.tv_sec = gDeadline.tv_sec - t.tv_sec;
  left.tv_nsec = gDeadline.tv_nsec - t.tv_nsec;
  if (left.tv_nsec < 0) {
    left.tv_nsec += 1000000000L;
    --left.tv_sec;
  }
  return left.tv_sec >= 0 && (left.tv_sec > 0 || left.tv_nsec > 0);
}

}  // namespace

void catchSignals() {
  gMainThread = ::pthread_self();
  gMainThreadId = ::gettid();
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  // No SA_RESTART: a call that waits (a write to a pipe no one reads) ends.
  action.sa_flags = 0;
  sigemptyset(&action.sa_mask);
  sigset_t caught;
  sigemptyset(&caught);
  for (int s : kStopSignals) {
    // What the caller ignores stays ignored: nohup, or a job started with &
    // by a shell without job control.
    struct sigaction inherited {};
    if (::sigaction(s, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) continue;
    ::sigaction(s, &action, nullptr);
    sigaddset(&caught, s);
  }
  ::pthread_sigmask(SIG_UNBLOCK, &caught, nullptr);
  sliceTimer();
  // Over a file size limit a write fails with "File too large" and the file
  // is refused, instead of the process being killed mid-save.
  ::signal(SIGXFSZ, SIG_IGN);
}

int received() { return gSignal; }

bool writeAll(int fd, std::string_view text) {
  // Held back but for the wait and the write themselves, which a stop then
  // ends: a stop that comes just before the wait is not missed.
  sigset_t held = stopSignals(), before;
  ::pthread_sigmask(SIG_BLOCK, &held, &before);
  sigset_t holding;
  ::pthread_sigmask(SIG_SETMASK, nullptr, &holding);
  sigset_t writing = before;
  sigdelset(&writing, sliceSignal());
  SliceTimer& timer = sliceTimer();
  bool whole = true;
  while (!text.empty()) {
    timespec left{}, *timeout = nullptr;
    if (gSignal) {
      // Without a timer a write after a stop could wait for good: the stop
      // that would end it has come already.
      if (!timer.made()) {
        whole = false;
        break;
      }
      if (gDeadline.tv_sec == 0) {
        gDeadline = now();
        gDeadline.tv_sec += kLastLinesMilliseconds / 1000;
        gDeadline.tv_nsec += (kLastLinesMilliseconds % 1000) * 1000000L;
        if (gDeadline.tv_nsec >= 1000000000L) {
          gDeadline.tv_nsec -= 1000000000L;
          ++gDeadline.tv_sec;
        }
      }
      if (!timeLeft(left)) {
        whole = false;
        break;
      }
      timeout = &left;
    }
    pollfd ready{fd, POLLOUT, 0};
    int n = ::ppoll(&ready, 1, timeout, &before);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      whole = false;
      break;
    }
    // A pipe that has room takes up to PIPE_BUF bytes at once, and all of
    // them or none; a reader that went away is told by the write (EPIPE).
    ::pthread_sigmask(SIG_SETMASK, &writing, nullptr);
    // A stop held back since the poll has just been taken: without a timer
    // it must not be followed by a write that may wait. (Without one, a stop
    // in the instant between this look and the write is the one it misses.)
    if (gSignal && !timer.made()) {
      ::pthread_sigmask(SIG_SETMASK, &holding, nullptr);
      continue;
    }
    if (timer.made()) timer.start();
    ssize_t written = ::write(fd, text.data(), std::min<std::size_t>(text.size(), PIPE_BUF));
    const int err = errno;
    if (timer.made()) timer.stop();
    ::pthread_sigmask(SIG_SETMASK, &holding, nullptr);
    if (written < 0 && (err == EINTR || err == EAGAIN)) continue;
    if (written <= 0) {
      whole = false;
      break;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return whole;
}

void hold() {
  sigset_t set = stopSignals();
  ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void endBy(int signal) {
  // Closed, as at a normal end, so the settings database's log goes with it.
  platform::registry::reopen();
  if (signal == SIGQUIT) {
    // The run has wound down: a core of it helps no one, and would land in
    // the folder the user formats.
    struct rlimit none {
      0, 0
    };
    ::setrlimit(RLIMIT_CORE, &none);
    ::prctl(PR_SET_DUMPABLE, 0);
  }
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
  ::_exit(128 + signal);
}

}  // namespace idehost::stop
