#include "engine/entry/engine_stack.h"

#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

#include "engine/tree/construct.h"

namespace engine {

namespace {

struct Job {
  const std::function<void()>* work;
};

void* RunJob(void* job) {
  (*static_cast<Job*>(job)->work)();
  return nullptr;
}

}  // namespace

// The stack is mapped here rather than by the thread library: reserved
// without being committed, so only the pages a deep tree touches cost memory,
// and with a guard area below it that ends a run past its end at once.
bool RunOnStack(std::size_t stackBytes, const std::function<void()>& work) {
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::size_t guard = 16 * page;
  const std::size_t size = (stackBytes + page - 1) / page * page;
  void* mapping = ::mmap(nullptr, size + guard, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
  if (mapping == MAP_FAILED) return false;
  // Huge pages would make the few pages a call touches megabytes.
  ::madvise(mapping, size + guard, MADV_NOHUGEPAGE);
  auto* base = static_cast<char*>(mapping);
  bool ran = false;
  pthread_attr_t attr;
  if (::mprotect(base, guard, PROT_NONE) == 0 && ::pthread_attr_init(&attr) == 0) {
    Job job{&work};
    pthread_t thread;
    // On the caller's processor, which waits meanwhile: a process that ran on
    // one processor only unmaps the stack without interrupting the others.
    if (int cpu = ::sched_getcpu(); cpu >= 0) {
      cpu_set_t set;
      CPU_ZERO(&set);
      CPU_SET(cpu, &set);
      ::pthread_attr_setaffinity_np(&attr, sizeof set, &set);
    }
    if (::pthread_attr_setstack(&attr, base + guard, size) == 0 &&
        ::pthread_create(&thread, &attr, RunJob, &job) == 0) {
      ::pthread_join(thread, nullptr);
      ran = true;
    }
    ::pthread_attr_destroy(&attr);
  }
  ::munmap(mapping, size + guard);
  return ran;
}

bool RunOnEngineStack(const std::function<void()>& work) {
  return RunOnStack(kEngineStackBytes, work);
}

}  // namespace engine
