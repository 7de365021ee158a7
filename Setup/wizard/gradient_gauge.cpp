/*
 * Keeps a gauge's range, progress and percentage caption consistent: setters clamp or reject
 * values and recompute the caption through the private forced path. The free functions give the
 * rounded bar percentage, the fill width and the gradient colours that a painter uses.
 */
#include "gradient_gauge.h"

#include <cmath>

bool TGradGauge::SetProgress(int32_t value) {
  if (value < min_) value = min_;
  if (value > max_) value = max_;
  // forceUpdate_ lets ForceProgress recompute the caption even when the value is unchanged; it is
  // cleared once the caption is rebuilt.
  if (value == progress_ && !forceUpdate_) return false;
  progress_ = value;
  UpdateCaption();
  forceUpdate_ = false;
  return true;
}

void TGradGauge::ForceProgress(int32_t value) {
  forceUpdate_ = true;
  SetProgress(value);
}

bool TGradGauge::SetMin(int32_t value) {
  if (value == min_ || value >= max_) return false;
  min_ = value;
  // Progress is clamped here first because ForceProgress only rebuilds the caption; it does not
  // re-clamp against the old value.
  if (progress_ < value) progress_ = value;
  if (autocaption_) ForceProgress(progress_);
  return true;
}

bool TGradGauge::SetMax(int32_t value) {
  if (value == max_ || value <= min_) return false;
  max_ = value;
  if (progress_ > value) progress_ = value;
  if (autocaption_) ForceProgress(progress_);
  return true;
}

bool TGradGauge::SetAutocaption(bool value) {
  if (value == autocaption_) return false;
  autocaption_ = value;
  if (value) ForceProgress(progress_);
  return true;
}

bool TGradGauge::SetCaption(const std::string& value) {
  if (value == caption_) return false;
  caption_ = value;
  return true;
}

// The caption truncates while the bar rounds: at 49.6 % it reads 49%.
void TGradGauge::UpdateCaption() {
  if (!autocaption_) return;
  // The caption is computed only while Max is positive, otherwise it reads "0%". Example: range
  // 0..200 at 99 gives 49.5, shown as "49%".
  if (max_ / 100.0 > 0) {
    const double percent = (static_cast<double>(progress_) - min_) / ((static_cast<double>(max_) - min_) / 100.0);
    caption_ = std::to_string(static_cast<int64_t>(std::trunc(percent))) + "%";
  } else {
    caption_ = "0%";
  }
}

int32_t GaugePercent(const TGradGauge& gauge) {
  const double span = static_cast<double>(gauge.Max()) - gauge.Min();
  const double percent = (static_cast<double>(gauge.Progress()) - gauge.Min()) / span * 100.0;
  // Example: range 0..200 at 99 gives 49.5, rounded to 50; at 101 it gives 50.5, also rounded to
  // 50.
  return static_cast<int32_t>(std::nearbyint(percent));  // the default rounding mode: halves to even
}

// Three pixels of the width are not filled. A width of 103 at 50 gives 100 * 50 / 100 = 50 pixels.
int32_t GaugeFillWidth(int32_t width, int32_t percent) { return (width - 3) * percent / 100; }

int32_t GaugeGradientRow(int32_t c1, int32_t c2, int32_t y, int32_t height) {
  int32_t colour = 0;
  // The red, green and blue bytes (shifts 0, 8 and 16) are interpolated separately and then
  // recombined.
  for (int shift = 0; shift <= 16; shift += 8) {
    const int32_t a = (c1 >> shift) & 0xFF, b = (c2 >> shift) & 0xFF;
    // Rows run from 0 to height - 1, so b is never reached. With a = 0, b = 100 and height 4, row
    // 3 gets 75. Truncation moves toward a on falling channels too.
    const double step = height > 0 ? static_cast<double>(y) / height * (b - a) : 0.0;
    colour |= (a + static_cast<int32_t>(std::trunc(step))) << shift;
  }
  return colour;
}
