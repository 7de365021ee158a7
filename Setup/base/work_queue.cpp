/*
 * Runs posted jobs on one thread started by the first Post. The queue and flags live in a TState
 * that the owner and the worker share through shared_ptr, so a detached worker keeps them alive
 * after the owner is gone. Post appends or replaces a job under Lock and wakes Changed. Work takes
 * the front job, runs it unlocked, then clears Running. The destructor sets Stop and waits
 * patience_ for Finished before joining or detaching.
 */
#include "work_queue.h"

#include <utility>
#include <vector>

struct TWorkQueue::TState {
  TMutex Lock;
  TCondition Changed;
  std::vector<std::pair<int, std::function<void()>>> Jobs;  // a few at most: the oldest first
  bool Running = false;
  bool Stop = false;
  bool Finished = false;
};

TWorkQueue::~TWorkQueue() {
  if (!state_) return;
  std::vector<std::pair<int, std::function<void()>>> dropped;
  bool finished = false;
  {
    TLock hold(state_->Lock);
    state_->Stop = true;
    // Waiting jobs are moved out here and destroyed only when the destructor returns, after the
    // lock is released.
    dropped.swap(state_->Jobs);
    state_->Changed.NotifyAll();
    finished = state_->Changed.Wait(hold, [this] { return state_->Finished; }, patience_);
  }
  if (finished) thread_.Join();
  else thread_.Detach();
}

void TWorkQueue::Post(std::function<void()> job, int key) {
  if (!state_) {
    // Not make_shared: in a program without type information it brings the
    // library's exception support along.
    state_ = std::shared_ptr<TState>(new TState());
    std::shared_ptr<TState> state = state_;
    thread_.Start([state] { Work(state); });
  }
  TLock hold(state_->Lock);
  bool replaced = false;
  // A key match replaces the job where it stands: with (5,a),(0,b) waiting, Post(c, 5) leaves
  // (5,c),(0,b).
  if (key != 0)
    for (auto& waiting : state_->Jobs)
      if (waiting.first == key) {
        waiting.second = std::move(job);
        replaced = true;
        break;
      }
  if (!replaced) state_->Jobs.emplace_back(key, std::move(job));
  state_->Changed.NotifyAll();
}

bool TWorkQueue::WaitIdle(uint32_t milliseconds) {
  if (!state_) return true;
  TLock hold(state_->Lock);
  // Running covers the job already taken off the queue, so an empty queue is not idle until that
  // job returns.
  return state_->Changed.Wait(hold, [this] { return state_->Jobs.empty() && !state_->Running; }, milliseconds);
}

void TWorkQueue::Work(const std::shared_ptr<TState>& state) {
  for (;;) {
    std::function<void()> job;
    {
      TLock hold(state->Lock);
      state->Changed.Wait(hold, [&] { return state->Stop || !state->Jobs.empty(); });
      if (state->Stop) break;
      job = std::move(state->Jobs.front().second);
      state->Jobs.erase(state->Jobs.begin());
      state->Running = true;
    }
    job();
    job = nullptr;  // what it holds goes before the queue looks idle
    TLock hold(state->Lock);
    state->Running = false;
    state->Changed.NotifyAll();
  }
  TLock hold(state->Lock);
  state->Finished = true;
  state->Changed.NotifyAll();
}
