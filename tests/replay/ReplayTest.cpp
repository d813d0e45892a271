// Recording real games on the scripted backend and playing them back:
// every recorded game reproduces its score, hits, level and final picture,
// whatever ended it, and whichever wake rule the program followed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "FreshProgram.h"
#include "Harness.h"
#include "engine/Engine.h"
#include "f_mouse/F_Mouse.h"
#include "machine/Ringshot.h"
#include "platform/Platform.h"
#include "replay/Commands.h"
#include "replay/Recorder.h"
#include "replay/Replay.h"
#include "replay/ReplayInternal.h"

namespace {

namespace fs = std::filesystem;
using Scripted::ScriptedBackend;

// The centre of the target on screen when the step runs, plus an offset.
void ClickTarget(ScriptedBackend& B, int64_t At, int DX = 0, int DY = 0) {
  B.Do([&B, DX, DY] { B.Click(Engine::State().TargetX + 40 + DX, Engine::State().TargetY + 40 + DY); }, At);
}

void HitsEvery(ScriptedBackend& B, int64_t From, int64_t To, int64_t Every) {
  int K = 0;
  for (int64_t T = From; T < To; T += Every, ++K) ClickTarget(B, T, (K % 7) - 3, (K % 5) * 3 - 6);
}

struct Scenario {
  const char* Name;
  std::function<void(ScriptedBackend&)> Script;
  int Games;  // replays it must leave
};

const std::vector<Scenario>& Scenarios() {
  static const std::vector<Scenario> List = {
      {"WholeGameWithNameEntry",
       [](ScriptedBackend& B) {
         B.FunctionKey(1, 10);
         HitsEvery(B, 100, 12000, 150);
         B.Type("Ann", 12600);
         B.Key(13, 12610);
         B.FunctionKey(10, 12700);
       },
       1},
      {"RestartedThenLeft",
       [](ScriptedBackend& B) {
         B.FunctionKey(1, 10);
         HitsEvery(B, 50, 2500, 90);
         B.FunctionKey(1, 3000);
         HitsEvery(B, 3050, 4500, 70);
         B.FunctionKey(10, 5000);
       },
       2},
      {"StartCellThenTopList",
       [](ScriptedBackend& B) {
         B.Click(32, 474, 10);
         HitsEvery(B, 60, 1500, 110);
         B.FunctionKey(4, 2000);
         B.Key(' ', 2100);
         B.FunctionKey(1, 2200);
         B.FunctionKey(10, 2500);
       },
       2},
      {"MovesMissesAndAWindowClose",
       [](ScriptedBackend& B) {
         B.FunctionKey(1, 10);
         for (int64_t T = 20; T < 4000; T += 3)
           B.Move(static_cast<int>(40 + T % 560), static_cast<int>(30 + T * 7 % 420), T);
         for (int64_t T = 100; T < 4000; T += 130)
           B.Click(static_cast<int>(20 + T % 600), static_cast<int>(T % 480), T);
         HitsEvery(B, 55, 4000, 170);
         B.Quit(4100);
       },
       1},
      {"QuitDuringNameEntry",
       [](ScriptedBackend& B) {
         B.FunctionKey(1, 10);
         HitsEvery(B, 100, 12000, 120);
         B.Type("Zo", 12600);
         B.Quit(12700);
       },
       1},
  };
  return List;
}

class PlayTest : public Harness::GameTest {
 protected:
  // Plays the scenario in a fresh program; returns the replays it left.
  std::vector<fs::path> Play(const Scenario& S, bool EveryHundredth) {
    S.Script(Backend);
    Platform::SetWakeEveryHundredth(EveryHundredth);
    {
      Replay::Recorder Recorder("replays");
      RingshotMain(&Recorder);
    }
    Platform::SetWakeEveryHundredth(false);
    FinalPicture.assign(Platform::Framebuffer(), Platform::Framebuffer() + 640 * 480);
    std::vector<fs::path> Files;
    if (fs::exists("replays"))
      for (const auto& E : fs::directory_iterator("replays")) Files.push_back(E.path());
    std::sort(Files.begin(), Files.end());
    return Files;
  }
  std::vector<uint8_t> FinalPicture;
};

class ReplayTest : public PlayTest, public ::testing::WithParamInterface<std::tuple<Scenario, bool>> {};
class WakeRuleTest : public PlayTest, public ::testing::WithParamInterface<Scenario> {};

TEST_P(ReplayTest, EveryRecordedGameReproducesItsResultAndPicture) {
  const auto& [S, EveryHundredth] = GetParam();
  const std::vector<fs::path> Files = Play(S, EveryHundredth);
  ASSERT_EQ(Files.size(), size_t(S.Games));
  for (const fs::path& F : Files) {
    Replay::TGame Game;
    std::string Why;
    ASSERT_TRUE(Replay::Load(F.string(), Game, Why)) << F << ": " << Why;
    for (bool Switch : {false, true}) {
      Platform::SetWakeEveryHundredth(Switch);
      Replay::TOutcome Out;
      ASSERT_TRUE(Replay::Run(Game, Out, Why)) << Why;
      Platform::SetWakeEveryHundredth(false);
      EXPECT_EQ(Out.Result, Game.Recorded) << F << (Switch ? " played back waking every hundredth" : "");
      EXPECT_EQ(Out.StepsUsed, Game.Steps.size()) << F;
    }
  }
}

// The wake hint only lets the program sleep through passes that change
// nothing: the same script plays the same game either way.
TEST_P(WakeRuleTest, TheWakeRuleChangesNothingInTheGame) {
  const Scenario& S = GetParam();
  std::vector<Replay::TResult> Results[2];
  std::vector<uint8_t> Pictures[2];
  for (int Mode = 0; Mode < 2; ++Mode) {
    TestSupport::ResetProgram();
    TestSupport::WriteFile("Toplist.tpl", TestSupport::ToplistBytes(TestSupport::DefaultRecords()));
    std::error_code E;
    fs::remove_all("replays", E);
    Backend = Scripted::ScriptedBackend();
    for (const fs::path& F : Play(S, Mode == 1)) {
      Replay::TGame Game;
      std::string Why;
      ASSERT_TRUE(Replay::Load(F.string(), Game, Why)) << Why;
      Results[Mode].push_back(Game.Recorded);
    }
    Pictures[Mode] = FinalPicture;
  }
  EXPECT_EQ(Results[0], Results[1]);
  EXPECT_TRUE(Pictures[0] == Pictures[1]) << "the final pictures differ";
  int Scored = 0;
  for (const Replay::TResult& R : Results[0]) Scored += R.Score;
  EXPECT_GT(Scored, 0) << "the script scored nothing";
}

std::string Name(const ::testing::TestParamInfo<std::tuple<Scenario, bool>>& I) {
  return std::string(std::get<0>(I.param).Name) + (std::get<1>(I.param) ? "_WakingEveryHundredth" : "_WakingOnHint");
}

INSTANTIATE_TEST_SUITE_P(Games, ReplayTest, ::testing::Combine(::testing::ValuesIn(Scenarios()), ::testing::Bool()),
                         Name);
INSTANTIATE_TEST_SUITE_P(Games, WakeRuleTest, ::testing::ValuesIn(Scenarios()),
                         [](const ::testing::TestParamInfo<Scenario>& I) { return std::string(I.param.Name); });

// The recorder tells of each replay once it stands under its final name,
// and never of one it could not write.
struct WrittenCase {
  const char* Name;
  bool FolderIsAFile;
  size_t Told;
};

class WrittenTest : public Harness::GameTest, public ::testing::WithParamInterface<WrittenCase> {};

TEST_P(WrittenTest, EachReplayWrittenIsToldOnceWithItsPath) {
  const WrittenCase& C = GetParam();
  if (C.FolderIsAFile) TestSupport::WriteFile("replays", {1, 2, 3});
  Backend.FunctionKey(1, 10);
  HitsEvery(Backend, 50, 1500, 90);
  Backend.FunctionKey(1, 2000);
  HitsEvery(Backend, 2050, 3000, 70);
  Backend.FunctionKey(10, 3500);
  std::vector<std::string> Told;
  std::vector<Replay::TResult> Ended, ThereWhenTold;
  std::string Last;
  {
    Replay::Recorder Recorder("replays");
    Recorder.OnWritten = [&](const std::string& Path) {
      Told.push_back(Path);
      Replay::TGame Game;
      std::string Why;
      EXPECT_TRUE(Replay::Load(Path, Game, Why)) << Path << ": " << Why;
      ThereWhenTold.push_back(Game.Recorded);
    };
    // Each game's result as it ends: a replay may be told of a pass or more later.
    struct Watcher : PassWatcher {
      Replay::Recorder& R;
      std::vector<Replay::TResult>& Ended;
      Watcher(Replay::Recorder& Of, std::vector<Replay::TResult>& Into) : R(Of), Ended(Into) {}
      void BeforePass() override { R.BeforePass(); }
      void AfterPass() override {
        const int Before = R.GamesRecorded();
        R.AfterPass();
        if (R.GamesRecorded() != Before) Ended.push_back(R.LastGame().Recorded);
      }
    } Watch(Recorder, Ended);
    RingshotMain(&Watch);
    Last = Recorder.LastPath();
    EXPECT_EQ(Recorder.GamesRecorded(), 2);
  }
  ASSERT_EQ(Told.size(), C.Told);
  if (C.Told != 0) {
    EXPECT_EQ(ThereWhenTold, Ended);
  }
  if (!Told.empty()) {
    EXPECT_EQ(Told.back(), Last);
    EXPECT_NE(Told.front(), Told.back());
    for (const std::string& P : Told) EXPECT_EQ(fs::path(P).parent_path(), fs::path("replays")) << P;
  }
  if (!C.FolderIsAFile) {
    // Nothing left under a temporary name.
    size_t Files = 0;
    for (const auto& E : fs::directory_iterator("replays")) {
      EXPECT_EQ(E.path().extension(), ".replay") << E.path();
      ++Files;
    }
    EXPECT_EQ(Files, C.Told);
  }
}

INSTANTIATE_TEST_SUITE_P(Folders, WrittenTest,
                         ::testing::Values(WrittenCase{"Writable", false, 2}, WrittenCase{"AFileInTheWay", true, 0}),
                         [](const ::testing::TestParamInfo<WrittenCase>& I) { return std::string(I.param.Name); });

// A replay is only as good as its check: a step moved elsewhere shows.
class TamperTest : public Harness::GameTest {};

TEST_F(TamperTest, AReplayWithAClickMovedDoesNotVerify) {
  Backend.FunctionKey(1, 10);
  HitsEvery(Backend, 100, 3000, 150);
  Backend.FunctionKey(10, 3100);
  Replay::TGame Game;
  {
    Replay::Recorder Recorder("replays");
    RingshotMain(&Recorder);
    Game = Recorder.LastGame();
  }
  ASSERT_GT(Game.Recorded.Score, 0);
  std::string Why;
  Replay::TOutcome Out;
  ASSERT_TRUE(Replay::Run(Game, Out, Why));
  ASSERT_EQ(Out.Result, Game.Recorded);
  auto Press = std::find_if(Game.Steps.begin(), Game.Steps.end(),
                            [](const Replay::TStep& S) { return S.E.What == Platform::Event::Kind::ButtonDown; });
  auto Move = std::find_if(std::make_reverse_iterator(Press), Game.Steps.rend(),
                           [](const Replay::TStep& S) { return S.E.What == Platform::Event::Kind::Move; });
  ASSERT_NE(Move, Game.Steps.rend());
  Move->E.X += 25;  // from the bull's-eye to the outer ring at most
  ASSERT_TRUE(Replay::Run(Game, Out, Why));
  EXPECT_NE(Out.Result, Game.Recorded);
}

}  // namespace

