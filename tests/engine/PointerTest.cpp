// Pointer input: scoring presses on the field, pressing cells of the bar.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "platform/Font8x8.h"

namespace {

using namespace Engine;
using EngineTests::EngineTest;

using PointerTest = EngineTest;

// ---- Distance ------------------------------------------------------------------

struct TDistance {
  // The ends are signed because the table's last row starts at X -300.
  int32_t X1, Y1, X2, Y2;
  uint16_t D;
};

// googletest finds this by the type's namespace and prints the row in failure messages; without it
// the parameter would be shown as raw bytes.
void PrintTo(const TDistance& C, std::ostream* Os) {
  *Os << "(" << C.X1 << ", " << C.Y1 << ")-(" << C.X2 << ", " << C.Y2 << ") = " << C.D;
}

// The distance is plain arithmetic, so this suite starts neither the program nor the graphics.
class DistanceTest : public ::testing::TestWithParam<TDistance> {};

TEST_P(DistanceTest, RoundsToTheNearestPixel) {
  const TDistance C = GetParam();
  // The rows pin rounding from both sides: (10, 10)-(17, 17) is 9.90 and must give 10, which
  // truncation would fail, while (0, 0)-(6, 7) is 9.22 and must give 9, which rounding up would
  // fail.
  EXPECT_EQ(GetDistance(C.X1, C.Y1, C.X2, C.Y2), C.D);
}

INSTANTIATE_TEST_SUITE_P(Table, DistanceTest,
                         ::testing::Values(TDistance{5, 5, 5, 5, 0}, TDistance{0, 0, 3, 4, 5}, TDistance{3, 4, 0, 0, 5},
                                           TDistance{10, 10, 17, 17, 10},   // 9.90
                                           TDistance{0, 0, 6, 7, 9},        // 9.22
                                           TDistance{0, 0, 14, 14, 20},     // 19.80
                                           TDistance{0, 0, 639, 479, 799},  // 798.6
                                           TDistance{-300, 0, 300, 0, 600}));

// ---- Scoring -------------------------------------------------------------------

struct TShot {
  // Both offsets are non-negative in the table; the test picks the signs.
  int DX, DY;  // from the target's centre
  uint16_t Points;
  bool Hit;
};

void PrintTo(const TShot& S, std::ostream* Os) { *Os << "offset (" << S.DX << ", " << S.DY << ") scores " << S.Points; }

// EngineTest is already a googletest fixture, so the parameter comes through WithParamInterface;
// TestWithParam would bring in a second Test base.
class ScoringTest : public EngineTest, public ::testing::WithParamInterface<TShot> {};

TEST_P(ScoringTest, PointsByDistance) {
  const TShot S = GetParam();
  StartGame();
  // Keep the shot inside the field whatever the target's place.
  const int SX = CentreX() > 320 ? -1 : 1, SY = CentreY() > 240 ? -1 : 1;
  // The widest shot, (250, 150), shows why the signs suffice: a centre at X 320 goes right to 570
  // and one at 321 goes left to 71, both within 6 to 624. In Y, 240 goes to 390 and 241 to 91,
  // both within 12 to 468.
  Click(CentreX() + SX * S.DX, CentreY() + SY * S.DY);
  EXPECT_EQ(State().Points, S.Points);
  EXPECT_EQ(State().Hits, S.Hit ? 1 : 0);
  EXPECT_EQ(State().HitFlag, S.Hit);
  // The click changes the score in the state; the digits in the status box follow when it is
  // refreshed.
  DisplayState();
  EXPECT_TRUE(TextAt(511, 2, std::to_string(S.Points), Graph::LightGreen));
}

// The rounded distance sets the points: 0 to 9 gives 10, 10 to 19 gives 5, 20 to 29 gives 1, and
// from 30 on it is a miss. Each limit is tried on both sides, along an axis or on a diagonal.
INSTANTIATE_TEST_SUITE_P(Boundaries, ScoringTest,
                         ::testing::Values(TShot{0, 0, 10, true}, TShot{9, 0, 10, true}, TShot{0, 9, 10, true},
                                           TShot{10, 0, 5, true}, TShot{7, 7, 5, true},  // 9.9 rounds to 10
                                           TShot{19, 0, 5, true}, TShot{20, 0, 1, true}, TShot{0, 29, 1, true},
                                           TShot{21, 21, 0, false},  // 29.7 rounds to 30
                                           TShot{30, 0, 0, false}, TShot{0, 30, 0, false}, TShot{250, 150, 0, false}));

// The third click, 15 pixels off, would be worth 5 on an open target, so a total still at 10 shows
// the target is closed to lower rings as well. Putting the next target opens scoring again.
TEST_F(PointerTest, ATargetScoresOnlyOnce) {
  StartGame();
  HitTarget();
  HitTarget();
  Click(CentreX() + 15, CentreY());
  EXPECT_EQ(State().Points, 10);
  EXPECT_EQ(State().Hits, 1);
  NextTarget();
  HitTarget();
  EXPECT_EQ(State().Points, 20);
  EXPECT_EQ(State().Hits, 2);
}

// 35 pixels is beyond the outer ring, so HitFlag stays clear and the later press at 15 still earns
// its 5.
TEST_F(PointerTest, AMissLeavesTheTargetOpen) {
  StartGame();
  Click(CentreX() + 35, CentreY());
  EXPECT_EQ(State().Points, 0);
  EXPECT_FALSE(State().HitFlag);
  Click(CentreX() + 15, CentreY());
  EXPECT_EQ(State().Points, 5);
  EXPECT_EQ(State().Hits, 1);
}

// Both orders are tried: miss then hit scores 10, hit then miss scores nothing. Adding up the
// presses or taking the first would fail one half.
TEST_F(PointerTest, SeveralPressesBetweenPollsCountAsTheLast) {
  StartGame();
  PressAndRelease(CentreX() + 35, CentreY());
  PressAndRelease(CentreX(), CentreY());
  CheckMouse();
  EXPECT_EQ(State().Points, 10);
  StartGame();
  // With the flag clear, a score of 0 can come only from the last press missing, not from a target
  // already counted as hit.
  State().HitFlag = false;
  PressAndRelease(CentreX(), CentreY());
  PressAndRelease(CentreX() + 35, CentreY());
  CheckMouse();
  EXPECT_EQ(State().Points, 0);
  // This is the hit from the first half: a second start clears Points but leaves Hits standing.
  EXPECT_EQ(State().Hits, 1);
}

TEST_F(PointerTest, PressesWhileThePointerWasHiddenAreScored) {
  StartGame();
  // The press is queued between hiding and showing, and polled after, so showing the pointer must
  // not discard waiting presses.
  F_Mouse::HideMouse();
  ASSERT_FALSE(Platform::PointerShown());
  PressAndRelease(CentreX(), CentreY());
  F_Mouse::ShowMouse();
  CheckMouse();
  EXPECT_EQ(State().Points, 10);
}

TEST_F(PointerTest, PressesWhileIdleScoreUnseenAgainstTheLastTarget) {
  StartGame();
  while (State().bRan) NextTarget();
  // Framebuffer() points at the live screen, so the comparison needs a copy made before the click.
  const std::vector<uint8_t> Before(Platform::Framebuffer(), Platform::Framebuffer() + 640 * 480);
  HitTarget();
  EXPECT_EQ(State().Points, 10);
  EXPECT_EQ(State().Hits, 1);
  EXPECT_TRUE(State().HitFlag);
  EXPECT_TRUE(std::equal(Before.begin(), Before.end(), Platform::Framebuffer()));
}

// ---- Field and bar -------------------------------------------------------------

// Where the pointer is at the poll decides the region; the press's own
// position gives the distance and the cell.
struct TRegion {
  int PollY;
  bool Scored;
  bool CellPressed;
};

void PrintTo(const TRegion& R, std::ostream* Os) { *Os << "polled at y " << R.PollY; }

class RegionTest : public EngineTest, public ::testing::WithParamInterface<TRegion> {};

TEST_P(RegionTest, PointerAtThePollDecides) {
  const TRegion R = GetParam();
  StartGame();
  // Put the target's centre over cell 4, which does nothing.
  State().TargetX = Engine::ButtonCellWidth * 4 + 20 - 40;
  // The centre is now at four cell widths plus 20, so the division gives 4. The assertion stops
  // the test if a change of width breaks that.
  const int Cell = CentreX() / Engine::ButtonCellWidth;
  ASSERT_EQ(Cell, 4);
  PressAndRelease(CentreX(), CentreY());
  // The second move comes after the release but before the poll: the press keeps the target's
  // centre as its position while the pointer already stands on row PollY.
  Platform::Post(Platform::Event::MakeMove(CentreX(), R.PollY));
  CheckMouse();
  EXPECT_EQ(State().Points, R.Scored ? 10 : 0);
  EXPECT_EQ(CellRestored(Cell), R.CellPressed);
  EXPECT_TRUE(State().bRan);
}

// Field and bar both include row 468, so it scores and presses a cell. Rows 467 and 469 are the
// nearest that do one without the other.
INSTANTIATE_TEST_SUITE_P(Rows, RegionTest,
                         ::testing::Values(TRegion{12, true, false}, TRegion{467, true, false},
                                           TRegion{468, true, true},  // in both rectangles
                                           TRegion{469, false, true}, TRegion{479, false, true}));

TEST_F(PointerTest, ThePressOnRow468AlsoScoresAMiss) {
  StartGame();
  Click(300, 468);
  EXPECT_EQ(State().Points, 0);  // targets never reach the bar
  EXPECT_FALSE(State().HitFlag);
  EXPECT_TRUE(CellRestored(4));
}

class CellTest : public EngineTest, public ::testing::WithParamInterface<int> {};

TEST_P(CellTest, PressedCellIsRestoredWithItsLabel) {
  const int Cell = GetParam();
  StartGame();
  Click(Engine::ButtonCellWidth * Cell + 30, 474);
  EXPECT_TRUE(CellRestored(Cell));
  EXPECT_TRUE(Platform::PointerShown());
  EXPECT_TRUE(State().bRan);
  EXPECT_FALSE(State().bExit);
  // Inside the cell: only DarkGray and the label's glyphs.
  const std::string Label(Buttons[Cell], 7);
  // Rows 469 to 478 lie between the frame lines at 468 and 479, which a restored cell must leave
  // alone.
  for (int Y = 469; Y <= 478; ++Y)
    for (int X = Engine::ButtonCellWidth * Cell + 1; X <= Engine::ButtonCellWidth * Cell + Engine::ButtonCellWidth - 1;
         ++X) {
      const int Col = X - (Engine::ButtonCellWidth * Cell + Engine::LabelInset), Row = Y - Engine::LabelRow;
      // A label is seven letters of 8 pixels, hence 56 columns, and the highest bit of a glyph row
      // is its leftmost pixel. Column 10 is in letter 1, at bit 5.
      const bool Ink = Col >= 0 && Col < 56 && Row >= 0 && Row < 8 &&
                       ((Font8x8::Glyphs[static_cast<uint8_t>(Label[Col / 8])][Row] >> (7 - Col % 8)) & 1);
      ASSERT_EQ(Pixel(X, Y), Ink ? Graph::LightGreen : Graph::DarkGray) << "(" << X << ", " << Y << ")";
    }
  // The frame and the separators are whole; the other cells untouched.
  EXPECT_TRUE(AreaIs(0, 468, 639, 468, Graph::LightGreen));
  EXPECT_TRUE(AreaIs(0, 479, 639, 479, Graph::LightGreen));
  EXPECT_TRUE(AreaIs(639, 468, 639, 479, Graph::LightGreen));
  EXPECT_TRUE(AreaIs(Engine::ButtonCellWidth * Cell, 469, Engine::ButtonCellWidth * Cell, 479, Graph::LightGreen));
  // An untouched cell still holds 0 where a restored one holds DarkGray, so one pixel per cell
  // tells them apart.
  for (int Other = 0; Other <= 9; ++Other) {
    if (Other != Cell) {
      EXPECT_FALSE(CellRestored(Other)) << "cell " << Other;
    }
  }
}

// Cells 0, 3 and 9 are left out because their commands change the game or the exit flag.
INSTANTIATE_TEST_SUITE_P(DoNothingCells, CellTest, ::testing::Values(1, 2, 4, 5, 6, 7, 8));

TEST_F(PointerTest, ExitCellSetsTheExitFlag) {
  StartGame();
  Click(600, 474);
  EXPECT_TRUE(State().bExit);
  EXPECT_TRUE(CellRestored(9));
  // The last cell has the frame's column 639 as its right edge instead of a separator, so
  // restoring it must not paint that far.
  EXPECT_TRUE(AreaIs(639, 468, 639, 479, Graph::LightGreen));
}

TEST_F(PointerTest, StartCellRestartsTheGame) {
  StartGame();
  HitTarget();
  Backend.Advance(300);
  Click(30, 474);
  EXPECT_TRUE(State().bRan);
  EXPECT_EQ(State().Points, 0);
  // The clock stood 300 ticks past the first start, so 0 means the start time was taken afresh at
  // the click.
  EXPECT_EQ(GetTicks(State().GameStart), 0);
}

TEST_F(PointerTest, HeldButtonHighlightsTheCellAndFreezesTheGame) {
  StartGame();
  Platform::Post(Platform::Event::MakeMove(Engine::ButtonCellWidth * 5 + 10, 474));
  Platform::Post(Platform::Event::MakeButton(0, true));
  const int64_t Pressed = Backend.Now();
  bool Highlighted = false;
  bool Shown = false;
  TCounter Born = 0;
  // The callback runs inside CheckMouse, which waits for the release. It writes to locals by
  // reference, and the flags start false so that a callback that never ran fails the test.
  Backend.Do(
      [&] {
        Highlighted = AreaIs(Engine::ButtonCellWidth * 5 + 1, 469,
                             Engine::ButtonCellWidth * 5 + Engine::ButtonCellWidth - 1, 478, Graph::LightGreen);
        Shown = Platform::PointerShown();
        Born = State().TargetBorn;
      },
      Pressed + 300);
  Backend.Move(300, 200, Pressed + 400);  // off the bar before letting go
  Backend.Release(0, Pressed + 500);
  const TCounter BornBefore = State().TargetBorn;
  CheckMouse();
  EXPECT_TRUE(Highlighted);
  EXPECT_TRUE(Shown);
  EXPECT_EQ(Born, BornBefore);  // no target moved while held
  // The poll returns at the moment of release, not when the pointer leaves the bar at 400.
  EXPECT_EQ(Backend.Now(), Pressed + 500);
  EXPECT_TRUE(CellRestored(5));
  // The clock ran on: the next pass replaces the overdue target.
  RedrawTarget();
  // The new target is born at the release, 500 ticks after the old one.
  EXPECT_EQ(State().TargetBorn - BornBefore, 500);
}

TEST_F(PointerTest, CommandRunsAfterTheReleaseWhereverThePointerIs) {
  StartGame();
  Platform::Post(Platform::Event::MakeMove(20, 474));
  Platform::Post(Platform::Event::MakeButton(0, true));
  const int64_t Pressed = Backend.Now();
  Backend.Move(600, 474, Pressed + 100);  // over the Exit cell when let go
  // The press on cell 0 picks the command and the release merely lets it run, so neither Exit's
  // flag nor its cell may change.
  Backend.Release(0, Pressed + 700);
  CheckMouse();
  EXPECT_FALSE(State().bExit);
  // Start ran after the release: the new game began then.
  EXPECT_EQ(GetTicks(State().GameStart), 0);
  EXPECT_TRUE(CellRestored(0));
  EXPECT_FALSE(CellRestored(9));
}

}  // namespace
