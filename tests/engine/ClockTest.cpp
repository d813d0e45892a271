// The game clock: ticks since midnight at start-up, then running on
// a clock that never jumps; and the random numbers.
#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "EngineFixture.h"

namespace {

using namespace Engine;
using EngineTests::EngineTest;

using ClockTest = EngineTest;

TEST_F(ClockTest, FirstReadingIsTheTimeOfDay) {
  Backend.SetLocalTime(1, 2, 3, 4);
  // This comes to 372304, at 100 ticks a second. With a stamp of 0 GetTicks returns the count
  // since midnight itself.
  EXPECT_EQ(GetTicks(0), 1 * 360000 + 2 * 6000 + 3 * 100 + 4);
  Backend.Advance(250);
  EXPECT_EQ(GetTicks(0), 372304 + 250);
  TCounter Stamp = 0;
  SetTicks(Stamp);
  EXPECT_EQ(Stamp, 372554);
}

TEST_F(ClockTest, StampInTheFutureGivesNegativeTicks) {
  TCounter Stamp = 0;
  SetTicks(Stamp);
  Backend.Advance(40);
  EXPECT_EQ(GetTicks(Stamp), 40);
  // The difference is signed: 40 - 500 is -460, not a large wrapped number.
  EXPECT_EQ(GetTicks(Stamp + 500), -460);
}

struct TMinuteCase {
  int Hour, Minute, Second, Sec100;
};

void PrintTo(const TMinuteCase& C, std::ostream* Os) {
  *Os << C.Hour << ":" << C.Minute << ":" << C.Second << "." << C.Sec100;
}

class MinuteApartTest : public EngineTest, public ::testing::WithParamInterface<TMinuteCase> {};

TEST_P(MinuteApartTest, ReadingsOneMinuteApartDiffer6000) {
  const TMinuteCase C = GetParam();
  Backend.SetLocalTime(C.Hour, C.Minute, C.Second, C.Sec100);
  TCounter Stamp = 0;
  SetTicks(Stamp);
  Backend.Advance(6000);
  EXPECT_EQ(GetTicks(Stamp), 6000);
}

// The last case runs from 23:59:30.50 to 00:00:30.50. Bare times of day would differ there by 6000
// - 8640000, a day being 8640000 ticks.
INSTANTIATE_TEST_SUITE_P(AcrossBoundaries, MinuteApartTest,
                         ::testing::Values(TMinuteCase{0, 10, 30, 0},      // minute 10 -> 11
                                           TMinuteCase{9, 59, 59, 99},     // change of the hour
                                           TMinuteCase{23, 59, 30, 50}));  // midnight

struct TWallJump {
  const char* Name;
  int64_t Jump;  // hundredths
};

class WallClockJumpTest : public EngineTest, public ::testing::WithParamInterface<TWallJump> {};

// The jump falls between two advances of 100, so a clock that followed it would give 200 + Jump,
// which is -359800 for HourBack.
TEST_P(WallClockJumpTest, ElapsedTimeIgnoresWallClockChanges) {
  TCounter Stamp = 0;
  SetTicks(Stamp);
  Backend.Advance(100);
  Backend.JumpWallClock(GetParam().Jump);
  Backend.Advance(100);
  EXPECT_EQ(GetTicks(Stamp), 200);
}

INSTANTIATE_TEST_SUITE_P(Jumps, WallClockJumpTest,
                         ::testing::Values(TWallJump{"HourBack", -360000}, TWallJump{"HourOn", 360000},
                                           TWallJump{"SecondBack", -100}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(ClockTest, GameAcrossMidnightPlaysOn) {
  Backend.SetLocalTime(23, 59, 0, 0);
  StartGame();
  // One minute before midnight and one after: the targets keep moving.
  for (int T = 200; T < 12000; T += 200) {
    const TCounter Born = State().TargetBorn;
    NextTarget();
    ASSERT_EQ(State().TargetBorn - Born, 200) << "at " << T;
  }
  EXPECT_TRUE(State().bRan);
  NextTarget();  // 120 s after the start
  EXPECT_FALSE(State().bRan);
  EXPECT_TRUE(TextAt(403, 2, "Game over.", Graph::Red));
}

TEST_F(ClockTest, GameAcrossABackwardClockChangePlaysOn) {
  StartGame();
  NextTarget();
  const TCounter Born = State().TargetBorn;
  Backend.JumpWallClock(-360000);  // daylight saving ends
  NextTarget();
  EXPECT_EQ(State().TargetBorn - Born, 200);
  EXPECT_TRUE(State().bRan);
}

TEST_F(ClockTest, ResetUnitTakesANewReading) {
  Backend.SetLocalTime(10, 0, 0, 0);
  EXPECT_EQ(GetTicks(0), 3600000);
  Backend.SetLocalTime(11, 0, 0, 0);
  EXPECT_EQ(GetTicks(0), 3600000);  // read once, then the monotonic clock
  // After this the next GetTicks reads the time of day again: 11 * 360000 = 3960000.
  ResetUnit();
  EXPECT_EQ(GetTicks(0), 3960000);
}

// ---- Random numbers ---------------------------------------------------------

TEST_F(ClockTest, RandomCoversItsWholeRangeAndNoMore) {
  Randomize();
  for (const uint16_t N : {uint16_t{1}, uint16_t{2}, uint16_t{7}, uint16_t{374}, uint16_t{536}}) {
    std::set<uint16_t> Seen;
    // With even draws, 40 * N + 100 of them, 21540 for N = 536, leave a given value a chance below
    // e^-40 of not turning up, so the count of distinct values can be checked exactly. N = 1 has
    // to give 0 each time. 536 and 374 are the ranges RedrawTarget asks for.
    for (int I = 0; I < 40 * N + 100; ++I) {
      const uint16_t R = Random(N);
      ASSERT_LT(R, N);
      Seen.insert(R);
    }
    EXPECT_EQ(Seen.size(), N) << "Random(" << N << ")";
  }
}

TEST_F(ClockTest, RandomizeSeedsFromTheTimeOfDay) {
  // Randomize runs anew in each call, so the eight numbers depend on the time of day at that call.
  // Without it the second call would just go on with the first one's sequence.
  auto Draws = [] {
    Randomize();
    std::vector<uint16_t> D;
    for (int I = 0; I < 8; ++I) D.push_back(Random(536));
    return D;
  };
  Backend.SetLocalTime(8, 0, 0, 0);
  const auto First = Draws();
  EXPECT_EQ(Draws(), First);  // same time of day, same sequence
  Backend.Advance(1);
  // One hundredth of a second later has to give another seed. Eight equal draws out of 536 by
  // chance are next to impossible.
  EXPECT_NE(Draws(), First);
}

}  // namespace
