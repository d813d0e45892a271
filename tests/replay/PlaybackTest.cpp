// A watched replay's controls: its speed and a pause change only when its
// steps are shown, never the game it plays; its end is said beside the
// picture, and --exit-at-end ends the watching there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Harness.h"
#include "platform/Clock.h"
#include "platform/Keys.h"
#include "platform/Platform.h"
#include "replay/Commands.h"
#include "replay/Playback.h"
#include "replay/Player.h"
#include "replay/Replay.h"

namespace {

using Platform::NsPerSec100;
using Kind = Replay::TControl::Kind;
using Note = Platform::Backend::Note;

struct ControlCase {
  const char* Name;
  Platform::Event E;
  Kind What;
  int Speed;
};
void PrintTo(const ControlCase& C, std::ostream* Os) { *Os << C.Name; }

class ControlTest : public ::testing::TestWithParam<ControlCase> {};

TEST_P(ControlTest, EachKeyMeansItsControlAndNoOther) {
  const Replay::TControl C = Replay::ControlOf(GetParam().E);
  EXPECT_EQ(C.What, GetParam().What);
  if (C.What == Kind::SetSpeed) {
    EXPECT_EQ(C.Speed, GetParam().Speed);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ControlTest,
    ::testing::Values(ControlCase{"Esc", Platform::Event::MakeKey(Keys::Esc), Kind::Stop, 0},
                      ControlCase{"Space", Platform::Event::MakeKey(' '), Kind::Pause, 0},
                      ControlCase{"One", Platform::Event::MakeKey('1'), Kind::SetSpeed, 0},
                      ControlCase{"Two", Platform::Event::MakeKey('2'), Kind::SetSpeed, 1},
                      ControlCase{"Four", Platform::Event::MakeKey('4'), Kind::SetSpeed, 3},
                      ControlCase{"Five", Platform::Event::MakeKey('5'), Kind::None, 0},
                      ControlCase{"Zero", Platform::Event::MakeKey('0'), Kind::None, 0},
                      ControlCase{"Plus", Platform::Event::MakeKey('+'), Kind::Faster, 0},
                      ControlCase{"Minus", Platform::Event::MakeKey('-'), Kind::Slower, 0},
                      ControlCase{"ExtendedWithTwosCode", Platform::Event::MakeExtendedKey('2'), Kind::None, 0},
                      ControlCase{"ExtendedWithSpacesCode", Platform::Event::MakeExtendedKey(' '), Kind::None, 0},
                      ControlCase{"F3", Platform::Event::MakeExtendedKey(Keys::Function(3)), Kind::None, 0},
                      ControlCase{"Press", Platform::Event::MakeButton(0, true), Kind::None, 0}),
    [](const ::testing::TestParamInfo<ControlCase>& I) { return std::string(I.param.Name); });

// The replay's clock runs on from where it stood through every change.
TEST(PlaybackClockTest, SpeedAndPauseChangeTheRateNotThePosition) {
  constexpr int64_t S = 100 * NsPerSec100;  // a second
  Replay::TPlaybackClock C;
  C.Start(10 * S, 3 * S);
  EXPECT_EQ(C.ReplayAt(12 * S), 5 * S);
  C.SetSpeed(3, 12 * S);  // 4x
  EXPECT_EQ(C.ReplayAt(12 * S), 5 * S);
  EXPECT_EQ(C.ReplayAt(13 * S), 9 * S);
  EXPECT_EQ(C.WallAt(13 * S), 14 * S);
  C.SetPaused(true, 13 * S);
  EXPECT_EQ(C.ReplayAt(20 * S), 9 * S);
  EXPECT_EQ(C.WallAt(10 * S), INT64_MAX);
  C.SetSpeed(0, 20 * S);  // changed while paused: taken up on playing on
  C.SetPaused(false, 30 * S);
  EXPECT_EQ(C.ReplayAt(32 * S), 10 * S);
  C.SetSpeed(99, 32 * S);
  EXPECT_EQ(Replay::SpeedName(C.Speed()), "4x");
  C.SetSpeed(-5, 32 * S);
  EXPECT_EQ(Replay::SpeedName(C.Speed()), "0.5x");
}

const std::string FullGame = RINGSHOT_SOURCE_DIR "/tests/replay/golden/desktop-full-game.replay";

class WatchControlsTest : public Harness::GameTest {
 protected:
  // Watches the full golden game on a scripted display with Script's input,
  // to its end; the display's clock then.
  int64_t Watch(const std::function<void(Scripted::ScriptedBackend&)>& Script, int& Status) {
    Display = std::make_unique<Scripted::ScriptedBackend>();
    Script(*Display);
    std::ostringstream Err;
    Status = Replay::WatchMain(FullGame, *Display, Err, true);
    Platform::SetBackend(&Backend);
    EXPECT_EQ(Err.str(), "");
    return Display->Now();
  }
  std::unique_ptr<Scripted::ScriptedBackend> Display;
};

TEST_F(WatchControlsTest, AtFourTimesWithPausesTheSameGameEndsSoonerAndVerifies) {
  int Status = -1;
  const int64_t RealEnd = Watch([](Scripted::ScriptedBackend&) {}, Status);
  EXPECT_EQ(Status, 0);
  ASSERT_GT(RealEnd, 12000);  // a whole game, shown at real speed
  ASSERT_FALSE(Display->Notes().empty());
  EXPECT_EQ(Display->Notes().back().What, Note::ReplayEnded);
  EXPECT_EQ(Display->Notes().back().Text, "Replay ended: Esc to close");

  // 4x from the first second on, paused from 3 s to 6 s and from 10 s to
  // 12 s: no step comes while paused.
  uint64_t PointAtPause = 0, PointInPause = 1;
  const int64_t FastEnd = Watch(
      [&](Scripted::ScriptedBackend& D) {
        D.Key('4', 100);
        D.Key(' ', 300);
        D.Do([&] { PointAtPause = Platform::DeliveryPoint(); }, 310);
        D.Do([&] { PointInPause = Platform::DeliveryPoint(); }, 590);
        D.Key(' ', 600);
        D.Key(' ', 1000);
        D.Key(' ', 1200);
      },
      Status);
  EXPECT_EQ(Status, 0) << "the game went another way";
  EXPECT_EQ(PointAtPause, PointInPause) << "steps came while paused";
  const int64_t Expected = 100 + (RealEnd - 100) / 4 + 300 + 200;
  EXPECT_LE(std::abs(FastEnd - Expected), 50) << FastEnd << " against " << Expected;
  std::vector<std::string> Said;
  for (const auto& N : Display->Notes()) Said.push_back(N.Text);
  ASSERT_GE(Said.size(), 4u);
  EXPECT_NE(
      std::find_if(Said.begin(), Said.end(), [](const std::string& T) { return T.find("at 4x") != std::string::npos; }),
      Said.end());
  EXPECT_NE(std::find_if(Said.begin(), Said.end(),
                         [](const std::string& T) { return T.find("paused") != std::string::npos; }),
            Said.end());
  EXPECT_EQ(Said.back(), "Replay ended: Esc to close");

  // The same game at half speed: twice as long.
  const int64_t SlowEnd = Watch([](Scripted::ScriptedBackend& D) { D.Key('1', 0); }, Status);
  EXPECT_EQ(Status, 0);
  EXPECT_LE(std::abs(SlowEnd - 2 * RealEnd), 50) << SlowEnd << " against " << 2 * RealEnd;
}

// Without --exit-at-end the end stays shown, and says so, until Esc.
TEST_F(WatchControlsTest, TheEndStaysShownUntilEsc) {
  Scripted::ScriptedBackend D;
  D.Key('4', 0);
  constexpr int64_t EscAt = 9000;  // after the end at 4x
  D.Key(Keys::Esc, EscAt);
  std::ostringstream Err;
  EXPECT_EQ(Replay::WatchMain(FullGame, D, Err), 0) << Err.str();
  Platform::SetBackend(&Backend);
  EXPECT_GE(D.Now(), EscAt);
  ASSERT_FALSE(D.Notes().empty());
  EXPECT_EQ(D.Notes().back().What, Note::ReplayEnded);
  EXPECT_LT(D.Notes().back().AtNs, EscAt * NsPerSec100);
}

// Stopped before its end, the watching never says it ended.
TEST_F(WatchControlsTest, AReplayStoppedEarlyIsNotSaidToHaveEnded) {
  Scripted::ScriptedBackend D;
  D.Key(Keys::Esc, 500);
  std::ostringstream Err;
  EXPECT_EQ(Replay::WatchMain(FullGame, D, Err, true), 0) << Err.str();
  Platform::SetBackend(&Backend);
  for (const auto& N : D.Notes()) EXPECT_NE(N.What, Note::ReplayEnded) << N.Text;
}

}  // namespace
