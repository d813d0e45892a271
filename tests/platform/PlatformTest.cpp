// Keyboard queue, quitting from outside, idle waiting and presentation.
#include <gtest/gtest.h>

#include <vector>

#include "ScriptedTest.h"
#include "platform/Crt.h"
#include "platform/Dos.h"
#include "platform/Graph.h"
#include "platform/Keys.h"
#include "platform/Platform.h"

namespace {

class PlatformTest : public Harness::ScriptedTest {
 protected:
  // Reads keys until the script has nothing more to give (the backend then
  // asks the program to quit).
  static std::vector<int> Drain() {
    std::vector<int> Keys;
    while (Crt::KeyPressed() && !Platform::QuitRequested()) Keys.push_back(Crt::ReadKey());
    return Keys;
  }
  // One pass of a game's main loop: it reads the clock, so idle waits end at
  // the next hundredth instead of lasting until input comes.
  static void GamePass() {
    Dos::GetMonotonicSec100();
    Crt::KeyPressed();
  }
};

TEST_F(PlatformTest, KeysComeOutInOrderWithExtendedKeysAsPairs) {
  Platform::Post(Platform::Event::MakeKey('a'));
  Platform::Post(Platform::Event::MakeExtendedKey(Keys::F1));
  Platform::Post(Platform::Event::MakeKey(0x81));
  EXPECT_EQ(Drain(), (std::vector<int>{'a', 0, 59, 0x81}));
}

TEST_F(PlatformTest, FullQueueDropsWholeKeys) {
  for (int I = 0; I < Platform::KeyQueueSize - 1; ++I) Platform::Post(Platform::Event::MakeKey('x'));
  Platform::Post(Platform::Event::MakeExtendedKey(Keys::F10));  // needs two places, one is left
  Platform::Post(Platform::Event::MakeKey('y'));
  const std::vector<int> Keys = Drain();
  ASSERT_EQ(Keys.size(), size_t(Platform::KeyQueueSize));
  EXPECT_EQ(Keys.back(), 'y');
}

TEST_F(PlatformTest, QuitReleasesButtonsAndQueuesEnterThenF10) {
  OpenGraphics();
  Platform::Post(Platform::Event::MakeKey('a'));
  Platform::Post(Platform::Event::MakeButton(0, true));
  Platform::Post(Platform::Event::MakeQuit());
  Platform::Post(Platform::Event::MakeKey('b'));  // ignored once quitting
  Dos::Registers R{};
  R.AX = 6;
  R.BX = 0;
  Dos::Intr(0x33, R);
  EXPECT_EQ(R.AX & 1, 0) << "button let go";
  EXPECT_EQ(R.BX, 1) << "and the release counted";
  EXPECT_EQ(Crt::ReadKey(), 13);
  EXPECT_EQ(Crt::ReadKey(), 0);
  EXPECT_EQ(Crt::ReadKey(), 68);
  // Whoever reads on still ends up at an Exit command.
  EXPECT_TRUE(Crt::KeyPressed());
  EXPECT_EQ(Crt::ReadKey(), 0);
  EXPECT_EQ(Crt::ReadKey(), 68);
}

TEST_F(PlatformTest, PollingLoopGetsF10AtOnceAfterQuit) {
  OpenGraphics();
  Platform::Post(Platform::Event::MakeQuit());
  // The main loop polls: it must see the Exit key in this very pass.
  ASSERT_TRUE(Crt::KeyPressed());
  EXPECT_EQ(Crt::ReadKey(), 0);
  EXPECT_EQ(Crt::ReadKey(), 68);
}

TEST_F(PlatformTest, ReadKeySleepsUntilTheKeyArrives) {
  OpenGraphics();
  Backend.Key('k', 500);
  EXPECT_EQ(Crt::ReadKey(), 'k');
  EXPECT_EQ(Backend.Now(), 500);
  EXPECT_GE(Backend.WaitsWithoutDeadline(), 1);
}

TEST_F(PlatformTest, IdleLoopWithoutClockReadsWaitsWithoutDeadline) {
  OpenGraphics();
  Backend.Key('q', 1000);
  int Passes = 0;
  while (!Crt::KeyPressed()) ++Passes;
  EXPECT_EQ(Backend.Now(), 1000);
  EXPECT_LE(Passes, 2);
  EXPECT_EQ(Backend.Waits(), Backend.WaitsWithoutDeadline());
}

TEST_F(PlatformTest, OneClockReadLongAgoDoesNotKeepTheLoopAwake) {
  OpenGraphics();
  Dos::GetMonotonicSec100();  // as start-up does, once
  Backend.Advance(100);
  Backend.Key('q', 5000);
  int Passes = 0;
  while (!Crt::KeyPressed() && Passes < 1000) ++Passes;
  EXPECT_EQ(Backend.Now(), 5000);
  EXPECT_LE(Passes, 3) << "the loop slept instead of spinning";
}

TEST_F(PlatformTest, IdleLoopThatReadsTheClockWakesEveryHundredth) {
  OpenGraphics();
  Backend.Key('q', 50);
  std::vector<int64_t> Seen;
  for (;;) {
    Seen.push_back(Dos::GetMonotonicSec100());
    if (Crt::KeyPressed()) break;
  }
  // One pass per hundredth at most (after the first pass sees no input).
  ASSERT_GE(Seen.size(), 50u);
  for (size_t I = 2; I < Seen.size(); ++I) EXPECT_EQ(Seen[I], Seen[I - 1] + 1) << I;
  EXPECT_EQ(Backend.WaitsWithoutDeadline(), 0);
}

TEST_F(PlatformTest, PresentsOnlyWhenSomethingVisibleChanged) {
  OpenGraphics();
  GamePass();
  GamePass();
  const int First = Backend.Presents();
  EXPECT_EQ(First, 1) << "the opened screen is shown once";
  Backend.Advance(1);
  GamePass();
  GamePass();
  EXPECT_EQ(Backend.Presents(), First) << "nothing changed, nothing presented";

  struct Change {
    const char* What;
    void (*Do)();
  } Changes[] = {
      {"a pixel", [] { Graph::PutPixel(10, 10, Graph::White); }},
      {"the background", [] { Graph::SetBkColor(Graph::Blue); }},
      {"the pointer shown",
       [] {
         Dos::Registers R{};
         R.AX = 1;
         Dos::Intr(0x33, R);
       }},
      {"the pointer moved", [] { Platform::Post(Platform::Event::MakeMove(50, 60)); }},
  };
  int Expected = First;
  for (const Change& C : Changes) {
    C.Do();
    GamePass();
    GamePass();
    EXPECT_EQ(Backend.Presents(), ++Expected) << C.What;
  }
}

TEST_F(PlatformTest, PresentsAtMostOncePerRefresh) {
  OpenGraphics();
  Backend.SetRefreshIntervalNs(16'000'000);
  GamePass();
  GamePass();
  ASSERT_EQ(Backend.Presents(), 1);
  // A change on every pass of a game for one second (100 passes).
  const int64_t Start = Backend.NowNs();
  while (Backend.NowNs() - Start < 1'000'000'000) {
    Graph::PutPixel(static_cast<int16_t>(Backend.Now() % 640), 0, Graph::White);
    GamePass();
  }
  const int Presents = Backend.Presents() - 1;
  EXPECT_LE(Presents, 1000 / 16 + 1) << "never two presents within one refresh";
  EXPECT_GE(Presents, 1000 / 32) << "but every change is shown within two refreshes";
}

// Each present's time on the scripted clock.
class PacingTest : public PlatformTest {
 protected:
  // A slow display's: far from the hundredths a game wakes at.
  static constexpr int64_t Refresh = 40'000'000;
  std::vector<int64_t> PresentedAt;
  int Drawn = 0;

