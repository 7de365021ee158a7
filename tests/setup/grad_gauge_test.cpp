// The gauge's setter rules: clamping, range changes and the caption.
#include <gtest/gtest.h>

#include "Ggauge.h"

// SetProgress returns true only when the stored value changes. That is why the default 0 and a
// repeated 40 both give false. Values outside Min..Max (0..100 by default) are clamped first, so
// 500 becomes 100.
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

// SetMax(0) is refused because it would not lie above Min. Lowering Max to 50 pulls progress 80
// down to 50. Once Min is 10 the caption is (50-10)/(50-10) = 100%. With Min -30 and progress -30
// the caption is 0%.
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

// 496 of 1000 is 49.6 percent, and the caption drops the fraction, so it shows 49%.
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
