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
  // Over a file size limit a write fails with "File too large" and the file
  // is refused, instead of the process being killed mid-save.
  ::signal(SIGXFSZ, SIG_IGN);
}

int signal() { return gSignal; }

bool write(int fd, std::string_view text) {
  // Held back but for the wait itself, which a stop then ends: a stop that
  // comes just before the wait is not missed.
  sigset_t held = stopSignals(), before;
  ::pthread_sigmask(SIG_BLOCK, &held, &before);
  bool whole = true;
  while (!text.empty()) {
    timespec left{}, *timeout = nullptr;
    if (gSignal) {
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
    // A pipe that has room takes up to PIPE_BUF bytes at once without
    // waiting; a reader that went away is told by the write (EPIPE).
    ssize_t written = ::write(fd, text.data(), std::min<std::size_t>(text.size(), PIPE_BUF));
    if (written < 0 && (errno == EINTR || errno == EAGAIN)) continue;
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