namespace {

// Watching: a replay that went another way fails even when the player ends
// it at its last picture, as the program asks; one that reproduced passes.
TEST_F(TamperTest, WatchingSaysWhetherTheReplayReproduced) {
  Replay::TGame Game;
  std::string Why;
  ASSERT_TRUE(Replay::Load(RINGSHOT_SOURCE_DIR "/tests/replay/golden/desktop-short-game.replay", Game, Why)) << Why;
  for (const bool Tampered : {false, true}) {
    Replay::TGame G = Game;
    if (Tampered) {
      // Recorded with another score, and a step the game, ended, never takes.
      G.Recorded.Score = static_cast<uint16_t>(G.Recorded.Score + 89);
      G.Steps.push_back({G.Steps.back().Point + 5000, Platform::Event::MakeKey('x')});
    }
    TestSupport::WriteFile("watched.replay", Replay::Encode(G));
    Scripted::ScriptedBackend Display;
    Display.Key(27, 100000);  // long after the end
    std::ostringstream Err;
    EXPECT_EQ(Replay::WatchMain("watched.replay", Display, Err), Tampered ? 1 : 0) << Err.str();
    EXPECT_EQ(Err.str().find("differs") != std::string::npos, Tampered) << Err.str();
    Platform::SetBackend(&Backend);
  }
}

// A replay that cannot be written costs the player one line on stderr, not
// the game or the list.
TEST_F(TamperTest, AReplayThatCannotBeWrittenIsReportedAndTheGameGoesOn) {
  TestSupport::WriteFile("replays", {'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'l', 'd', 'e', 'r'});
  Backend.FunctionKey(1, 10);
  HitsEvery(Backend, 100, 12000, 150);
  Backend.Type("Ann", 12600);
  Backend.Key(13, 12610);
  Backend.FunctionKey(1, 12700);  // and a second game, recorded no better
  Backend.FunctionKey(10, 12800);
  ::testing::internal::CaptureStderr();
  {
    Replay::Recorder Recorder("replays");
    RingshotMain(&Recorder);
    EXPECT_EQ(Recorder.GamesRecorded(), 2);
    EXPECT_EQ(Recorder.LastPath(), "");
  }
  const std::string Said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(Said,
            "Cannot save the replay in replays: Not a directory\n"
            "Cannot save the replay in replays: Not a directory\n");
  const std::vector<uint8_t> List = TestSupport::ReadFile("Toplist.tpl");
  ASSERT_EQ(List.size(), 80u);
  EXPECT_EQ(std::string(List.begin() + 1, List.begin() + 4), "Ann") << "the entry was saved at rank 1";
  EXPECT_EQ(TestSupport::ReadFile("replays").size(), 12u) << "the file in the way is left alone";
}

// A top list that cannot be saved at the name entry ends the program at
// once with its runtime error; the game whose score it was keeps its replay.
TEST_F(TamperTest, AGameWhoseListSaveFailsIsKept) {
  // Forked, so that the program's exit writes into this test's folder.
  GTEST_FLAG_SET(death_test_style, "fast");
  Platform::MemoryFileStore Memory;
  Memory.Put(Engine::TopFileName, TestSupport::ReadFile("Toplist.tpl"));
  Memory.SetSizeLimit(60);  // the save stops after 60 of its 80 bytes
  Platform::SetFileStore(&Memory);
  Backend.FunctionKey(1, 10);
  HitsEvery(Backend, 100, 12000, 150);
  Backend.Type("Ann", 12600);
  Backend.Key(13, 12610);
  Backend.FunctionKey(10, 12700);
  EXPECT_EXIT(
      {
        Replay::Recorder Recorder("replays");
        RingshotMain(&Recorder);
      },
      ::testing::ExitedWithCode(101), "^Runtime error 101 at write of Toplist\\.tpl\\.");
  Platform::SetFileStore(nullptr);
  std::vector<fs::path> Files;
  if (fs::exists("replays"))
    for (const auto& E : fs::directory_iterator("replays")) Files.push_back(E.path());
  ASSERT_EQ(Files.size(), 1u) << "one replay, of the game whose score was being saved";
  Replay::TGame Game;
  std::string Why;
  ASSERT_TRUE(Replay::Load(Files[0].string(), Game, Why)) << Why;
  EXPECT_GT(Game.Recorded.Score, 0);
  EXPECT_GT(Game.Recorded.Hits, 0);
  std::ostringstream Out, Err;
  EXPECT_EQ(Replay::VerifyMain({Files[0].string()}, Out, Err), 0) << Out.str() << Err.str();
  EXPECT_NE(Out.str().find(" ok\n"), std::string::npos) << Out.str();
}

// The final picture's sum takes runs of colour 0 at once; it must still be
// the byte-by-byte FNV-1a the replay files hold, whatever the runs.
class PictureSumTest : public Harness::GameTest {};

TEST_F(PictureSumTest, RunsOfColourZeroSumAsByteByByte) {
  ASSERT_TRUE(TestSupport::OpenGraphics());
  auto ByteByByte = [] {
    uint64_t H = 0xcbf29ce484222325ull;
    const uint8_t* Fb = Platform::Framebuffer();
    for (int I = 0; I < Platform::ScreenWidth * Platform::ScreenHeight; ++I) H = (H ^ Fb[I]) * 0x100000001b3ull;
    return (H ^ Platform::BackgroundColour()) * 0x100000001b3ull;
  };
  std::mt19937 Rng(7);
  // Empty; then ever more colour, from lone pixels to runs of zeros a
  // few bytes long; the first and last pixels set or not.
  for (const int Colourful : {0, 1, 40, 3000, 60000, 250000}) {
    Graph::ClearDevice();
    for (int K = 0; K < Colourful; ++K)
      Graph::PutPixel(static_cast<int16_t>(Rng() % 640), static_cast<int16_t>(Rng() % 480),
                      static_cast<uint16_t>(1 + Rng() % 15));
    if (Colourful % 2 == 1) {
      Graph::PutPixel(0, 0, 4);
      Graph::PutPixel(639, 479, 9);
    }
    EXPECT_EQ(Replay::PictureSum(), ByteByByte()) << Colourful << " pixels set";
  }
  Graph::SetBkColor(3);
  EXPECT_EQ(Replay::PictureSum(), ByteByByte()) << "with another background";
}

}  // namespace
