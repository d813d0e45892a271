// The wake hint changes when the program wakes, never what it does: the same
// scripted game played waking only when a change is due and waking every
// hundredth presents the same pictures at the same hundredths, moves every
// target at the same hundredth and ends with the same score and list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "Harness.h"
#include "engine/Engine.h"
#include "f_mouse/F_Mouse.h"
#include "machine/Ringshot.h"
#include "platform/Heap.h"
#include "platform/Platform.h"
#include "platform/backends/scripted/ScriptedBackend.h"

namespace {

// What a run showed: every present (its hundredth and a digest of the
// screen), every target's birth, and how it ended.
struct Played {
  std::vector<std::pair<int64_t, uint64_t>> Presents;
  std::vector<std::tuple<int64_t, uint16_t, uint16_t>> Targets;  // born at, where
  std::vector<uint8_t> Screen;
  uint16_t Points = 0;
  std::vector<uint8_t> Toplist;
  int Waits = 0;
};

uint64_t Digest(const uint8_t* P, size_t N) {
  uint64_t H = 1469598103934665603ull;  // FNV-1a
  for (size_t I = 0; I < N; ++I) H = (H ^ P[I]) * 1099511628211ull;
  return H;
}

// A click on the centre of whatever target is shown then.
void ClickTarget(Scripted::ScriptedBackend& B, int64_t At, int DX = 0) {
  B.Do(
      [DX] {
        Platform::Post(Platform::Event::MakeMove(Engine::State().TargetX + 40 + DX, Engine::State().TargetY + 40));
        Platform::Post(Platform::Event::MakeButton(0, true));
        Platform::Post(Platform::Event::MakeButton(0, false));
      },
      At);
}

struct Script {
  const char* Name;
  std::function<void(Scripted::ScriptedBackend&)> Build;
};

void PrintTo(const Script& S, std::ostream* Out) { *Out << S.Name; }

const Script Scripts[] = {
    {"untouched_game",
     [](Scripted::ScriptedBackend& B) {
       B.FunctionKey(1, 100);
       B.FunctionKey(10, 13000);
     }},
    {"hits_misses_and_moves",
     [](Scripted::ScriptedBackend& B) {
       B.FunctionKey(1, 100);
       ClickTarget(B, 357);
       ClickTarget(B, 1001, 15);
       ClickTarget(B, 2222, 25);
       B.Click(20, 30, 3050);  // a miss
       B.Move(300, 300, 4010);
       B.Move(310, 305, 4011);
       ClickTarget(B, 6543, 5);
       B.FunctionKey(10, 13000);
     }},
    {"restart_held_button_and_top_list",
     [](Scripted::ScriptedBackend& B) {
       B.FunctionKey(1, 100);
       ClickTarget(B, 480);
       B.FunctionKey(1, 2000);  // afresh
       // A press held on a bar cell stops the game until it is let go.
       B.Move(64 * 5 + 10, 474, 3000);
       B.Press(0, 3001);
       B.Release(0, 3377);
       B.FunctionKey(4, 16000);  // after the game: the list
       B.Key(' ', 16500);
       B.FunctionKey(10, 17000);
     }},
    {"high_score_entered",
     [](Scripted::ScriptedBackend& B) {
       B.FunctionKey(1, 100);
       for (int I = 0; I < 12; ++I) ClickTarget(B, 150 + 173 * I);
       B.Type("Zed", 12400);
       B.Key(13, 12450);
       B.FunctionKey(10, 13000);
     }},
};

class WakeHintTest : public Harness::GameTest, public testing::WithParamInterface<Script> {
 protected:
  Played Play(bool EveryHundredth) {
    Scripted::ScriptedBackend B;
    Platform::SetBackend(&B);
    Platform::Reset();
    Platform::SetWakeEveryHundredth(EveryHundredth);
    Engine::ResetUnit();
    F_Mouse::ResetUnit();
    TestSupport::WriteFile(Dir / "Toplist.tpl", TestSupport::ToplistBytes(TestSupport::DefaultRecords()));
    Heap::TMark Start = 0;
    Heap::Mark(Start);
    GetParam().Build(B);
    Played R;
    B.OnPresent([&] {
      R.Presents.emplace_back(B.Now(), Digest(Platform::Framebuffer(), 640 * 480));
      if (Engine::State().bRan && (R.Targets.empty() || std::get<0>(R.Targets.back()) != Engine::State().TargetBorn)) {
        R.Targets.emplace_back(Engine::State().TargetBorn, Engine::State().TargetX, Engine::State().TargetY);
      }
    });
    EXPECT_EQ(RingshotMain(), 0);
    R.Screen.assign(Platform::Framebuffer(), Platform::Framebuffer() + 640 * 480);
    R.Points = Engine::State().Points;
    R.Toplist = TestSupport::ReadFile(Dir / "Toplist.tpl");
    R.Waits = B.Waits();
    EXPECT_FALSE(B.RanOut());
    Heap::Release(Start);
    Platform::SetWakeEveryHundredth(false);
    Platform::SetBackend(&Backend);
    return R;
  }
};

TEST_P(WakeHintTest, SameGameWithAndWithoutTheHint) {
  const Played Hinted = Play(false);
  const Played Every = Play(true);
  ASSERT_GT(Hinted.Targets.size(), 40u) << "a whole game was played";
  EXPECT_EQ(Hinted.Targets, Every.Targets);
  EXPECT_EQ(Hinted.Presents, Every.Presents);
  EXPECT_EQ(Hinted.Screen, Every.Screen);
  EXPECT_EQ(Hinted.Points, Every.Points);
  EXPECT_EQ(Hinted.Toplist, Every.Toplist);
  EXPECT_LT(Hinted.Waits, Every.Waits) << "the hint lets the program sleep through hundredths";
}

INSTANTIATE_TEST_SUITE_P(Scripts, WakeHintTest, testing::ValuesIn(Scripts),
                         [](const testing::TestParamInfo<Script>& I) { return std::string(I.param.Name); });

// A look at the clock that ends its hundredth: the first reading at Slow sees
// Slow, and the clock has moved on to Slow + 1 before the next one. Watching
// the passes, it counts them by the hundredth their first look saw, and notes
// each target's birth in ticks.
class LateLookBackend : public Scripted::ScriptedBackend, public PassWatcher {
 public:
  explicit LateLookBackend(int64_t SlowAt) : Slow(SlowAt) {}
  std::map<int64_t, int> PassesAt;
  std::vector<Engine::TCounter> Born;
  static constexpr int SpinLimit = 50;

