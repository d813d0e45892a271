// --verify and --replay as the player meets them: the verdict on a file
// whose recorded result is not what its game gives, and a watched replay
// stopped by the player.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "Harness.h"
#include "platform/Keys.h"
#include "platform/Platform.h"
#include "replay/Commands.h"
#include "replay/Player.h"
#include "replay/Replay.h"

namespace {

const std::string Golden = RINGSHOT_SOURCE_DIR "/tests/replay/golden/";

Replay::TGame LoadGolden(const std::string& Name) {
  Replay::TGame Game;
  std::string Why;
  EXPECT_TRUE(Replay::Load(Golden + Name, Game, Why)) << Name << ": " << Why;
  return Game;
}

// A copy of a real recording with its result edited; written whole, with
// its checksum, so that it decodes and only its re-run can tell.
struct DiffersCase {
  const char* Name;
  std::function<void(Replay::TResult&)> Edit;
  const char* Said;  // what the line must name, as the game gives it and as recorded
};
void PrintTo(const DiffersCase& C, std::ostream* Os) { *Os << C.Name; }

class VerifyTest : public Harness::GameTest, public ::testing::WithParamInterface<DiffersCase> {
 protected:
  // Each line of Out by the file it names.
  static std::vector<std::string> Lines(const std::string& Out) {
    std::vector<std::string> L;
    std::istringstream In(Out);
    for (std::string Line; std::getline(In, Line);) L.push_back(Line);
    return L;
  }
};

TEST_P(VerifyTest, AFileWhoseResultWasEditedDiffersAndFailsAmongGoodOnes) {
  const DiffersCase& C = GetParam();
  const Replay::TGame Game = LoadGolden("desktop-short-game.replay");
  ASSERT_GT(Game.Recorded.Score, 0);
  Replay::TGame Edited = Game;
  C.Edit(Edited.Recorded);
  TestSupport::WriteFile("good.replay", Replay::Encode(Game));
  TestSupport::WriteFile("edited.replay", Replay::Encode(Edited));
  Replay::TGame Decoded;
  std::string Why;
  ASSERT_TRUE(Replay::Load("edited.replay", Decoded, Why)) << Why;
  ASSERT_EQ(Decoded.Recorded, Edited.Recorded);

  std::ostringstream Out, Err;
  EXPECT_EQ(Replay::VerifyMain({"good.replay", "edited.replay", "good.replay"}, Out, Err), 1) << Out.str();
  EXPECT_EQ(Err.str(), "");
  const std::vector<std::string> L = Lines(Out.str());
  ASSERT_EQ(L.size(), 3u) << Out.str();
  for (const size_t Ok : {size_t{0}, size_t{2}}) {
    EXPECT_EQ(L[Ok].rfind("good.replay: ", 0), 0u) << L[Ok];
    EXPECT_TRUE(L[Ok].ends_with("  ok")) << L[Ok];
  }
  EXPECT_EQ(L[1].rfind("edited.replay: ", 0), 0u) << L[1];
  EXPECT_TRUE(L[1].ends_with(std::string("  differs: ") + C.Said)) << L[1];

  // Alone, the edited file fails too; the good one alone passes.
  std::ostringstream Quiet;
  EXPECT_EQ(Replay::VerifyMain({"edited.replay"}, Quiet, Err), 1);
  EXPECT_EQ(Replay::VerifyMain({"good.replay"}, Quiet, Err), 0) << Quiet.str();
}

// The short golden game scores 10 with 1 hit at level 1: each line names the
// figure its re-run gives against the edited one.
INSTANTIATE_TEST_SUITE_P(
    Results, VerifyTest,
    ::testing::Values(DiffersCase{"Score", [](Replay::TResult& R) { R.Score = static_cast<uint16_t>(R.Score + 7); },
                                  "score 10 (recorded 17)"},
                      DiffersCase{"Hits", [](Replay::TResult& R) { R.Hits = static_cast<uint16_t>(R.Hits + 1); },
                                  "hits 1 (recorded 2)"},
                      DiffersCase{"Level", [](Replay::TResult& R) { R.Level = static_cast<uint8_t>(R.Level + 1); },
                                  "level 1 (recorded 2)"},
                      DiffersCase{"Picture", [](Replay::TResult& R) { R.PictureSum ^= 1; }, "final picture"}),
    [](const ::testing::TestParamInfo<DiffersCase>& I) { return std::string(I.param.Name); });

// Watching a whole game, the player stops it a few seconds in: the game
// ends there, however much of the file is left.
struct StopCase {
  const char* Name;
  Platform::Event Stop;
};
void PrintTo(const StopCase& C, std::ostream* Os) { *Os << C.Name; }

class WatchStopTest : public Harness::GameTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(WatchStopTest, TheGameEndsWhereThePlayerStopsIt) {
  const Replay::TGame Game = LoadGolden("desktop-full-game.replay");
  ASSERT_GT(Game.Steps.size(), 1000u);
  TestSupport::WriteFile("watched.replay", Replay::Encode(Game));
  // The watching's core is its own: where it stood at the end is read as
  // the game shuts its display.
  struct Watching : Scripted::ScriptedBackend {
    uint64_t PointAtClose = 0;
    void CloseDisplay() override {
      PointAtClose = Platform::DeliveryPoint();
      ScriptedBackend::CloseDisplay();
    }
  } Display;
  constexpr int64_t StopAt = 500;  // 5 s of a two-minute game
  uint64_t PointAtStop = 0;
  Display.Send(GetParam().Stop, StopAt);
  Display.Do([&] { PointAtStop = Platform::DeliveryPoint(); }, StopAt);
  std::ostringstream Err;
  EXPECT_EQ(Replay::WatchMain("watched.replay", Display, Err), 0) << Err.str();
  Platform::SetBackend(&Backend);
  EXPECT_EQ(Err.str(), "");
  ASSERT_GT(PointAtStop, 0u);
  // The pass that heard the stop is the game's last: nothing of the file
  // plays after it, not even the passes a standing clock would allow.
  EXPECT_LT(Display.PointAtClose - PointAtStop, 100u);
  EXPECT_LT(Display.Now(), StopAt + 10) << "the watching went on after the stop";
  EXPECT_FALSE(Display.DisplayOpen());
}

INSTANTIATE_TEST_SUITE_P(Stops, WatchStopTest,
                         ::testing::Values(StopCase{"Esc", Platform::Event::MakeKey(Keys::Esc)},
                                           StopCase{"F10", Platform::Event::MakeExtendedKey(Keys::F10)},
                                           StopCase{"WindowClosed", Platform::Event::MakeQuit()}),
                         [](const ::testing::TestParamInfo<StopCase>& I) { return std::string(I.param.Name); });

// Of the display's input while watching, only Esc, F10 and the window's
// close stop the replay; the keys that share their codes do not.
struct KeyCase {
  const char* Name;
  Platform::Event E;
  bool Stops;
};
void PrintTo(const KeyCase& C, std::ostream* Os) { *Os << C.Name; }

class StopKeyTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(StopKeyTest, OnlyEscF10AndTheWindowsCloseStop) {
  const Replay::TGame Game;
  Replay::Player Watching(Game, nullptr);
  Watching.Delivered(0, GetParam().E);
  EXPECT_EQ(Watching.Stopped(), GetParam().Stops);
}

INSTANTIATE_TEST_SUITE_P(Keys, StopKeyTest,
                         ::testing::Values(KeyCase{"Esc", Platform::Event::MakeKey(Keys::Esc), true},
                                           KeyCase{"F10", Platform::Event::MakeExtendedKey(Keys::F10), true},
                                           KeyCase{"WindowClosed", Platform::Event::MakeQuit(), true},
                                           KeyCase{"F9", Platform::Event::MakeExtendedKey(Keys::Function(9)), false},
                                           KeyCase{"F1", Platform::Event::MakeExtendedKey(Keys::F1), false},
                                           KeyCase{"CharacterWithF10sCode", Platform::Event::MakeKey(Keys::F10), false},
                                           KeyCase{"ExtendedWithEscsCode", Platform::Event::MakeExtendedKey(Keys::Esc),
                                                   false},
                                           KeyCase{"Enter", Platform::Event::MakeKey(Keys::Enter), false},
                                           KeyCase{"Press", Platform::Event::MakeButton(0, true), false}),
                         [](const ::testing::TestParamInfo<KeyCase>& I) { return std::string(I.param.Name); });

}  // namespace
