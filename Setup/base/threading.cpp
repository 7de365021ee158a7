#include "threading.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include "tarn_error.h"

#if defined(_WIN32)
#include <process.h>
#include <windows.h>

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
  return ticks / perSecond * 1000 + ticks % perSecond * 1000 / perSecond;
}

unsigned ProcessorCount() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors ? info.dwNumberOfProcessors : 1;
}

void TCondition::NotifyAll() noexcept { WakeAllConditionVariable(reinterpret_cast<PCONDITION_VARIABLE>(&condition_)); }

void TCondition::Sleep(TLock& hold, uint32_t milliseconds) {
  SleepConditionVariableSRW(reinterpret_cast<PCONDITION_VARIABLE>(&condition_),
                            reinterpret_cast<PSRWLOCK>(&hold.mutex_.lock_), milliseconds, 0);
}

namespace {

unsigned __stdcall RunThread(void* body) noexcept {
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
  owned.release();
  handle_ = reinterpret_cast<void*>(handle);
}

bool TThread::Started() const { return handle_ != nullptr; }

void TThread::Join() {
  if (!handle_) return;
  WaitForSingleObject(handle_, INFINITE);
  CloseHandle(handle_);
  handle_ = nullptr;
}

#else

#include <chrono>

void TMutex::lock() noexcept { lock_.lock(); }
void TMutex::unlock() noexcept { lock_.unlock(); }

uint64_t MonotonicMilliseconds() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

unsigned ProcessorCount() {
  const unsigned count = std::thread::hardware_concurrency();
  return count ? count : 1;
}

void TCondition::NotifyAll() noexcept { condition_.notify_all(); }

void TCondition::Sleep(TLock& hold, uint32_t milliseconds) {
  std::unique_lock<std::mutex> lock(hold.mutex_.lock_, std::adopt_lock);
  if (milliseconds == Forever)
    condition_.wait(lock);
  else
    condition_.wait_for(lock, std::chrono::milliseconds(milliseconds));
  lock.release();  // the caller's TLock still holds it
}

void TThread::Start(std::function<void()> body) {
  if (Started()) Raise(ETarnError("a thread was started twice"));
  try {
    thread_ = std::thread(std::move(body));
  } catch (const std::exception& e) {
    Raise(ETarnError(std::string("cannot start a thread: ") + e.what()));
  }
}

bool TThread::Started() const { return thread_.joinable(); }

void TThread::Join() {
  if (thread_.joinable()) thread_.join();
}

#endif
