// Locks, wake-ups and threads of the setup program and the compiler.
//
// On Windows they are the system's own: a slim lock, a condition variable and
// a thread started through the C runtime, so a program needs no POSIX thread
// layer beneath the C++ library. Elsewhere they are the standard library's.
#pragma once

#include <cstdint>
#include <functional>

#if !defined(_WIN32)
#include <condition_variable>
#include <mutex>
#include <thread>
#endif

class TMutex {
 public:
  TMutex() = default;
  TMutex(const TMutex&) = delete;
  TMutex& operator=(const TMutex&) = delete;
  void lock() noexcept;
  void unlock() noexcept;

 private:
  friend class TCondition;
#if defined(_WIN32)
  void* lock_ = nullptr;  // an SRWLOCK: all zeros when free
#else
  std::mutex lock_;
#endif
};

// Holds a mutex for the rest of the block.
class TLock {
 public:
  explicit TLock(TMutex& mutex) : mutex_(mutex) { mutex_.lock(); }
  ~TLock() { mutex_.unlock(); }
  TLock(const TLock&) = delete;
  TLock& operator=(const TLock&) = delete;

 private:
  friend class TCondition;
  TMutex& mutex_;
};

// Milliseconds since an arbitrary start, never going back.
uint64_t MonotonicMilliseconds();
// Processors the machine has, at least 1.
unsigned ProcessorCount();

class TCondition {
 public:
  static constexpr uint32_t Forever = 0xFFFFFFFF;

  TCondition() = default;
  TCondition(const TCondition&) = delete;
  TCondition& operator=(const TCondition&) = delete;

  void NotifyAll() noexcept;
  // Sleeps until done() holds (checked under the held lock), at most the
  // given time. Returns done()'s last answer.
  template <class Done>
  bool Wait(TLock& hold, Done done, uint32_t milliseconds = Forever) {
    if (milliseconds == Forever) {
      while (!done()) Sleep(hold, Forever);
      return true;
    }
    const uint64_t deadline = MonotonicMilliseconds() + milliseconds;
    while (!done()) {
      const uint64_t now = MonotonicMilliseconds();
      if (now >= deadline) return false;
      Sleep(hold, static_cast<uint32_t>(deadline - now));
    }
    return true;
  }

 private:
  // Lets the lock go, sleeps until woken, the time is up or for no reason at
  // all, and takes the lock again.
  void Sleep(TLock& hold, uint32_t milliseconds);
#if defined(_WIN32)
  void* condition_ = nullptr;  // a CONDITION_VARIABLE: all zeros when new
#else
  std::condition_variable condition_;
#endif
};

// One thread running one function. Join waits for its end; the destructor
// joins a thread still running (unless it was let go with Detach).
class TThread {
 public:
  TThread() = default;
  ~TThread() { Join(); }
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;

  // Starts body on a new thread. Raises ETarnError when the system refuses
  // or the object already has a thread.
  // An error raised in body ends the program.
  void Start(std::function<void()> body);
  bool Started() const;
  void Join();
  // Lets the thread run on and end by itself, without anyone waiting.
  void Detach();

 private:
#if defined(_WIN32)
  void* handle_ = nullptr;
#else
  std::thread thread_;
#endif
};
