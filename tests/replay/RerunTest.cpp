// Games recorded on the scripted backend and re-run: the figures a replay
// keeps for the ways a game can end, and those its re-run tells of each press.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "Harness.h"
#include "engine/Engine.h"
#include "machine/Ringshot.h"
#include "platform/Keys.h"
#include "platform/Platform.h"
#include "replay/Commands.h"
#include "replay/Recorder.h"
#include "replay/Replay.h"

namespace {

using Scripted::ScriptedBackend;

// A press on the target as it stands when the step runs, off its centre by (DX, DY).
void ClickTarget(ScriptedBackend& B, int64_t At, int DX = 0, int DY = 0) {
  B.Do([&B, DX, DY] { B.Click(Engine::State().TargetX + 40 + DX, Engine::State().TargetY + 40 + DY); }, At);
}

class RerunTest : public Harness::GameTest {
 protected:
  // Plays the script with the recorder on; the games it recorded, in order.
  std::vector<Replay::TGame> Record() {
    std::vector<Replay::TGame> Games;
    Replay::Recorder Recorder("replays");
    // Each game as its file holds it: a replay is told of once written,
    // which may be after the next game has ended.
    Recorder.OnWritten = [&](const std::string& Path) {
      Replay::TGame Game;
      std::string Why;
      EXPECT_TRUE(Replay::Load(Path, Game, Why)) << Path << ": " << Why;
      Games.push_back(Game);
    };
    RingshotMain(&Recorder);
    return Games;
  }

  static Replay::TOutcome Rerun(const Replay::TGame& Game) {
    Replay::TOutcome Out;
    std::string Why;
    EXPECT_TRUE(Replay::Run(Game, Out, Why)) << Why;
    return Out;
  }

