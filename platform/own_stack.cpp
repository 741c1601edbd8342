#include "platform/own_stack.h"

#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#define QM_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QM_ADDRESS_SANITIZER 1
#endif
#endif
#ifdef QM_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif

namespace platform {

namespace {

// The address sanitizer must be told when the thread moves to another stack
// and back, or it takes the other stack's frames for overflows; and a new
// stack may lie where the marks of an old one are still kept. (Its own
// handling of swapcontext would do the same, with a warning on every run.)
#ifdef QM_ADDRESS_SANITIZER
void Unpoison(void* stack, std::size_t size) { ASAN_UNPOISON_MEMORY_REGION(stack, size); }
void StartSwitch(void** fakeStack, const void* bottom, std::size_t size) {
  __sanitizer_start_switch_fiber(fakeStack, bottom, size);
}
void FinishSwitch(void* fakeStack, const void** bottom, std::size_t* size) {
  __sanitizer_finish_switch_fiber(fakeStack, bottom, size);
}
#else
void Unpoison(void*, std::size_t) {}
void StartSwitch(void**, const void*, std::size_t) {}
void FinishSwitch(void*, const void**, std::size_t*) {}
#endif

struct Job {
  const std::function<void()>* work;
  std::exception_ptr thrown;
  ucontext_t caller;
  ucontext_t onStack;
  void* callerFakeStack = nullptr;
  const void* callerBottom = nullptr;
  std::size_t callerSize = 0;
  volatile bool back = false;
};

// The function at the bottom of the stack. An exception must not leave it
// (that would end the process): it is kept and thrown again on the caller's
// stack. Returning goes back to the caller. The job's address comes in two
// halves, as the arguments of a function started on a new stack are ints.
void RunJob(unsigned high, unsigned low) {
  auto* job = reinterpret_cast<Job*>(static_cast<std::uintptr_t>(std::uint64_t{high} << 32 | low));
  FinishSwitch(nullptr, &job->callerBottom, &job->callerSize);
  try {
    (*job->work)();
  } catch (...) {
    job->thrown = std::current_exception();
  }
  // Null: this stack is left for good.
  StartSwitch(nullptr, job->callerBottom, job->callerSize);
}

std::string Reason(const char* what, int error) { return std::string(what) + ": " + std::strerror(error); }

// Kept out of runOnStack, so that its frame on the caller's stack, which may
// have little room left, stays small.
[[gnu::noinline, gnu::cold]] std::string CannotReserve(std::size_t bytes, int error) {
  char what[64];
  std::snprintf(what, sizeof what, "cannot reserve %.1f MB for a stack", static_cast<double>(bytes) / (1 << 20));
  return Reason(what, error);
}

// The job lies at the top of the mapping, above the stack: its two contexts
// take kilobytes, which the caller's stack may not have.
constexpr std::size_t kJobRoom = (sizeof(Job) + 63) / 64 * 64;

}  // namespace

// The stack is mapped here: reserved without being committed, so only the
// pages a deep tree touches cost memory, and with a guard area below it that
// ends a run past its end at once. The work runs on the calling thread, which
// only switches stacks: a thread of its own could be refused for a passing
// reason, would run where the host's scheduling does not expect it, and would
// leave the C library's memory pool for threads behind in the address space.
std::string runOnStack(std::size_t stackBytes, const std::function<void()>& work) {
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::size_t guard = 16 * page;
  const std::size_t size = (stackBytes + kJobRoom + page - 1) / page * page;
  void* mapping = ::mmap(nullptr, size + guard, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
  if (mapping == MAP_FAILED) return CannotReserve(size + guard, errno);
  // Huge pages would make the few pages a call touches megabytes.
  ::madvise(mapping, size + guard, MADV_NOHUGEPAGE);
  auto* base = static_cast<char*>(mapping);
  char* const stack = base + guard;
  const std::size_t stackSize = size - kJobRoom;
  Unpoison(stack, size);
  Job& job = *new (stack + stackSize) Job{};
  job.work = &work;
  std::string failed;
  if (::mprotect(base, guard, PROT_NONE) != 0) {
    failed = Reason("cannot protect the guard area of a stack", errno);
  } else if (::getcontext(&job.onStack) != 0) {
    failed = Reason("cannot switch to a stack", errno);
  } else {
    job.onStack.uc_stack.ss_sp = stack;
    job.onStack.uc_stack.ss_size = stackSize;
    job.onStack.uc_link = &job.caller;
    const std::uint64_t address = reinterpret_cast<std::uintptr_t>(&job);
    ::makecontext(&job.onStack, reinterpret_cast<void (*)()>(RunJob), 2, static_cast<unsigned>(address >> 32),
                  static_cast<unsigned>(address));
    StartSwitch(&job.callerFakeStack, stack, stackSize);
    // getcontext returns a second time when RunJob has returned.
    job.back = false;
    if (::getcontext(&job.caller) != 0) {
      failed = Reason("cannot switch to a stack", errno);
    } else if (!job.back) {
      job.back = true;
      ::setcontext(&job.onStack);
      failed = Reason("cannot switch to a stack", errno);
    }
    FinishSwitch(job.callerFakeStack, nullptr, nullptr);
    Unpoison(stack, size);
  }
  std::exception_ptr thrown = std::move(job.thrown);
  job.~Job();
  ::munmap(mapping, size + guard);
  if (thrown) std::rethrow_exception(thrown);
  return failed;
}

}  // namespace platform