  // A pixel not drawn before: always something new to present.
  void DrawSomething() {
    ++Drawn;
    Graph::PutPixel(static_cast<int16_t>(Drawn % 600), static_cast<int16_t>(1 + Drawn / 600), Graph::White);
  }

  void SetUp() override {
    PlatformTest::SetUp();
    OpenGraphics();
    Backend.SetRefreshIntervalNs(Refresh);
    Backend.OnPresent([this] { PresentedAt.push_back(Backend.NowNs()); });
    Dos::Registers R{};
    R.AX = 0;
    Dos::Intr(0x33, R);
    R.AX = 1;
    Dos::Intr(0x33, R);
    GamePass();
    GamePass();
  }
  void TearDown() override {
    Platform::SetPaceEveryPresent(false);
    PlatformTest::TearDown();
  }
  // Passes of a game until the next present; how long after the one before
  // it went out.
  int64_t NextPresentGap() {
    const size_t Before = PresentedAt.size();
    for (int Pass = 0; Pass < 100 && PresentedAt.size() == Before; ++Pass) {
      Dos::GetMonotonicSec100();
      if (Crt::KeyPressed()) Crt::ReadKey();
    }
    EXPECT_EQ(PresentedAt.size(), Before + 1);
    return Before == 0 || PresentedAt.size() == Before ? -1 : PresentedAt.back() - PresentedAt[Before - 1];
  }
};

TEST_F(PacingTest, TheAnswerToAKeyOrButtonIsNotHeldToTheRefresh) {
  struct Case {
    const char* What;
    bool Posts;
    Platform::Event E;
    bool AtOnce;
  } Cases[] = {
      {"a button pressed", true, Platform::Event::MakeButton(0, true), true},
      {"a button let go", true, Platform::Event::MakeButton(0, false), true},
      {"a key", true, Platform::Event::MakeKey('a'), true},
      {"an extended key", true, Platform::Event::MakeExtendedKey(Keys::Function(6)), true},
      {"a pointer move", true, Platform::Event::MakeMove(300, 200), false},
      {"no input, only time", false, {}, false},
  };
  for (const bool EveryPresent : {false, true}) {
    Platform::SetPaceEveryPresent(EveryPresent);
    for (const Case& C : Cases) {
      SCOPED_TRACE(std::string(C.What) + (EveryPresent ? ", every present paced" : ""));
      // A present of something the clock changed, as a clock tick draws.
      Backend.Advance(100);
      DrawSomething();
      NextPresentGap();
      // Input within that refresh, and the picture answering it.
      DrawSomething();
      if (C.Posts) Platform::Post(C.E);
      const int64_t Gap = NextPresentGap();
      if (C.AtOnce && !EveryPresent) {
        EXPECT_LT(Gap, Refresh) << "held for pacing";
      } else {
        EXPECT_GE(Gap, Refresh) << "presented within one refresh of the last";
      }
    }
  }
}

TEST_F(PacingTest, APointerMoveStormIsPacedAndThePressesInItAreNot) {
  // A move on every pass for a second, a press or release and its answer
  // every fifth.
  const int64_t Start = Backend.NowNs();
  const size_t First = PresentedAt.size();
  int Presses = 0;
  for (int Pass = 0; Backend.NowNs() - Start < 1'000'000'000; ++Pass) {
    Platform::Post(Platform::Event::MakeMove(100 + Pass % 400, 200));
    if (Pass % 5 == 4) {
      const bool Down = ++Presses % 2 != 0;
      Platform::Post(Platform::Event::MakeButton(0, Down));
      DrawSomething();
      const int64_t PressedAt = Backend.NowNs();
      const size_t Before = PresentedAt.size();
      GamePass();
      GamePass();
      ASSERT_EQ(PresentedAt.size(), Before + 1) << "press " << Presses;
      EXPECT_EQ(PresentedAt.back(), PressedAt) << "press " << Presses << " waited";
      continue;
    }
    GamePass();
    GamePass();
  }
  const size_t Presents = PresentedAt.size() - First;
  ASSERT_GE(Presses, 10);
  EXPECT_LE(Presents, size_t(1'000'000'000 / Refresh + 1 + Presses)) << "the moves were not paced";
}

TEST_F(PlatformTest, ComposedFrameShowsBackgroundForColourZeroAndThePointer) {
  OpenGraphics();
  Graph::SetBkColor(Graph::DarkGray);
  Graph::PutPixel(1, 1, Graph::Red);
  std::vector<uint32_t> Frame(Platform::ScreenWidth * Platform::ScreenHeight);
  Platform::ComposeFrame(Frame.data(), true);
  EXPECT_EQ(Frame[0], Platform::Palette[Graph::DarkGray]);
  EXPECT_EQ(Frame[1 * 640 + 1], Platform::Palette[Graph::Red]);

  Dos::Registers R{};
  R.AX = 0;
  Dos::Intr(0x33, R);
  R.AX = 1;
  Dos::Intr(0x33, R);
  Platform::Post(Platform::Event::MakeMove(636, 470));  // the arrow runs off the screen's corner
  Platform::ComposeFrame(Frame.data(), true);
  EXPECT_EQ(Frame[470 * 640 + 636], 0x000000u) << "tip outline";
  EXPECT_EQ(Frame[473 * 640 + 637], 0xFFFFFFu) << "inside the arrow";
  Platform::ComposeFrame(Frame.data(), false);
  EXPECT_EQ(Frame[473 * 640 + 637], Platform::Palette[Graph::DarkGray]) << "pointer left out";
}

TEST_F(PlatformTest, ClockAndTimeOfDayComeFromTheBackend) {
  Backend.SetLocalTime(23, 59, 59, 98);
  Backend.Advance(3);
  uint16_t H, M, S, C;
  Dos::GetTime(H, M, S, C);
  EXPECT_EQ(H, 0);
  EXPECT_EQ(M, 0);
  EXPECT_EQ(S, 0);
  EXPECT_EQ(C, 1);
  EXPECT_EQ(Dos::GetMonotonicSec100(), 3);
}

// Records what the core took in, and where.
struct Recorder : Platform::EventTap {
  std::vector<std::pair<uint64_t, Platform::Event>> Seen;
  void Delivered(uint64_t Point, const Platform::Event& E) override { Seen.emplace_back(Point, E); }
};

TEST_F(PlatformTest, InputPostedDuringAWaitTakesEffectAtTheNextDeliveryPoint) {
  OpenGraphics();
  Recorder Tap;
  Platform::SetEventTap(&Tap);
  // The scripted backend posts its quit from inside the wait, as a real
  // backend posts what woke it.
  // KeyPressed: a point, a wait (the quit comes), a point.
  const uint64_t Before = Platform::DeliveryPoint();
  ASSERT_TRUE(Crt::KeyPressed());
  ASSERT_EQ(Tap.Seen.size(), 1u);
  EXPECT_EQ(Tap.Seen[0].second.What, Platform::Event::Kind::Quit);
  EXPECT_EQ(Tap.Seen[0].first, Before + 2) << "at the point after the wait";
  EXPECT_TRUE(Backend.RanOut());
  Platform::SetEventTap(nullptr);
}

TEST_F(PlatformTest, ClockReadsAreDeliveryPointsOfTimeEvents) {
  Recorder Tap;
  Platform::SetEventTap(&Tap);
  Backend.Advance(7);
  EXPECT_EQ(Dos::GetMonotonicSec100(), 7);
  EXPECT_EQ(Dos::GetMonotonicSec100(), 7);  // no change, no event
  Backend.Advance(2);
  EXPECT_EQ(Dos::GetMonotonicSec100(), 9);
  ASSERT_EQ(Tap.Seen.size(), 2u);
  EXPECT_EQ(Tap.Seen[0], std::make_pair(uint64_t{1}, Platform::Event::MakeTime(7)));
  EXPECT_EQ(Tap.Seen[1], std::make_pair(uint64_t{3}, Platform::Event::MakeTime(9)));
  EXPECT_EQ(Platform::ClockSec100(), 9);
  Platform::SetEventTap(nullptr);
}

TEST_F(PlatformTest, WakeHintLetsTheLoopSleepUntilTheNamedHundredth) {
  OpenGraphics();
  Backend.Key('q', 450);
  std::vector<int64_t> Seen;
  for (;;) {
    const int64_t Now = Dos::GetMonotonicSec100();
    Seen.push_back(Now);
    // Something is due every 100 hundredths.
    Platform::WakeAt((Now / 100 + 1) * 100);
    if (Crt::KeyPressed()) break;
  }
  // The key came while the pass that began at 400 slept.
  EXPECT_EQ(Seen, (std::vector<int64_t>{0, 100, 200, 300, 400}));
  EXPECT_EQ(Backend.Now(), 450);
  EXPECT_EQ(Crt::ReadKey(), 'q');

  // The switch brings back a wake every hundredth.
  Platform::SetWakeEveryHundredth(true);
  Backend.Key('r', 480);
  int Passes = 0;
  for (;;) {
    Platform::WakeAt((Dos::GetMonotonicSec100() / 100 + 1) * 100);
    ++Passes;
    if (Crt::KeyPressed()) break;
  }
  Platform::SetWakeEveryHundredth(false);
  EXPECT_GE(Passes, 29);
}

}  // namespace
