// Raised errors in programs built with exceptions: they are thrown, and the
// failure guards clean up while they unwind.
#include "tarn_error.h"

#include <gtest/gtest.h>

#include <string>

namespace {
class ETestError : public ETarnError {
 public:
  using ETarnError::ETarnError;
};
}  // namespace

TEST(Raise, ThrowsTheErrorItIsGiven) {
  try {
    Raise(ETestError("disk full"));
    FAIL() << "Raise returned";
  } catch (const ETestError& e) {
    EXPECT_STREQ(e.what(), "disk full");
  }
}

TEST(Raise, GuardsCleanUpOnlyWhenTheWorkFails) {
  std::string trail;
  {
    TOnFailure guard([&] { trail += "cleaned;"; });
    trail += "worked;";
  }
  EXPECT_EQ(trail, "worked;");

  trail.clear();
  EXPECT_THROW(
      {
        TOnFailure outer([&] { trail += "outer;"; });
        TOnFailure inner([&] { trail += "inner;"; });
        Raise(ETestError("broken"));
      },
      ETestError);
  EXPECT_EQ(trail, "inner;outer;");
}

TEST(Raise, AGuardThatFailsInTurnLeavesTheFirstErrorGoingOn) {
  std::string trail;
  try {
    TOnFailure outer([&] { trail += "outer;"; });
    TOnFailure inner([&] {
      trail += "inner;";
      Raise(ETestError("second"));
    });
    Raise(ETestError("first"));
  } catch (const ETestError& e) {
    EXPECT_STREQ(e.what(), "first");
  }
  EXPECT_EQ(trail, "inner;outer;");
}

TEST(Raise, AGuardMadeWhileAnErrorUnwindsRunsOnlyForItsOwnFailure) {
  // A clean-up that itself guards its work: the outer error being in flight
  // must not make the inner guard think its work failed.
  std::string trail;
  EXPECT_THROW(
      {
        TOnFailure outer([&] {
          TOnFailure nested([&] { trail += "nested;"; });
          trail += "outer;";
        });
        Raise(ETestError("first"));
      },
      ETestError);
  EXPECT_EQ(trail, "outer;");
}

TEST(Raise, RanToEndTellsWhetherTheWorkRaised) {
  EXPECT_TRUE(RanToEnd([] {}));
  EXPECT_FALSE(RanToEnd([] { Raise(ETestError("broken")); }));
}