  // The line --verify prints for the game.
  static std::string VerifyLine(const Replay::TGame& Game) {
    TestSupport::WriteFile("game.replay", Replay::Encode(Game));
    std::ostringstream Out, Err;
    const int Status = Replay::VerifyMain({"game.replay"}, Out, Err);
    return Out.str() + Err.str() + (Status == 0 ? "" : "(failed)");
  }
};

// Two centre hits, then the game is left by a new start: its replay keeps
// the score, hits and level it was left with, and its re-run agrees.
struct RestartCase {
  const char* Name;
  std::function<void(ScriptedBackend&, int64_t)> Restart;
};
void PrintTo(const RestartCase& C, std::ostream* Os) { *Os << C.Name; }

class RestartTest : public RerunTest, public ::testing::WithParamInterface<RestartCase> {};

TEST_P(RestartTest, AGameLeftByARestartKeepsItsScore) {
  Backend.FunctionKey(1, 10);
  ClickTarget(Backend, 60);
  ClickTarget(Backend, 320);  // the next target: the first lives 2 s
  GetParam().Restart(Backend, 400);
  Backend.FunctionKey(10, 500);
  const std::vector<Replay::TGame> Games = Record();
  ASSERT_EQ(Games.size(), 2u);
  const Replay::TGame& Left = Games[0];
  EXPECT_EQ(Left.Recorded.Score, 20);
  EXPECT_EQ(Left.Recorded.Hits, 2);
  EXPECT_EQ(Left.Recorded.Level, 1);
  EXPECT_EQ(Rerun(Left).Result, Left.Recorded);
  EXPECT_NE(VerifyLine(Left).find("score 20  hits 2  level 1  ok\n"), std::string::npos) << VerifyLine(Left);
  // The game the restart began, left by F10 at once.
  EXPECT_EQ(Games[1].Recorded.Score, 0);
  EXPECT_EQ(Games[1].Recorded.Hits, 0);
  EXPECT_EQ(Rerun(Games[1]).Result, Games[1].Recorded);

  // Files of the first format recorded such a game with the new game's
  // score 0; they verify by that rule still, and only by it.
  Replay::TGame Old = Left;
  Old.Version = 1;
  Old.Recorded.Score = 0;
  std::vector<uint8_t> Bytes = Replay::Encode(Old);
  Replay::TGame Decoded;
  std::string Why;
  ASSERT_TRUE(Replay::Decode(Bytes.data(), Bytes.size(), Decoded, Why)) << Why;
  EXPECT_EQ(Decoded.Version, 1);
  EXPECT_NE(VerifyLine(Old).find("score 0  hits 2  level 1  ok\n"), std::string::npos) << VerifyLine(Old);
  Old.Recorded.Score = 20;
  EXPECT_NE(VerifyLine(Old).find("differs: score 0 (recorded 20)"), std::string::npos) << VerifyLine(Old);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, RestartTest,
    ::testing::Values(RestartCase{"F1", [](ScriptedBackend& B, int64_t At) { B.FunctionKey(1, At); }},
                      RestartCase{"StartCell", [](ScriptedBackend& B, int64_t At) { B.Click(32, 474, At); }}),
    [](const ::testing::TestParamInfo<RestartCase>& I) { return std::string(I.param.Name); });

// Presses on a target already hit score nothing and say so: the re-run
// tells each press with what it scored and whether the target had been hit.
TEST_F(RerunTest, PressesAfterAHitAreToldAsSuch) {
  Backend.FunctionKey(1, 10);
  ClickTarget(Backend, 60);           // 10
  ClickTarget(Backend, 80);           // again, the bull's-eye: nothing
  ClickTarget(Backend, 100, 25, 0);   // again, in the outer ring: nothing
  ClickTarget(Backend, 320, 25, 0);   // the next target's outer ring: 1
  ClickTarget(Backend, 340, 12, 0);   // and its middle ring: nothing
  ClickTarget(Backend, 560, 50, 50);  // the third target, missed
  Backend.FunctionKey(10, 700);
  const std::vector<Replay::TGame> Games = Record();
  ASSERT_EQ(Games.size(), 1u);
  const Replay::TOutcome Out = Rerun(Games[0]);
  EXPECT_EQ(Out.Result, Games[0].Recorded);
  struct Told {
    uint16_t Scored;
    bool TargetWasHit;
    bool operator==(const Told&) const = default;
  };
  std::vector<Told> Got;
  for (const Engine::TPress& P : Out.Presses) Got.push_back({P.Scored, P.TargetWasHit});
  const std::vector<Told> Want = {{10, false}, {0, true}, {0, true}, {1, false}, {0, true}, {0, false}};
  ASSERT_EQ(Got.size(), Want.size());
  for (size_t I = 0; I < Want.size(); ++I) {
    EXPECT_EQ(Got[I].Scored, Want[I].Scored) << "press " << I;
    EXPECT_EQ(Got[I].TargetWasHit, Want[I].TargetWasHit) << "press " << I;
  }
  EXPECT_EQ(Games[0].Recorded.Score, 11);
  EXPECT_EQ(Games[0].Recorded.Hits, 2);
}

// A window closed during the name entry saves the name typed so far with
// the game's score, as Enter would; with nothing typed there is nothing to
// save. The replay keeps that score, and re-runs to it.
struct NameEntryCase {
  const char* Name;
  const char* Typed;
  bool Saved;
};
void PrintTo(const NameEntryCase& C, std::ostream* Os) { *Os << C.Name; }

class QuitAtNameEntryTest : public RerunTest, public ::testing::WithParamInterface<NameEntryCase> {};

TEST_P(QuitAtNameEntryTest, TheListAndTheReplayKeepTheScore) {
  const NameEntryCase& C = GetParam();
  const std::vector<uint8_t> Before = TestSupport::ReadFile("Toplist.tpl");
  Backend.FunctionKey(1, 10);
  for (int64_t T = 100; T < 12000; T += 120) ClickTarget(Backend, T, static_cast<int>(T / 120 % 5) - 2, 0);
  bool AtNameEntry = false;
  Backend.Do([&] { AtNameEntry = !Engine::State().bRan; }, 12500);
  Backend.Type(C.Typed, 12600);
  Backend.Quit(12700);
  const std::vector<Replay::TGame> Games = Record();
  ASSERT_TRUE(AtNameEntry);
  ASSERT_EQ(Games.size(), 1u);
  const Replay::TGame& G = Games[0];
  ASSERT_GT(G.Recorded.Score, TestSupport::DefaultRecords().front().Score) << "the script must top the list";
  EXPECT_EQ(Rerun(G).Result, G.Recorded);

  const std::vector<uint8_t> List = TestSupport::ReadFile("Toplist.tpl");
  ASSERT_EQ(List.size(), 80u);
  if (!C.Saved) {
    EXPECT_EQ(List, Before);
    return;
  }
  const Engine::TTop First = Engine::RecordFromBytes(List.data());
  EXPECT_EQ(Engine::TopName(First), C.Typed);
  EXPECT_EQ(First.Score, G.Recorded.Score);
  // The rest moved down by one.
  EXPECT_TRUE(std::equal(Before.begin(), Before.begin() + 64, List.begin() + 16));
}

INSTANTIATE_TEST_SUITE_P(Names, QuitAtNameEntryTest,
                         ::testing::Values(NameEntryCase{"PartOfAName", "Zo", true},
                                           NameEntryCase{"NothingTyped", "", false}),
                         [](const ::testing::TestParamInfo<NameEntryCase>& I) { return std::string(I.param.Name); });

}  // namespace
