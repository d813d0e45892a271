// The wake hint changes when the program wakes, never what it does: the same
// scripted game played waking only when a change is due and waking every
// hundredth presents the same pictures at the same hundredths, moves every
// target at the same hundredth and ends with the same score and list.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "Engine.h"
#include "F_Mouse.h"
#include "Harness.h"
#include "Heap.h"
#include "Platform.h"
#include "Ringshot.h"
#include "ScriptedBackend.h"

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
        Platform::Post(Platform::Event::MakeMove(Engine::TargetX + 40 + DX, Engine::TargetY + 40));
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
      if (Engine::bRan && (R.Targets.empty() || std::get<0>(R.Targets.back()) != Engine::TargetBorn)) {
        R.Targets.emplace_back(Engine::TargetBorn, Engine::TargetX, Engine::TargetY);
      }
    });
    EXPECT_EQ(RingshotMain(), 0);
    R.Screen.assign(Platform::Framebuffer(), Platform::Framebuffer() + 640 * 480);
    R.Points = Engine::Points;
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

}  // namespace
