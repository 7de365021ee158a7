/*
 * Builds the program's mutex, condition variable, threads and timing on the Win32 API. The lock
 * and the condition are slim reader/writer objects kept in pointer-sized members. A thread holds
 * the handle from _beginthreadex until Join or Detach closes it.
 */
#include "threading.h"

#include <cerrno>
#include <cstring>
#include <memory>

// Threads and locks from the system: the setup program carries no POSIX
// thread layer.
#include <process.h>
#include <windows.h>

#include "tarn_error.h"

static_assert(sizeof(SRWLOCK) == sizeof(void*) && sizeof(CONDITION_VARIABLE) == sizeof(void*),
              "the lock and the condition variable are kept in one pointer each");

void TMutex::lock() noexcept { AcquireSRWLockExclusive(reinterpret_cast<PSRWLOCK>(&lock_)); }
void TMutex::unlock() noexcept { ReleaseSRWLockExclusive(reinterpret_cast<PSRWLOCK>(&lock_)); }

// The performance counter rather than the tick count, whose 16 ms steps would
// stretch the short safety limits of the wait loops.
uint64_t MonotonicMilliseconds() {
  LARGE_INTEGER frequency, counter;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&counter);
  const uint64_t perSecond = static_cast<uint64_t>(frequency.QuadPart), ticks = static_cast<uint64_t>(counter.QuadPart);
  // Dividing first keeps ticks * 1000 from overflowing: at 10,000,000 per second and 25,000,000
  // ticks this gives 2000 + 500 = 2500 ms.
  return ticks / perSecond * 1000 + ticks % perSecond * 1000 / perSecond;
}

unsigned ProcessorCount() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors ? info.dwNumberOfProcessors : 1;
}

void TCondition::NotifyAll() noexcept { WakeAllConditionVariable(reinterpret_cast<PCONDITION_VARIABLE>(&condition_)); }

// Releases hold's lock while waiting and takes it back before returning, whether woken, timed out
// or woken spuriously, without saying which.
void TCondition::Sleep(TLock& hold, uint32_t milliseconds) {
  SleepConditionVariableSRW(reinterpret_cast<PCONDITION_VARIABLE>(&condition_),
                            reinterpret_cast<PSRWLOCK>(&hold.mutex_.lock_), milliseconds, 0);
}

namespace {

unsigned __stdcall RunThread(void* body) noexcept {
  // The thread owns the body from here and frees it once the body returns.
  std::unique_ptr<std::function<void()>> owned(static_cast<std::function<void()>*>(body));
  (*owned)();
  return 0;
}

}  // namespace

void TThread::Start(std::function<void()> body) {
  if (Started()) Raise(ETarnError("a thread was started twice"));
  auto owned = std::make_unique<std::function<void()>>(std::move(body));
  const uintptr_t handle = _beginthreadex(nullptr, 0, RunThread, owned.get(), 0, nullptr);
  if (!handle) Raise(ETarnError(std::string("cannot start a thread: ") + std::strerror(errno)));
  // Ownership passes to the new thread only once the thread exists.
  owned.release();
  handle_ = reinterpret_cast<void*>(handle);
}

bool TThread::Started() const { return handle_ != nullptr; }

void TThread::Join() {
  if (!handle_) return;
  // Waits for the body to finish before closing; clearing handle_ makes a second Join do nothing
  // and Started false.
  WaitForSingleObject(handle_, INFINITE);
  CloseHandle(handle_);
  handle_ = nullptr;
}

void TThread::Detach() {
  if (!handle_) return;
  CloseHandle(handle_);
  handle_ = nullptr;
}
