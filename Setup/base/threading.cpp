/*
 * Implements the locks, condition waits, threads and clock with std::mutex,
 * std::condition_variable, std::thread and steady_clock. TCondition reaches the std::mutex inside
 * a TLock's TMutex directly as a friend.
 */
#include "threading.h"

// The C++ library's threads and locks; the Windows build takes its own from
// the system (win32_threading.cpp).
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>

#include "tarn_error.h"

void TMutex::lock() noexcept { lock_.lock(); }
void TMutex::unlock() noexcept { lock_.unlock(); }

uint64_t MonotonicMilliseconds() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

unsigned ProcessorCount() {
  const unsigned count = std::thread::hardware_concurrency();
  // hardware_concurrency returns 0 when it cannot tell, hence the floor of 1.
  return count ? count : 1;
}

void TCondition::NotifyAll() noexcept { condition_.notify_all(); }

void TCondition::Sleep(TLock& hold, uint32_t milliseconds) {
  // Adopts the mutex the caller's TLock already holds, so the wait can release and retake it.
  std::unique_lock<std::mutex> lock(hold.mutex_.lock_, std::adopt_lock);
  if (milliseconds == Forever)
    condition_.wait(lock);
  else
    condition_.wait_for(lock, std::chrono::milliseconds(milliseconds));
  lock.release();  // the caller's TLock still holds it
}

void TThread::Start(std::function<void()> body) {
  // joinable() is false after Join or Detach, so Start may be called again then.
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

void TThread::Detach() {
  if (thread_.joinable()) thread_.detach();
}
