// The status box: remaining time and score, redrawn when they change.
#include <gtest/gtest.h>

#include <string>

#include "EngineFixture.h"

namespace {

using namespace Engine;
using EngineTests::EngineTest;

using StatusBoxTest = EngineTest;

TEST_F(StatusBoxTest, FirstCallShowsTwoMinutesAndNoPoints) {
  Start();
  NewGame();
  EXPECT_TRUE(TextAt(403, 2, "02:00", Graph::LightGreen));
  EXPECT_TRUE(TextAt(445, 2, " Points:", Graph::LightGreen));
  EXPECT_TRUE(TextAt(511, 2, "0", Graph::LightGreen));
  EXPECT_EQ(State().PrevTicks, 12000);
  EXPECT_EQ(State().OldPoints, 0);
}

// The time shown after each step of one game, the status box refreshed at
// each: a new text only once the time has fallen a second since the last.
struct TTimeStep {
  int32_t Elapsed;
  const char* Shown;
};

TEST_F(StatusBoxTest, TimeIsRedrawnEverySecondDownToMinusOne) {
  Start();
  NewGame();
  const TTimeStep Steps[] = {
      {99, "02:00"},    {100, "01:59"},   {150, "01:59"},   {200, "01:58"},   {6000, "01:00"},  {6099, "01:00"},
      {6100, "00:59"},  {11999, "00:00"}, {12000, "00:00"}, {12098, "00:00"}, {12099, "00:00"},  // -99: redrawn, still
                                                                                                 // "00"
      {12100, "00:00"}, {12198, "00:00"}, {12199, "00:-1"},  // -199: the seconds read -1
  };
  int32_t At = 0;
  for (const TTimeStep& S : Steps) {
    Backend.Advance(S.Elapsed - At);
    At = S.Elapsed;
    DisplayState();
    ASSERT_TRUE(TextAt(403, 2, S.Shown, Graph::LightGreen)) << "after " << S.Elapsed << " ticks";
  }
  // Nothing but the text in the time field.
  EXPECT_TRUE(AreaIs(443, 1, 444, 11, Graph::DarkGray));
  EXPECT_TRUE(TextAt(445, 2, " Points:", Graph::LightGreen));
}

struct TRedraw {
  int32_t Elapsed;
  int32_t PrevTicks;  // after the call
};

TEST_F(StatusBoxTest, PrevTicksRemembersTheTimeLastDrawn) {
  Start();
  NewGame();
  const TRedraw Steps[] = {{99, 12000}, {100, 11900}, {199, 11900}, {250, 11750}, {12099, -99}, {12199, -199}};
  int32_t At = 0;
  for (const TRedraw& S : Steps) {
    Backend.Advance(S.Elapsed - At);
    At = S.Elapsed;
    DisplayState();
    EXPECT_EQ(State().PrevTicks, S.PrevTicks) << "after " << S.Elapsed << " ticks";
  }
}

TEST_F(StatusBoxTest, NewScoreWipesTheOldDigits) {
  StartGame();
  State().Points = 7;
  DisplayState();
  EXPECT_TRUE(TextAt(511, 2, "7", Graph::LightGreen));
  State().Points = 10;
  DisplayState();
  EXPECT_TRUE(TextAt(511, 2, "10", Graph::LightGreen));
  EXPECT_TRUE(AreaIs(527, 1, 623, 11, Graph::DarkGray));
  EXPECT_EQ(State().OldPoints, 10);
  State().Points = 7;
  DisplayState();
  EXPECT_TRUE(TextAt(511, 2, "7", Graph::LightGreen));
  EXPECT_TRUE(AreaIs(519, 1, 623, 11, Graph::DarkGray));
  // The label before it stays whole.
  EXPECT_TRUE(TextAt(445, 2, " Points:", Graph::LightGreen));
}

TEST_F(StatusBoxTest, ScoreIsDrawnOnlyWhenItChanged) {
  StartGame();
  State().Points = 25;
  DisplayState();
  // Scribble over the score: an unchanged score leaves it alone.
  Graph::SetFillStyle(Graph::SolidFill, Graph::Blue);
  Graph::Bar(511, 1, 623, 11);
  Graph::SetColor(Graph::LightGreen);
  DisplayState();
  EXPECT_TRUE(AreaIs(511, 1, 623, 11, Graph::Blue));
  State().Points = 26;
  DisplayState();
  EXPECT_TRUE(TextAt(511, 2, "26", Graph::LightGreen));
}

TEST_F(StatusBoxTest, LargestScoreFitsTheBox) {
  StartGame();
  State().Points = 65535;
  DisplayState();
  EXPECT_TRUE(TextAt(511, 2, "65535", Graph::LightGreen));
  EXPECT_TRUE(AreaIs(624, 0, 624, 12, Graph::LightGreen));  // the frame stays
}

}  // namespace
