// Locks, wake-ups and threads: natively over the standard library, under Wine
// over the system's own.
#include "threading.h"

#include <gtest/gtest.h>

#include <atomic>

#include "tarn_error.h"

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
