// Locks, wake-ups and threads: natively over the standard library, under Wine
// over the system's own.
#include "threading.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "tarn_error.h"
#include "work_queue.h"

TEST(Threading, WaitEndsWhenAnotherThreadMakesItTrue) {
  TMutex mutex;
  TCondition changed;
  bool ready = false;
  TThread thread;
  thread.Start([&] {
    TLock hold(mutex);
    ready = true;
    changed.NotifyAll();
  });
  {
    TLock hold(mutex);
    EXPECT_TRUE(changed.Wait(hold, [&] { return ready; }));
  }
  thread.Join();
  EXPECT_FALSE(thread.Started());
}

TEST(Threading, TimedWaitGivesUpAfterItsTime) {
  TMutex mutex;
  TCondition never;
  TLock hold(mutex);
  const uint64_t start = MonotonicMilliseconds();
  EXPECT_FALSE(never.Wait(hold, [] { return false; }, 60));
  // The system's timer may run up to one tick (about 16 ms) early or late.
  EXPECT_GE(MonotonicMilliseconds() - start, 40u);
  EXPECT_TRUE(never.Wait(hold, [] { return true; }, 0));
}

TEST(Threading, ManyThreadsCountUnderOneLock) {
  TMutex mutex;
  int count = 0;
  {
    TThread threads[4];
    for (TThread& t : threads)
      t.Start([&] {
        for (int i = 0; i < 10000; ++i) {
          TLock hold(mutex);
          ++count;
        }
      });
  }  // the destructors join
  EXPECT_EQ(count, 40000);
}

TEST(Threading, AThreadStartsOnce) {
  std::atomic<int> runs{0};
  TThread thread;
  thread.Start([&] { ++runs; });
  EXPECT_TRUE(thread.Started());
  EXPECT_THROW(thread.Start([&] { ++runs; }), ETarnError);
  thread.Join();
  EXPECT_EQ(runs, 1);
  EXPECT_GE(ProcessorCount(), 1u);
}

TEST(WorkQueue, RunsJobsInOrderAndANewerJobReplacesAWaitingOne) {
  TMutex mutex;
  TCondition changed;
  bool release = false;
  std::vector<int> ran;
  TWorkQueue queue;
  // The first job holds the thread until the others are queued.
  queue.Post([&] {
    TLock hold(mutex);
    changed.Wait(hold, [&] { return release; }, 10000);
    ran.push_back(0);
  });
  queue.Post([&] { ran.push_back(1); }, 7);
  queue.Post([&] { ran.push_back(2); });
  queue.Post([&] { ran.push_back(3); }, 7);  // replaces 1, in its place
  {
    TLock hold(mutex);
    release = true;
    changed.NotifyAll();
  }
  ASSERT_TRUE(queue.WaitIdle(10000));
  EXPECT_EQ(ran, (std::vector<int>{0, 3, 2}));
}

// A job that does not end in time is left to its thread: ending the queue
// does not wait for it, and the jobs still waiting never run.
TEST(WorkQueue, EndingDoesNotWaitForAJobThatHangs) {
  struct TShared {
    TMutex Mutex;
    TCondition Changed;
    bool Started = false, Release = false, Ended = false;
  };
  auto shared = std::make_shared<TShared>();
  std::atomic<bool> laterRan{false};
  auto queue = std::make_unique<TWorkQueue>(50);
  queue->Post([shared] {
    TLock hold(shared->Mutex);
    shared->Started = true;
    shared->Changed.NotifyAll();
    shared->Changed.Wait(hold, [&] { return shared->Release; }, 10000);
    shared->Ended = true;
    shared->Changed.NotifyAll();
  });
  queue->Post([&laterRan] { laterRan = true; });
  {
    TLock hold(shared->Mutex);
    ASSERT_TRUE(shared->Changed.Wait(hold, [&] { return shared->Started; }, 10000));
  }
  const uint64_t start = MonotonicMilliseconds();
  queue.reset();
  EXPECT_LT(MonotonicMilliseconds() - start, 5000u);
  TLock hold(shared->Mutex);
  EXPECT_FALSE(shared->Ended);
  shared->Release = true;
  shared->Changed.NotifyAll();
  EXPECT_TRUE(shared->Changed.Wait(hold, [&] { return shared->Ended; }, 10000));
  EXPECT_FALSE(laterRan);
}
