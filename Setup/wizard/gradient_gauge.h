// The gradient gauge's values and the rules of their setters: the progress
// bar of the "patching" and "uninstall" pages. The page model keeps one per
// "tprogressbar" control; the window layer paints from these values.
#pragma once

#include <cstdint>
#include <string>

enum class TggBorderStyle { ggSolid, ggRaised, ggLowered };

class TGradGauge {
 public:
  int32_t Min() const { return min_; }
  int32_t Max() const { return max_; }
  int32_t Progress() const { return progress_; }
  bool Autocaption() const { return autocaption_; }
  const std::string& Caption() const { return caption_; }

  // Each setter returns true when the gauge must be drawn again. Progress is
  // clamped into Min..Max; setting the value it already has changes nothing.
  bool SetProgress(int32_t value);
  // Ignored (false) when unchanged or when Min would not stay below Max, so
  // the percentage never divides by zero.
  bool SetMin(int32_t value);
  bool SetMax(int32_t value);
  bool SetAutocaption(bool value);
  // With Autocaption on, the next progress change replaces it.
  bool SetCaption(const std::string& value);

  // Widget-set colour values (low byte red).
  int32_t Color1 = 0xD1AA94;
  int32_t Color2 = 0xD1AA94;
  int32_t Backcolor = 0xFFFFFF;
  int32_t BorderColor = 0x876E5A;
  TggBorderStyle BorderStyle = TggBorderStyle::ggSolid;

 private:
  void UpdateCaption();
  // Re-applies Progress after a range or caption-mode change so the caption
  // is recomputed even though the value stays.
  void ForceProgress(int32_t value);

  int32_t min_ = 0, max_ = 100, progress_ = 0;
  bool autocaption_ = true;
  bool forceUpdate_ = false;
  std::string caption_ = "0%";
};

// The drawing rules of a gauge that a window layer follows and tests can
// compute: the bar rounds (halves to even) while the caption truncates.
int32_t GaugePercent(const TGradGauge& gauge);
// Pixels of the filled part, drawn from x = 2 of a bar width pixels wide.
int32_t GaugeFillWidth(int32_t width, int32_t percent);
// The colour of gradient row y of height rows: the top row is exactly c1,
// the last stops one step short of c2. Colours low byte red.
int32_t GaugeGradientRow(int32_t c1, int32_t c2, int32_t y, int32_t height);
