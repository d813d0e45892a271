// The course of a game: start, target replacement, levels, the late end.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "EngineFixture.h"

namespace {

using namespace Engine;
using EngineTests::EngineTest;

using CourseTest = EngineTest;

// One hit 25 pixels out: 1 point, so a game stays below the top list.
void HitForOnePoint() { EngineTest::Click(EngineTest::CentreX() + 25, EngineTest::CentreY()); }

bool TargetShownAt(int X, int Y) {
  // Points of the bull's-eye, the middle ring and the outer ring, off the cross hair.
  const uint8_t* Fb = Platform::Framebuffer();
  return Fb[(Y + 49) * 640 + X + 41] == Graph::Red && Fb[(Y + 59) * 640 + X + 41] == Graph::Brown &&
         Fb[(Y + 69) * 640 + X + 41] == Graph::Red && Fb[(Y + 70) * 640 + X + 41] == Graph::White;
}

// ---- NewGame -------------------------------------------------------------------

TEST_F(CourseTest, NewGameClearsTheFieldAndDrawsAFreshStatusBox) {
  StartGame();
  HitTarget();
  DisplayState();
  State().Hits = 13;
  Backend.Advance(500);
  NewGame();
  EXPECT_TRUE(State().bRan);
  EXPECT_EQ(State().TargetBorn, 0);
  EXPECT_EQ(State().Level, 1);
  EXPECT_EQ(State().Points, 0);
  EXPECT_EQ(State().OldPoints, 0);
  EXPECT_EQ(State().PrevTicks, 12000);
  EXPECT_EQ(State().GameStart, GetTicks(0));
  EXPECT_EQ(State().Hits, 13);   // never reset
  EXPECT_TRUE(State().HitFlag);  // carried over
  EXPECT_TRUE(AreaIs(7, 13, 623, 467, 0));
  EXPECT_TRUE(TextAt(403, 2, "02:00", Graph::LightGreen));
  EXPECT_TRUE(TextAt(445, 2, " Points:", Graph::LightGreen));
  EXPECT_TRUE(TextAt(511, 2, "0", Graph::LightGreen));
  EXPECT_TRUE(AreaIs(519, 1, 623, 11, Graph::DarkGray));
  EXPECT_TRUE(Platform::PointerShown());
}

TEST_F(CourseTest, PressesBeforeTheStartAreNotScored) {
  StartGame();
  State().HitFlag = false;
  PressAndRelease(CentreX(), CentreY());
  Platform::Post(Platform::Event::MakeButton(1, true));
  Platform::Post(Platform::Event::MakeButton(1, false));
  NewGame();
  CheckMouse();
  EXPECT_EQ(State().Points, 0);
  EXPECT_EQ(State().Hits, 0);
  int16_t Count = -1, X = 0, Y = 0;
  F_Mouse::MouseButtPressed(1, Count, Count, X, Y);
  EXPECT_EQ(Count, 0);
}

// ---- RedrawTarget --------------------------------------------------------------

// TicksToNextChange: when the next pass without input changes anything, and
// that the pass then does.
TEST_F(CourseTest, NextChangeIsTheTargetsEndOrTheClocksNextSecond) {
  StartGame();
  Backend.Advance(30);
  DisplayState();
  (void)GetTicks(0);  // the clock's last reading is now
  EXPECT_EQ(TicksToNextChange(), 70) << "the status clock's next second";
  Backend.Advance(70);
  DisplayState();
  (void)GetTicks(0);
  EXPECT_EQ(TicksToNextChange(), Lifetime(State().Level) - 100) << "the target's end";
}

// After a clock jump of more than 2^31 ticks (a machine suspended for
// months) the wrapped tick counts are far behind: nothing is due for a long
// time, and saying "now" would spin the loop.
TEST_F(CourseTest, NoChangeIsDueAfterAClockJumpPastTheWrap) {
  StartGame();
  Backend.Advance(int64_t{1} << 31);
  (void)GetTicks(0);
  RedrawTarget();
  DisplayState();
  const TCounter Born = State().TargetBorn;
  EXPECT_GT(TicksToNextChange(), 1'000'000);
  EXPECT_EQ(State().TargetBorn, Born);
}

// The ranges RedrawTarget asked Random for, in order.
std::vector<uint16_t> Asked;

struct PlacementCase {
  const char* Name;
  Engine::TRandomSource Source;
  int X, Y;  // where the target's top-left corner goes
};

void PrintTo(const PlacementCase& C, std::ostream* Os) { *Os << C.Name; }

class PlacementTest : public EngineTest, public ::testing::WithParamInterface<PlacementCase> {};

// Random(N) answers 0 .. N - 1; its smallest answers put the target's
// top-left corner on the field's interior corner (7, 13), its largest put
// the 81 x 81 image's right and bottom edges one pixel short of the
// interior's (623, 467).
TEST_P(PlacementTest, RandomsExtremesPutTheTargetAtTheFieldsEdges) {
  const PlacementCase& C = GetParam();
  StartGame();
  Asked.clear();
  SetRandomSource(C.Source);
  Backend.Advance(Lifetime(State().Level));
  RedrawTarget();
  EXPECT_EQ(Asked, (std::vector<uint16_t>{536, 374}));
  EXPECT_EQ(State().TargetX, C.X);
  EXPECT_EQ(State().TargetY, C.Y);
  EXPECT_TRUE(TargetShownAt(State().TargetX, State().TargetY));
  EXPECT_TRUE(AreaIs(6, 12, 624, 12, Graph::LightGreen));
  EXPECT_TRUE(AreaIs(6, 468, 624, 468, Graph::LightGreen));
  EXPECT_TRUE(AreaIs(6, 12, 6, 468, Graph::LightGreen));
  EXPECT_TRUE(AreaIs(624, 12, 624, 468, Graph::LightGreen));
}

INSTANTIATE_TEST_SUITE_P(Extremes, PlacementTest,
                         ::testing::Values(PlacementCase{"Smallest",
                                                         [](uint16_t N) {
                                                           Asked.push_back(N);
                                                           return uint16_t{0};
                                                         },
                                                         7, 13},
                                           PlacementCase{"Largest",
                                                         [](uint16_t N) {
                                                           Asked.push_back(N);
                                                           return static_cast<uint16_t>(N - 1);
                                                         },
                                                         542, 386}),
                         [](const ::testing::TestParamInfo<PlacementCase>& I) { return std::string(I.param.Name); });

TEST_F(CourseTest, FirstReplacementComesRightAfterNewGame) {
  Start();
  NewGame();
  RedrawTarget();
  EXPECT_EQ(State().TargetBorn, State().GameStart);
  EXPECT_TRUE(TargetShownAt(State().TargetX, State().TargetY));
  EXPECT_TRUE(Platform::PointerShown());
}

TEST_F(CourseTest, TargetsStayInsideTheField) {
  StartGame();
  int MinX = 1000, MaxX = 0, MinY = 1000, MaxY = 0;
  for (int I = 0; I < 300; ++I) {
    Backend.Advance(200);
    RedrawTarget();
    if (!State().bRan) {
      NewGame();
      RedrawTarget();
    }
    MinX = std::min<int>(MinX, State().TargetX);
    MaxX = std::max<int>(MaxX, State().TargetX);
    MinY = std::min<int>(MinY, State().TargetY);
    MaxY = std::max<int>(MaxY, State().TargetY);
  }
  EXPECT_GE(MinX, 7);
  EXPECT_LE(MaxX, 542);
  EXPECT_GE(MinY, 13);
  EXPECT_LE(MaxY, 386);
  // Spread over the field, not stuck in one place.
  EXPECT_LT(MinX, 100);
  EXPECT_GT(MaxX, 450);
  EXPECT_LT(MinY, 100);
  EXPECT_GT(MaxY, 300);
  // Only the last target is left, and the frame is whole.
  EXPECT_TRUE(TargetShownAt(State().TargetX, State().TargetY));
  EXPECT_TRUE(AreaIs(6, 12, 624, 12, Graph::LightGreen));
  EXPECT_TRUE(AreaIs(6, 12, 6, 468, Graph::LightGreen));
  EXPECT_TRUE(AreaIs(624, 12, 624, 468, Graph::LightGreen));
  EXPECT_TRUE(AreaIs(0, 468, 639, 468, Graph::LightGreen));
}

struct TLifetime {
  uint8_t Level;
  int32_t Ticks;
};

void PrintTo(const TLifetime& L, std::ostream* Os) { *Os << "level " << int(L.Level) << ": " << L.Ticks; }

class LifetimeTest : public EngineTest, public ::testing::WithParamInterface<TLifetime> {};

TEST_P(LifetimeTest, TargetMovesWhenItsLifetimeIsOver) {
  StartGame();
  State().Level = GetParam().Level;
  const int32_t Life = GetParam().Ticks;
  Backend.Advance(Life - 1);
  const TCounter Born = State().TargetBorn;
  RedrawTarget();
  EXPECT_EQ(State().TargetBorn, Born) << "moved a tick early";
  Backend.Advance(1);
  RedrawTarget();
  EXPECT_EQ(State().TargetBorn - Born, Life);
  EXPECT_EQ(State().Level, GetParam().Level);
}

INSTANTIATE_TEST_SUITE_P(Table, LifetimeTest,
                         ::testing::Values(TLifetime{1, 200}, TLifetime{2, 180}, TLifetime{3, 160}, TLifetime{4, 140},
                                           TLifetime{5, 120}, TLifetime{6, 100}, TLifetime{7, 80}, TLifetime{8, 60},
                                           TLifetime{9, 40}, TLifetime{10, 20}));

TEST_F(CourseTest, EveryTenthHitRaisesTheLevelUpToTen) {
  StartGame();
  for (int K = 1; K <= 105; ++K) {
    HitForOnePoint();
    ASSERT_EQ(State().Hits, K);
    NextTarget();
    ASSERT_EQ(State().Level, std::min(1 + K / 10, 10)) << "after hit " << K;
    ASSERT_FALSE(State().HitFlag);
  }
  EXPECT_TRUE(State().bRan);
  NewGame();
  EXPECT_EQ(State().Level, 1);
}

TEST_F(CourseTest, AMissedTargetRaisesNothing) {
  StartGame();
  for (int K = 1; K <= 10; ++K) {
    HitForOnePoint();
    NextTarget();
  }
  ASSERT_EQ(State().Level, 2);
  NextTarget();  // Hits is still 10, but this target was not hit
  EXPECT_EQ(State().Level, 2);
}

TEST_F(CourseTest, LevelRisesAreCountedAcrossGames) {
  StartGame();
  for (int K = 1; K <= 13; ++K) {
    HitForOnePoint();
    NextTarget();
  }
  ASSERT_EQ(State().Level, 2);
  while (State().bRan) NextTarget();
  ASSERT_EQ(State().Hits, 13);
  NewGame();
  RedrawTarget();
  for (int K = 1; K <= 6; ++K) {
    HitForOnePoint();
    NextTarget();
    ASSERT_EQ(State().Level, 1) << "after hit " << K << " of the second game";
  }
  HitForOnePoint();
  NextTarget();
  EXPECT_EQ(State().Hits, 20);
  EXPECT_EQ(State().Level, 2);
}

TEST_F(CourseTest, AHitWhileIdleCarriesIntoTheNextGame) {
  StartGame();
  for (int K = 1; K <= 9; ++K) {
    HitForOnePoint();
    NextTarget();
  }
  while (State().bRan) NextTarget();
  HitTarget();  // on the target left on the field
  ASSERT_EQ(State().Hits, 10);
  ASSERT_TRUE(State().HitFlag);
  NewGame();
  RedrawTarget();
  EXPECT_EQ(State().Level, 2);
}

// ---- The end of a game ---------------------------------------------------------

struct TLateEnd {
  uint8_t Level;
  int32_t LastPlaced;  // ticks after the start
  int32_t Life;
};

void PrintTo(const TLateEnd& C, std::ostream* Os) {
  *Os << "level " << int(C.Level) << ", last target at " << C.LastPlaced;
}

class LateEndTest : public EngineTest, public ::testing::WithParamInterface<TLateEnd> {};

TEST_P(LateEndTest, GameEndsAtTheFirstReplacementAfterTheTime) {
  const TLateEnd C = GetParam();
  StartGame();
  State().Level = C.Level;
  Backend.Advance(C.LastPlaced);
  RedrawTarget();
  ASSERT_EQ(GetTicks(State().TargetBorn), 0) << "no replacement at " << C.LastPlaced;
  ASSERT_TRUE(State().bRan);
  Backend.Advance(C.Life - 1);
  RedrawTarget();
  EXPECT_TRUE(State().bRan) << "ended before the target's lifetime ran out";
  Backend.Advance(1);
  RedrawTarget();
  EXPECT_FALSE(State().bRan);
  EXPECT_EQ(GetTicks(State().GameStart), C.LastPlaced + C.Life);
  EXPECT_TRUE(TextAt(403, 2, "Game over.", Graph::Red));
  EXPECT_TRUE(AreaIs(483, 1, 623, 11, Graph::DarkGray));
  EXPECT_EQ(Graph::GetColor(), Graph::LightGreen);
  // A last target is still put, and stays.
  EXPECT_EQ(GetTicks(State().TargetBorn), 0);
  EXPECT_TRUE(TargetShownAt(State().TargetX, State().TargetY));
  EXPECT_TRUE(Platform::PointerShown());
}

INSTANTIATE_TEST_SUITE_P(Table, LateEndTest,
                         ::testing::Values(TLateEnd{1, 11800, 200},    // on time
                                           TLateEnd{1, 11801, 200},    // one tick late
                                           TLateEnd{1, 11999, 200},    // a whole lifetime late
                                           TLateEnd{10, 11999, 20}));  // at level 10

TEST_F(CourseTest, GameOverWithATopScoreTakesTheNameAndPutsATargetAfter) {
  StartGame();
  State().Points = 150;
  Backend.Type("Zed\r");
  while (State().bRan) NextTarget();
  EXPECT_TRUE(Backend.ScriptDone());
  EXPECT_EQ(TopName(State().Toplist[3]), "Dave");
  EXPECT_EQ(TopName(State().Toplist[4]), "Zed");
  EXPECT_EQ(State().Toplist[4].Score, 150);
  const std::vector<uint8_t> File = TestSupport::ReadFile(Dir / "Toplist.tpl");
  ASSERT_EQ(File.size(), 80u);
  EXPECT_EQ(File[64], 3);
  EXPECT_EQ(std::string(File.begin() + 65, File.begin() + 68), "Zed");
  EXPECT_EQ(File[78] | File[79] << 8, 150);
  // Back on the main screen with a target on the field and the pointer shown.
  EXPECT_EQ(Platform::BackgroundColour(), Graph::DarkGray);
  EXPECT_TRUE(TargetShownAt(State().TargetX, State().TargetY));
  EXPECT_TRUE(Platform::PointerShown());
  EXPECT_TRUE(AreaIs(402, 1, 623, 11, 0));  // the main screen's empty status box
}

}  // namespace
