// The verdict on games recorded as a board client records them, and the
// flags on games no human plays.
#include <gtest/gtest.h>

#include <string>

#include "BoardGames.h"
#include "server/Verdict.h"

namespace {

using BoardGames::Ending;

// A failed rerun is noted as a test failure but does not stop the caller, which goes on with
// whatever Out holds.
Replay::TOutcome Rerun(const Replay::TGame& G) {
  Replay::TOutcome Out;
  std::string Why;
  int64_t Ns = 0;
  EXPECT_TRUE(Board::Rerun(G, Out, Why, Ns)) << Why;
  return Out;
}

constexpr uint32_t Seed = 0x5eed1234;

TEST(VerdictTest, AWholeGameFromTheSeedStands) {
  const Replay::TGame G = BoardGames::Play(Seed, Ending::TimeUp);
  // The checks answer with the reason for a refusal, so an empty string means the game is
  // accepted.
  EXPECT_EQ(Board::CheckStart(G, Seed), "");
  const Replay::TOutcome Out = Rerun(G);
  EXPECT_EQ(Board::CheckOutcome(G.Recorded, Out), "");
  EXPECT_GT(G.Recorded.Score, 0);
  EXPECT_TRUE(Board::Flags(Out.Presses).empty());
}

TEST(VerdictTest, OnlyTheChallengesSeedFromItsStart) {
  Replay::TGame G = BoardGames::Play(Seed, Ending::TimeUp);
  EXPECT_NE(Board::CheckStart(G, Seed + 1).find("seed"), std::string::npos);
  G.Start.Draws = 1;
  EXPECT_NE(Board::CheckStart(G, Seed).find("seed"), std::string::npos);
  // Draws is put back before Ran is set, so that each refusal has a single cause and the reason
  // found belongs to it.
  G.Start.Draws = 0;
  G.Start.Ran = true;
  EXPECT_NE(Board::CheckStart(G, Seed).find("game running"), std::string::npos);
}

// Reason is the text expected after \"not a whole game: \", and Name becomes part of the test's
// name.
struct EndCase {
  const char* Name;
  Ending How;
  const char* Reason;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in its messages instead
// of the bytes of the struct.
void PrintTo(const EndCase& C, std::ostream* Os) { *Os << C.Name; }

class NotWholeTest : public ::testing::TestWithParam<EndCase> {};

TEST_P(NotWholeTest, IsRefused) {
  const Replay::TGame G = BoardGames::Play(Seed, GetParam().How);
  EXPECT_EQ(Board::CheckStart(G, Seed), "");
  const Replay::TOutcome Out = Rerun(G);
  // The rerun matches the recording exactly, so the refusal below comes from the ending alone and
  // not from a result that differs.
  EXPECT_EQ(Out.Result, G.Recorded);
  EXPECT_EQ(Board::CheckOutcome(G.Recorded, Out), std::string("not a whole game: ") + GetParam().Reason);
}

// The lambda turns Name into the last part of the test name, as in
// Ways/NotWholeTest.IsRefused/Quit, so names must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Ways, NotWholeTest,
    ::testing::Values(EndCase{"Restarted", Ending::Restarted, "it was left by a new start"},
                      EndCase{"Quit", Ending::Quit, "the program was left before its time ran out"},
                      EndCase{"Stopped", Ending::Stopped, "it was stopped before its time ran out"}),
    [](const ::testing::TestParamInfo<EndCase>& I) { return std::string(I.param.Name); });

TEST(VerdictTest, AnEditedResultDoesNotReproduce) {
  const Replay::TGame G = BoardGames::Play(Seed, Ending::TimeUp);
  const Replay::TOutcome Out = Rerun(G);
  for (int Field = 0; Field < 4; ++Field) {
    // A fresh copy each time, so exactly one field differs from the rerun.
    Replay::TGame F = G;
    if (Field == 0) F.Recorded.Score = static_cast<uint16_t>(F.Recorded.Score + 10);
    if (Field == 1) F.Recorded.Hits = static_cast<uint16_t>(F.Recorded.Hits - 1);
    if (Field == 2) F.Recorded.Level = static_cast<uint8_t>(F.Recorded.Level + 1);
    if (Field == 3) F.Recorded.PictureSum ^= 1;
    EXPECT_NE(Board::CheckOutcome(F.Recorded, Out).find("does not reproduce"), std::string::npos) << "field " << Field;
  }
}

TEST(VerdictTest, ABotsGameIsFlagged) {
  const Replay::TGame G = BoardGames::Play(Seed, Ending::Bot);
  const Replay::TOutcome Out = Rerun(G);
  // The bot's result stands, as it reproduces; flags are a separate answer and do not refuse the
  // game.
  EXPECT_EQ(Board::CheckOutcome(G.Recorded, Out), "");
  const std::vector<std::string> F = Board::Flags(Out.Presses);
  EXPECT_EQ(F, (std::vector<std::string>{"quick", "centre"}));
}

// Hand-made press lists: each rule at its threshold and just below.
Engine::TPress Hit(int32_t SinceBorn, int16_t X, int16_t Centre, uint16_t Distance) {
  Engine::TPress P;
  P.Scored = Distance == 0 ? 10 : 5;
  P.X = X;
  P.Y = 100;
  P.CentreX = Centre;
  P.CentreY = 100;
  P.Distance = Distance;
  P.SinceBorn = SinceBorn;
  P.InField = true;
  return P;
}

TEST(FlagsTest, EachRuleAtItsThreshold) {
  std::vector<Engine::TPress> P;
  // Four hits at 9 and one at 10 pass; setting the last to 9 makes five quick ones and raises the
  // flag. The places move by 50 and Distance is 3, which keeps the other two rules out.
  for (int I = 0; I < 5; ++I)
    P.push_back(Hit(I < 4 ? 9 : 10, static_cast<int16_t>(100 + 50 * I), static_cast<int16_t>(100 + 50 * I), 3));
  EXPECT_TRUE(Board::Flags(P).empty()) << "four quick hits";
  P[4].SinceBorn = 9;
  EXPECT_EQ(Board::Flags(P), std::vector<std::string>{"quick"});

  // The same pixel, the target elsewhere each time.
  std::vector<Engine::TPress> S = {Hit(50, 300, 290, 10), Hit(50, 300, 310, 10), Hit(50, 300, 295, 5),
                                   Hit(50, 300, 305, 5)};
  EXPECT_EQ(Board::Flags(S), std::vector<std::string>{"still"});
  // Four hits at X = 300 repeat the pixel before them three times; with the last at 301 only two
  // repeats are left.
  S[3].X = 301;
  EXPECT_TRUE(Board::Flags(S).empty()) << "two such hits";
  // A press on a target already hit, at the same pixel: not a hit.
  S = {Hit(50, 300, 300, 0), Hit(60, 300, 300, 0)};
  S[1].TargetWasHit = true;
  S[1].Scored = 0;
  EXPECT_TRUE(Board::Flags(S).empty());

  std::vector<Engine::TPress> C;
  // Ten hits with Distance 0 raise the flag. One of them a single pixel off clears it, and so does
  // having only nine. At 80 after the target's birth none is quick.
  for (int I = 0; I < 10; ++I)
    C.push_back(Hit(80, static_cast<int16_t>(100 + 20 * I), static_cast<int16_t>(100 + 20 * I), 0));
  EXPECT_EQ(Board::Flags(C), std::vector<std::string>{"centre"});
  C[9].Distance = 1;
  EXPECT_TRUE(Board::Flags(C).empty());
  C.pop_back();
  EXPECT_TRUE(Board::Flags(C).empty()) << "nine hits";
}

}  // namespace
