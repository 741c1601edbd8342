#include "engine/entry/engine_stack.h"

#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

#include "engine/tree/construct.h"

namespace engine {

namespace {

struct Job {
  const std::function<void()>* work;
  std::exception_ptr thrown;
};

// An exception must not leave the thread's function (that would end the
// process): it is kept and thrown again on the waiting thread.
void* RunJob(void* arg) {
  auto* job = static_cast<Job*>(arg);
  try {
    (*job->work)();
  } catch (...) {
    job->thrown = std::current_exception();
  }
  return nullptr;
}

std::string Reason(const char* what, int error) { return std::string(what) + ": " + std::strerror(error); }

}  // namespace

int NestingLevelsFor(std::size_t sourceBytes) {
  // The few levels the end of the input may still open.
  constexpr std::size_t kSlack = 16;
  return static_cast<int>(std::min<std::size_t>(sourceBytes + kSlack, kMaxNestingDepth));
}

std::size_t EngineStackBytes(int levels) {
  return static_cast<std::size_t>(std::max(levels, 0)) * kStackBytesPerLevel + kStackBytesAroundTree;
}

// The stack is mapped here rather than by the thread library: reserved
// without being committed, so only the pages a deep tree touches cost memory,
// and with a guard area below it that ends a run past its end at once.
std::string RunOnStack(std::size_t stackBytes, const std::function<void()>& work, bool* noRoom) {
  if (noRoom) *noRoom = false;
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::size_t guard = 16 * page;
  const std::size_t size = (stackBytes + page - 1) / page * page;
  void* mapping = ::mmap(nullptr, size + guard, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
  if (mapping == MAP_FAILED) {
    const int error = errno;
    if (noRoom) *noRoom = error == ENOMEM;
    char what[64];
    std::snprintf(what, sizeof what, "cannot reserve %.1f MB for a stack", static_cast<double>(size + guard) / (1 << 20));
    return Reason(what, error);
  }
  // Huge pages would make the few pages a call touches megabytes.
  ::madvise(mapping, size + guard, MADV_NOHUGEPAGE);
  auto* base = static_cast<char*>(mapping);
  std::string failed;
  Job job{&work, nullptr};
  pthread_attr_t attr;
  if (::mprotect(base, guard, PROT_NONE) != 0) {
    failed = Reason("cannot protect the guard area of a stack", errno);
  } else if (int error = ::pthread_attr_init(&attr); error != 0) {
    failed = Reason("cannot start a thread", error);
  } else {
    // On the caller's processor, which waits meanwhile: a process that ran on
    // one processor only unmaps the stack without interrupting the others.
    if (int cpu = ::sched_getcpu(); cpu >= 0) {
      cpu_set_t set;
      CPU_ZERO(&set);
      CPU_SET(cpu, &set);
      ::pthread_attr_setaffinity_np(&attr, sizeof set, &set);
    }
    pthread_t thread;
    error = ::pthread_attr_setstack(&attr, base + guard, size);
    if (error == 0) error = ::pthread_create(&thread, &attr, RunJob, &job);
    if (error == 0)
      ::pthread_join(thread, nullptr);
    else
      failed = Reason("cannot start a thread", error);
    ::pthread_attr_destroy(&attr);
  }
  ::munmap(mapping, size + guard);
  if (job.thrown) std::rethrow_exception(job.thrown);
  return failed;
}

EngineStackRun RunOnEngineStack(int levels, const std::function<void()>& work) {
  // Below this a stack is hardly smaller: the frames around the tree remain.
  constexpr int kFewestLevels = 64;
  EngineStackRun run;
  for (;;) {
    SetNestingLimit(levels);
    bool noRoom = false;
    try {
      run.failed = RunOnStack(EngineStackBytes(levels), work, &noRoom);
    } catch (...) {
      SetNestingLimit(kMaxNestingDepth);
      throw;
    }
    if (!noRoom || levels <= kFewestLevels) break;
    if (run.shortened.empty()) run.shortened = run.failed;
    levels /= 2;
  }
  SetNestingLimit(kMaxNestingDepth);
  if (!run.failed.empty()) run.shortened.clear();
  return run;
}

}  // namespace engine
