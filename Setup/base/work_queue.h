// One worker thread for work the main thread must not wait for: asking a
// drive that may take seconds to answer (a network share, an optical drive
// spinning up). Jobs run one at a time in the order they came.
//
// A job given with a key replaces the job of the same key that still waits:
// of several questions about a folder being typed only the newest is worth
// asking. Ending the queue drops the jobs that wait; the job that runs gets
// a little time to end, then its thread is left to end by itself, so a
// window never hangs on a drive that does not answer. Whatever a job
// touches must therefore be shared with it (std::shared_ptr) or outlive the
// program's windows.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "threading.h"

class TWorkQueue {
 public:
  // patience: how long the destructor waits for a running job to end.
  explicit TWorkQueue(uint32_t patienceMs = 1000) : patience_(patienceMs) {}
  ~TWorkQueue();
  TWorkQueue(const TWorkQueue&) = delete;
  TWorkQueue& operator=(const TWorkQueue&) = delete;

  // Queues job; the thread starts with the first. Key 0 replaces nothing.
  void Post(std::function<void()> job, int key = 0);
  // Sleeps until no job waits or runs, at most the given time; true when
  // the queue is idle.
  bool WaitIdle(uint32_t milliseconds);

 private:
  struct TState;
  static void Work(const std::shared_ptr<TState>& state);

  uint32_t patience_;
  std::shared_ptr<TState> state_;
  TThread thread_;
};