  void PollClock() override {
    Platform::Backend::PollClock();
    // A loop that no longer lets the clock move is ended, so the counts show it.
    if (FirstLook && ++PassesAt[Now()] == SpinLimit) Platform::Post(Platform::Event::MakeQuit());
    FirstLook = false;
    if (!Looked && Now() == Slow) {
      Looked = true;
      Advance(1);
    }
  }
  void BeforePass() override { FirstLook = true; }
  void AfterPass() override {
    if (Engine::State().bRan && (Born.empty() || Born.back() != Engine::State().TargetBorn))
      Born.push_back(Engine::State().TargetBorn);
  }

 private:
  int64_t Slow;
  bool Looked = false;
  bool FirstLook = false;
};

struct LateLookCase {
  const char* Name;
  bool EveryHundredth;
  std::vector<int> PassesFrom299;  // passes whose first look saw 299, 300, 301
};

void PrintTo(const LateLookCase& C, std::ostream* Out) { *Out << C.Name; }

// The game starts at 100 with its first target, which is due to be replaced
// at 300. A mouse move wakes a pass at 299; its target check reads 299, its
// status box 300: the target is due by the pass's last look at the clock.
class LateLookTest : public Harness::GameTest, public testing::WithParamInterface<LateLookCase> {
 protected:
  static constexpr int64_t Due = 300;
  LateLookBackend B{Due - 1};

  void SetUp() override {
    Harness::GameTest::SetUp();
    Platform::SetBackend(&B);
    TestSupport::ResetProgram();
    Platform::SetWakeEveryHundredth(GetParam().EveryHundredth);
    B.FunctionKey(1, 100);
    B.Move(300, 300, Due - 1);
    B.FunctionKey(10, 13000);
    ASSERT_EQ(RingshotMain(&B), 0);
    ASSERT_FALSE(B.RanOut());
  }
  void TearDown() override {
    Platform::SetWakeEveryHundredth(false);
    Platform::SetBackend(&Backend);
    Harness::GameTest::TearDown();
  }
};

TEST_P(LateLookTest, TargetDueByThePassesLastLookMovesOnTime) {
  ASSERT_GE(B.Born.size(), 2u);
  EXPECT_EQ(B.Born[1] - B.Born[0], Engine::Lifetime(1));
}

// The pass that found the target due gets the next one at once, and that one
// alone: it replaces the target, and the program sleeps again.
TEST_P(LateLookTest, OnePassFollowsAtOnceAndNoMore) {
  std::vector<int> Passes;
  for (int64_t T = Due - 1; T <= Due + 1; ++T) Passes.push_back(B.PassesAt[T]);
  EXPECT_EQ(Passes, GetParam().PassesFrom299);
  int Most = 0;
  for (const auto& [At, N] : B.PassesAt) Most = std::max(Most, N);
  EXPECT_LT(Most, LateLookBackend::SpinLimit) << "the loop ran on without the clock moving";
}

const LateLookCase LateLookCases[] = {
    {"waking_on_hint", false, {1, 1, 0}},
    {"waking_every_hundredth", true, {1, 1, 1}},
};

INSTANTIATE_TEST_SUITE_P(Rules, LateLookTest, testing::ValuesIn(LateLookCases),
                         [](const testing::TestParamInfo<LateLookCase>& I) { return std::string(I.param.Name); });

}  // namespace
