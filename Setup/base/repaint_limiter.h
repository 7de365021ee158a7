// Progress displays repaint at a steady rate, not once per item: a run over
// 16,000 small files would otherwise spend most of its time painting. The
// work asks whether a repaint is due; the caller still shows the last count
// and every final state itself.
#pragma once

#include <cstdint>

// 25 repaints a second: smooth to the eye, a few per cent of the work.
constexpr uint32_t kRepaintIntervalMs = 40;

class TRepaintLimiter {
 public:
  explicit TRepaintLimiter(uint32_t intervalMs = kRepaintIntervalMs) : interval_(intervalMs) {}
  // True at the first call, then once intervalMs have passed since the last
  // call that returned true. now: a millisecond clock.
  bool Due(uint64_t now) {
    if (shown_ && now - last_ < interval_) return false;
    shown_ = true;
    last_ = now;
    return true;
  }

 private:
  uint32_t interval_;
  uint64_t last_ = 0;
  bool shown_ = false;
};
