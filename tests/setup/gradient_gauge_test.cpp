// The gauge's setter rules: clamping, range changes and the caption.
#include <gtest/gtest.h>

#include "gradient_gauge.h"

TEST(GradGauge, ProgressIsClampedAndPaintsOnlyOnChange) {
  TGradGauge g;
  EXPECT_EQ(g.Caption(), "0%");
  EXPECT_FALSE(g.SetProgress(-5));  // clamped to 0, which it already is
  EXPECT_EQ(g.Progress(), 0);
  EXPECT_TRUE(g.SetProgress(40));
  EXPECT_FALSE(g.SetProgress(40));
  EXPECT_EQ(g.Caption(), "40%");
  EXPECT_TRUE(g.SetProgress(500));
  EXPECT_EQ(g.Progress(), 100);
}

TEST(GradGauge, RangeChangesKeepMinBelowMax) {
  TGradGauge g;
  EXPECT_FALSE(g.SetMax(0));
  EXPECT_EQ(g.Max(), 100);
  g.SetProgress(80);
  EXPECT_TRUE(g.SetMax(50));
  EXPECT_EQ(g.Progress(), 50);
  EXPECT_EQ(g.Caption(), "100%");
  EXPECT_FALSE(g.SetMin(50));
  EXPECT_TRUE(g.SetMin(10));
  EXPECT_EQ(g.Progress(), 50);
  EXPECT_EQ(g.Caption(), "100%");
  EXPECT_TRUE(g.SetMin(-30));
  EXPECT_TRUE(g.SetProgress(-30));
  EXPECT_EQ(g.Caption(), "0%");
}

TEST(GradGauge, CaptionTruncates) {
  TGradGauge g;
  g.SetMax(1000);
  g.SetProgress(496);
  EXPECT_EQ(g.Caption(), "49%");
}

TEST(GradGauge, FixedCaptionStaysUntilAutocaptionReturns) {
  TGradGauge g;
  g.SetAutocaption(false);
  g.SetCaption("Working");
  g.SetProgress(30);
  EXPECT_EQ(g.Caption(), "Working");
  EXPECT_TRUE(g.SetAutocaption(true));
  EXPECT_EQ(g.Caption(), "30%");
}

// What a window paints: the bar rounds where the caption truncates, and the
// fill is counted in the 3 pixels narrower inside of the border.
TEST(GradGauge, DrawingRules) {
  struct Case {
    int32_t max, progress, width, percent, fill;
    const char* caption;
  } cases[] = {
      {100, 50, 200, 50, 98, "50%"},     // 197 * 50 div 100
      {1000, 496, 200, 50, 98, "49%"},   // 49.6 %: bar 50, caption 49
      {1000, 125, 200, 12, 23, "12%"},   // 12.5 rounds to even
      {1000, 135, 200, 14, 27, "13%"},   // 13.5 rounds to even
      {100, 0, 305, 0, 0, "0%"},         // no fill at all
      {100, 100, 305, 100, 302, "100%"}, // full: no background part
      {3, 1, 305, 33, 99, "33%"},
  };
  for (const Case& c : cases) {
    TGradGauge g;
    g.SetMax(c.max);
    g.SetProgress(c.progress);
    EXPECT_EQ(GaugePercent(g), c.percent) << c.max << "/" << c.progress;
    EXPECT_EQ(GaugeFillWidth(c.width, GaugePercent(g)), c.fill) << c.max << "/" << c.progress;
    EXPECT_EQ(g.Caption(), c.caption);
  }
}

TEST(GradGauge, GradientRowsRunFromFirstColourTowardsSecond) {
  const int32_t c1 = 0x000000, c2 = 0x0A14FF;  // red 255, green 20, blue 10
  EXPECT_EQ(GaugeGradientRow(c1, c2, 0, 10), c1);
  EXPECT_EQ(GaugeGradientRow(c1, c2, 5, 10), 0x050A7F);  // 127.5 -> 127 (fraction dropped)
  EXPECT_EQ(GaugeGradientRow(c1, c2, 9, 10), 0x0912E5);  // one step short of c2
  EXPECT_EQ(GaugeGradientRow(c2, c1, 9, 10), 0x01021A);  // falling channels drop towards zero
  EXPECT_EQ(GaugeGradientRow(0xD1AA94, 0xD1AA94, 7, 13), 0xD1AA94);
}
