// What a replay may hold against what real play makes: a pointer reporting
// a thousand times a second through a whole game and a long name entry is
// recorded and verifies, and a file at the bounds costs its re-run no more
// delivery points than the bounds allow.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Harness.h"
#include "engine/Engine.h"
#include "machine/Ringshot.h"
#include "platform/Platform.h"
#include "replay/Recorder.h"
#include "replay/Replay.h"

namespace {

using Platform::Event;
using Scripted::ScriptedBackend;

constexpr int64_t NsPerMs = 1'000'000;

class BoundsTest : public Harness::GameTest {};

TEST_F(BoundsTest, AThousandReportsASecondThroughAGameAndItsNameEntryAreRecorded) {
  // F1, a report every millisecond from then on, a centre hit on every
  // other target (a score for the list), the name typed after a minute.
  constexpr int64_t GameEnd = 12200, NameDone = GameEnd + 6000;
  Backend.FunctionKey(1, 10);
  for (int64_t T = 60; T < 12000; T += 400)
    Backend.Do([this] { Backend.Click(Engine::State().TargetX + 40, Engine::State().TargetY + 40); }, T);
  for (int64_t Ms = 101; Ms < NameDone * 10; ++Ms)
    Backend.SendAtNs(Event::MakeMove(static_cast<int>(20 + Ms % 600), static_cast<int>(20 + Ms * 7 % 440)),
                     Ms * NsPerMs);
  Backend.Type("Ann", NameDone);
  Backend.Key(13, NameDone + 1);
  Backend.FunctionKey(10, NameDone + 50);
  std::vector<std::string> Written;
  {
    Replay::Recorder Recorder("replays");
    Recorder.OnWritten = [&](const std::string& Path) { Written.push_back(Path); };
    RingshotMain(&Recorder);
  }
  ASSERT_EQ(Written.size(), 1u) << "the game was not recorded";
  Replay::TGame Game;
  std::string Why;
  ASSERT_TRUE(Replay::Load(Written[0], Game, Why)) << Why;
  bool Entered = false;
  for (const Engine::TTop& T : Engine::State().Toplist) Entered = Entered || std::string(T.Name, T.NameLen) == "Ann";
  EXPECT_TRUE(Entered) << "the name entry did not come";
  Replay::TOutcome Out;
  ASSERT_TRUE(Replay::Run(Game, Out, Why)) << Why;

  EXPECT_EQ(Out.Result, Game.Recorded);
}

// A real game's start, then as many presses on a cell that does nothing as
// a file may hold, and pointer moves for the rest of the steps, over as
// many points as it may take, with the clock standing still so the game
// never ends: the file is taken, and its re-run delivers every step and
// stops within the points the bounds allow.
TEST(Bounds, AFileAtTheBoundsIsTakenAndItsReRunStaysWithinThem) {
  Replay::TGame G;
  std::string Why;
  ASSERT_TRUE(Replay::Load(RINGSHOT_SOURCE_DIR "/tests/replay/golden/desktop-short-game.replay", G, Why)) << Why;
  G.Steps.resize(1);  // the key that starts the game
  const uint64_t Start = G.Steps[0].Point;
  G.Steps.push_back({Start + 1, Event::MakeMove(96, 474)});
  const uint64_t Left = Replay::MaxSteps - G.Steps.size();
  const uint64_t Gap = (Replay::MaxPoints - Start - 1) / Left;
  uint64_t Inputs = 1;  // the start key
  for (uint64_t K = 0; K < Left; ++K) {
    const Event E = Inputs < Replay::MaxInputSteps ? Event::MakeButton(0, K % 2 == 0) : Event::MakeMove(96, 474);
    Inputs += Replay::IsInputStep(E) ? 1 : 0;
    G.Steps.push_back({Start + 1 + Gap * (K + 1), E});
  }
  ASSERT_EQ(Inputs, Replay::MaxInputSteps);
  G.Steps.back().Point = Replay::MaxPoints;
  ASSERT_EQ(G.Steps.size(), Replay::MaxSteps);
  const std::vector<uint8_t> Bytes = Replay::Encode(G);
  Replay::TGame Back;
  ASSERT_TRUE(Replay::Decode(Bytes.data(), Bytes.size(), Back, Why)) << Why;
  Replay::TOutcome Out;
  ASSERT_TRUE(Replay::Run(Back, Out, Why)) << Why;
  EXPECT_EQ(Out.StepsUsed, Replay::MaxSteps);
  EXPECT_LE(Out.PointsUsed, Replay::MaxPoints + Replay::PointsPastTheEnd + 1);
  // One step past either bound, and the file is refused before any re-run.
  G.Steps.push_back({Replay::MaxPoints, Event::MakeButton(0, false)});
  const std::vector<uint8_t> More = Replay::Encode(G);
  EXPECT_EQ(Replay::Decode(More.data(), More.size(), Back, Why), false);
  EXPECT_EQ(Why, "damaged: it holds too many steps");
  G.Steps.pop_back();
  // One press more, in place of a move, and it is refused as well.
  const Replay::TStep Moved = G.Steps.back();
  G.Steps.back().E = Event::MakeButton(0, false);
  const std::vector<uint8_t> Pressed = Replay::Encode(G);
  EXPECT_EQ(Replay::Decode(Pressed.data(), Pressed.size(), Back, Why), false);
  EXPECT_EQ(Why, "damaged: it holds more keys and presses than a game can take");
  G.Steps.back() = Moved;
  G.Steps.back().Point = Replay::MaxPoints + 1;
  const std::vector<uint8_t> Later = Replay::Encode(G);
  EXPECT_EQ(Replay::Decode(Later.data(), Later.size(), Back, Why), false);
  EXPECT_EQ(Why, "damaged: its steps run out of range");
}

}  // namespace
