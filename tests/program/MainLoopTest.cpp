// The whole program on the scripted backend: the main loop, its commands and
// its end. The clock moves on whenever the program waits, so a scripted game
// of two minutes runs at once.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "Harness.h"
#include "engine/Engine.h"
#include "f_mouse/F_Mouse.h"
#include "machine/Machine.h"
#include "machine/Ringshot.h"
#include "platform/Clock.h"
#include "platform/Heap.h"
#include "platform/Keys.h"
#include "platform/Platform.h"

namespace {

using namespace Engine;

// Tests lay out a script of input and probes, then call RingshotMain, which plays it to the end.
// Probes run in the middle of the game and store what they see in local variables; the checks
// follow once the program has returned.
class MainLoopTest : public Harness::GameTest {
 protected:
  // Tick count at a moment of the script (hundredths since the backend's start).
  static constexpr int64_t Noon = 12 * 360000;

  // A click on the centre of the target shown at that moment.
  void ClickTarget(int64_t At, int DX = 0) {
    // The target's place is read when the script reaches At, because nobody knows it while the
    // script is written. The move goes first, so that the press lands there. DX shifts the click
    // to the right and so lowers its score.
    Backend.Do(
        [DX] {
          Platform::Post(Platform::Event::MakeMove(State().TargetX + 40 + DX, State().TargetY + 40));
          Platform::Post(Platform::Event::MakeButton(0, true));
          Platform::Post(Platform::Event::MakeButton(0, false));
        },
        At);
  }

  // Copies the whole framebuffer, so the result stays as it was while the program draws on and can
  // be compared later.
  static std::vector<uint8_t> Screen() {
    return {Platform::Framebuffer(), Platform::Framebuffer() + Platform::ScreenWidth * Platform::ScreenHeight};
  }

  // Looks at three points in one column, 9, 19 and 30 pixels below the centre, where the rings are
  // red, brown and white. Three colours in that order are hard to take for anything else on the
  // screen.
  static bool TargetShown() {
    return Pixel(State().TargetX + 41, State().TargetY + 49) == Graph::Red &&
           Pixel(State().TargetX + 41, State().TargetY + 59) == Graph::Brown &&
           Pixel(State().TargetX + 41, State().TargetY + 70) == Graph::White;
  }
};

// ---- Ending the program ------------------------------------------------------

TEST_F(MainLoopTest, F10ExitsWithZeroAfterCleanUp) {
  Backend.FunctionKey(10, 100);
  EXPECT_EQ(RingshotMain(), 0);
  ExpectCleanedUp();
  EXPECT_FALSE(Backend.RanOut());
  // The clock stands at the moment of the key, so the program waited for nothing after it.
  EXPECT_EQ(Backend.Now(), 100);
}

TEST_F(MainLoopTest, ExitCellEndsTheProgram) {
  Backend.Click(600, 474, 200);
  EXPECT_EQ(RingshotMain(), 0);
  ExpectCleanedUp();
  EXPECT_FALSE(Backend.RanOut());
}

TEST_F(MainLoopTest, QuitRequestOnTheMainScreen) {
  Backend.Quit(500);
  EXPECT_EQ(RingshotMain(), 0);
  ExpectCleanedUp();
  EXPECT_EQ(Backend.Now(), 500);
}

TEST_F(MainLoopTest, QuitRequestWhileAButtonIsHeld) {
  Backend.FunctionKey(1, 100);
  // Ten pixels inside the cell with index 5, at the height of the row of buttons.
  Backend.Move(Engine::ButtonCellWidth * 5 + 10, 474, 200);
  Backend.Press(0, 200);
  bool Held = false;
  // Sees the cell lit at 300, between the press and the quit. Without this the test could pass
  // although the program was not waiting for the button's release at all.
  Backend.Do([&] { Held = Pixel(Engine::ButtonCellWidth * 5 + 1, 478) == Graph::LightGreen; }, 300);
  Backend.Quit(400);
  EXPECT_EQ(RingshotMain(), 0);
  EXPECT_TRUE(Held);
  ExpectCleanedUp();
  EXPECT_EQ(Backend.Now(), 400);
}

TEST_F(MainLoopTest, QuitRequestDuringAGame) {
  Backend.FunctionKey(1, 100);
  Backend.Quit(2500);
  EXPECT_EQ(RingshotMain(), 0);
  ExpectCleanedUp();
  EXPECT_TRUE(State().bRan);  // abandoned, not ended
}

// ---- A whole game ------------------------------------------------------------

TEST_F(MainLoopTest, AScriptedGame) {
  Backend.FunctionKey(1, 100);
  bool Started = false;
  // One tick after the start: the clock still shows the full two minutes and the score is 0.
  Backend.Do([&] { Started = TextAt(403, 2, "02:00", Graph::LightGreen) && TextAt(511, 2, "0", Graph::LightGreen); },
             101);
  ClickTarget(400);       // 10
  ClickTarget(1000, 15);  // 5
  ClickTarget(1600, 25);  // 1
  // The last hit comes at 1600, 15 s after the start at 100, so 120 - 15 = 105 s are left, shown
  // as 01:45, and the score is 10 + 5 + 1 = 16.
  bool ScoreShown = false;
  Backend.Do(
      [&] { ScoreShown = TextAt(511, 2, "16", Graph::LightGreen) && TextAt(403, 2, "01:45", Graph::LightGreen); },
      1601);
  // The game ends at the replacement at 120 s after the start.
  int64_t EndedAt = -1;
  uint16_t TargetLeftX = 0, TargetLeftY = 0;
  // One probe for each tick around the expected end. A probe runs before the program's pass at its
  // tick, so the first one to find the game over, at 12101, dates the end to the tick before:
  // 12100, which is 100 plus 120 s.
  for (int64_t T = 12000; T <= 12200; ++T)
    Backend.Do(
        [&, T] {
          if (!State().bRan && EndedAt < 0) {
            EndedAt = T - 1;
            TargetLeftX = State().TargetX;
            TargetLeftY = State().TargetY;
          }
        },
        T);
  // Eight seconds after the end, long past the 2 s a target stays at level 1, the last one must
  // still be in its place.
  bool IdleAfterwards = false;
  Backend.Do(
      [&] {
        IdleAfterwards = !State().bRan && State().TargetX == TargetLeftX && State().TargetY == TargetLeftY &&
                         TargetShown() && TextAt(403, 2, "Game over.", Graph::Red);
      },
      12900);
  Backend.FunctionKey(10, 13000);
  EXPECT_EQ(RingshotMain(), 0);
  EXPECT_TRUE(Started);
  EXPECT_TRUE(ScoreShown);
  EXPECT_EQ(EndedAt, 12100);
  EXPECT_TRUE(IdleAfterwards);
  EXPECT_EQ(State().Points, 16);
  EXPECT_EQ(State().Hits, 3);
  // The game counts in ticks of the day, so script time 100 is 4,320,000 + 100.
  EXPECT_EQ(State().GameStart, Noon + 100);
}

TEST_F(MainLoopTest, TargetLifetimesFollowTheLevel) {
  // Every target is hit as soon as it appears, so the level rises every ten.
  Backend.FunctionKey(1, 100);
  // How long a target stayed, and the level at which it appeared.
  struct TLife {
    int Level;
    int32_t Ticks;
  };
  std::vector<TLife> Lives;
  // 0 means that no target has been seen yet. Real values cannot be 0, because the script's clock
  // starts at noon.
  TCounter LastBorn = 0;
  int LastLevel = 0;
  for (int64_t T = 101; T <= 12100; ++T)
    Backend.Do(
        [&] {
          // Probes run at each tick, but go on only when TargetBorn has changed, so each target is
          // clicked once.
          if (!State().bRan || State().TargetBorn == LastBorn) return;
          // A life runs from one birth to the next and belongs to the level noted at the first of
          // them.
          if (LastBorn != 0) Lives.push_back({LastLevel, State().TargetBorn - LastBorn});
          LastBorn = State().TargetBorn;
          // Noted before the click below is posted, so the hit on this target cannot have raised
          // it yet.
          LastLevel = State().Level;
          Platform::Post(Platform::Event::MakeMove(State().TargetX + 40, State().TargetY + 40));
          Platform::Post(Platform::Event::MakeButton(0, true));
          Platform::Post(Platform::Event::MakeButton(0, false));
        },
        T);
  Backend.FunctionKey(10, 12101);
  EXPECT_EQ(RingshotMain(), 0);
  // Levels 1 to 9 take 10 * (200 + 180 + ... + 40) = 10800 of the 12000 ticks. The 1200 left hold
  // about 60 targets of 20 ticks at level 10, which makes some 150 in all.
  ASSERT_GE(Lives.size(), 100u);
  int Seen[11] = {};
  for (const TLife& L : Lives) {
    // From 200 ticks at level 1 down to 20 at level 10. A hit does not bring the next target
    // sooner.
    EXPECT_EQ(L.Ticks, 220 - 20 * L.Level) << "at level " << L.Level;
    ++Seen[L.Level];
  }
  for (int Level = 1; Level <= 9; ++Level) EXPECT_EQ(Seen[Level], 10) << "targets at level " << Level;
  EXPECT_GT(Seen[10], 0);
}

// ---- Keys ----------------------------------------------------------------------

TEST_F(MainLoopTest, F1RestartsARunningGame) {
  Backend.FunctionKey(1, 100);
  ClickTarget(400);
  Backend.FunctionKey(1, 5000);
  bool Restarted = false;
  Backend.Do(
      [&] {
        Restarted = State().bRan && State().Points == 0 && State().GameStart == Noon + 5000 &&
                    TextAt(403, 2, "02:00", Graph::LightGreen) && TextAt(511, 2, "0", Graph::LightGreen);
      },
      5001);
  Backend.FunctionKey(10, 5002);
  EXPECT_EQ(RingshotMain(), 0);
  EXPECT_TRUE(Restarted);
  // The restart clears the points but not the hits: the one at 400 is still counted.
  EXPECT_EQ(State().Hits, 1);
}

// Extended decides how the key is sent, by ExtendedKey or by Key, so one and the same Code can
// stand for two different keys.
struct TKey {
  const char* Name;
  bool Extended;
  uint8_t Code;
};

// Found by GoogleTest through the type's namespace; failures then show the key's name instead of
// the raw bytes.
void PrintTo(const TKey& K, std::ostream* Os) { *Os << K.Name; }

// Adds the interface alone, since MainLoopTest already brings the test class itself.
class IgnoredKeyTest : public MainLoopTest, public ::testing::WithParamInterface<TKey> {};

TEST_P(IgnoredKeyTest, ChangesNothingInAGame) {
  const TKey K = GetParam();
  Backend.FunctionKey(1, 100);
  std::vector<uint8_t> Before;
  TCounter StartBefore = 0;
  Backend.Do(
      [&] {
        // Taken one tick before the key and compared one tick after it. The next target is due at
        // 300, so none appears in between.
        Before = Screen();
        StartBefore = State().GameStart;
      },
      149);
  if (K.Extended)
    Backend.ExtendedKey(K.Code, 150);
  else
    Backend.Key(K.Code, 150);
  bool Unchanged = false;
  Backend.Do(
      [&] { Unchanged = State().bRan && !State().bExit && State().GameStart == StartBefore && Screen() == Before; },
      151);
  Backend.FunctionKey(10, 152);
  EXPECT_EQ(RingshotMain(), 0);
  EXPECT_TRUE(Unchanged);
  EXPECT_EQ(Machine::Block().PressedKey, Keys::F10);  // the last key read was F10's scan code
}

// F1, F4 and F10 are left out because they do something. ';' is 59 and 'D' is 68, so a program
// that dropped the difference between plain and extended keys would restart or end the game on
// them. The names become parts of test names, which allow no punctuation, hence "Semicolon".
INSTANTIATE_TEST_SUITE_P(Keys, IgnoredKeyTest,
                         ::testing::Values(TKey{"F2", true, Keys::Function(2)}, TKey{"F3", true, Keys::Function(3)},
                                           TKey{"F5", true, Keys::Function(5)}, TKey{"F6", true, Keys::Function(6)},
                                           TKey{"F7", true, Keys::Function(7)}, TKey{"F8", true, Keys::Function(8)},
                                           TKey{"F9", true, Keys::Function(9)}, TKey{"Up", true, Keys::Up},
                                           TKey{"F11", true, 133},  // a scan code no keymap sends
                                           TKey{"Semicolon", false, ';'},
                                           TKey{"D", false, 'D'},  // the bytes of F1's and F10's scan codes
                                           TKey{"Letter", false, 'a'}, TKey{"Enter", false, Keys::Enter},
                                           TKey{"Esc", false, Keys::Esc}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(MainLoopTest, F10DuringAGameEndsAfterTheRestOfThePass) {
  Backend.FunctionKey(1, 100);
  // Targets are put at 100 and 300; the next is due at 500.
  ClickTarget(500);
  Backend.FunctionKey(10, 500);
  EXPECT_EQ(RingshotMain(), 0);
  EXPECT_EQ(Backend.Now(), 500);
  EXPECT_EQ(State().Points, 10);              // the press was still scored,
  EXPECT_EQ(State().TargetBorn, Noon + 500);  // the target still replaced,
  EXPECT_EQ(State().OldPoints, 10);           // the status box still refreshed
  // The ticks left at the last refresh: 500 is 400 after the start, and 12000 - 400 = 11600.
  EXPECT_EQ(State().PrevTicks, 12000 - 400);
}

TEST_F(MainLoopTest, AGameEndingInRedrawTargetGetsNoStatusRefresh) {
  Backend.FunctionKey(1, 100);
  ClickTarget(12100);  // scored in the very pass that ends the game
  bool NoRefresh = false;
  Backend.Do(
      [&] {
        // Points is already 10 while OldPoints, which follows when the box is refreshed, is still
        // 0, and the place of the score is plain gray.
        NoRefresh = !State().bRan && State().Points == 10 && State().OldPoints == 0 &&
                    TextAt(403, 2, "Game over.", Graph::Red) && AreaIs(483, 1, 623, 11, Graph::DarkGray);
      },
      12101);
  Backend.FunctionKey(10, 12102);
  EXPECT_EQ(RingshotMain(), 0);
  EXPECT_TRUE(NoRefresh);
}

// ---- The pointer ----------------------------------------------------------------

TEST_F(MainLoopTest, HeldButtonFreezesTheGameUntilReleased) {
  Backend.FunctionKey(1, 100);
  Backend.Move(Engine::ButtonCellWidth * 5 + 10, 474, 400);
  Backend.Press(0, 400);
  TCounter BornWhileHeld = 0;
  // By 800 the target put at 300 has been overdue for 300 ticks. The probe itself still runs,
  // since the clock moves on while the program waits for the release.
  Backend.Do([&] { BornWhileHeld = State().TargetBorn; }, 800);
  Backend.Release(0, 900);
  TCounter BornAfter = 0;
  Backend.Do([&] { BornAfter = State().TargetBorn; }, 901);
  Backend.FunctionKey(10, 950);
  EXPECT_EQ(RingshotMain(), 0);
  EXPECT_EQ(BornWhileHeld, Noon + 300);  // overdue since 500, but nothing ran
  EXPECT_EQ(BornAfter, Noon + 900);      // replaced in the pass of the release
}

TEST_F(MainLoopTest, PressesDuringTheTopListActOnTheMainScreen) {
  Backend.FunctionKey(1, 100);
  Backend.FunctionKey(4, 500);  // ends the game
  bool Hidden = false;
  // Shows that the list is up when the click at 600 is posted.
  Backend.Do([&] { Hidden = !Platform::PointerShown(); }, 600);
  // The ended game leaves the target's position in the state, so the click still has a place to
  // go. It waits in the queue until the key at 700 closes the list.
  ClickTarget(600);
  Backend.Key(' ', 700);
  bool ScoredUnseen = false;
  Backend.Do(
      [&] {
        // The click scores although the game is over, and the black areas show that neither target
        // nor status text is on the screen.
        ScoredUnseen = !State().bRan && State().Points == 10 && State().Hits == 1 && State().HitFlag &&
                       AreaIs(7, 13, 623, 467, 0) && AreaIs(402, 1, 623, 11, 0) && Platform::PointerShown();
      },
      800);
  Backend.FunctionKey(10, 900);
  EXPECT_EQ(RingshotMain(), 0);
  EXPECT_TRUE(Hidden);
  EXPECT_TRUE(ScoredUnseen);
}

TEST_F(MainLoopTest, RunsWithoutAMouse) {
  // Has to come before RingshotMain, which looks for the mouse as it starts.
  Platform::SetMouseDriverInstalled(false);
  Backend.FunctionKey(1, 100);
  bool Playing = false;
  Backend.Do([&] { Playing = State().bRan && TargetShown(); }, 1000);
  Backend.FunctionKey(10, 1100);
  EXPECT_EQ(RingshotMain(), 0);
  EXPECT_TRUE(Playing);
  EXPECT_FALSE(F_Mouse::State().MousePresent);
  EXPECT_FALSE(Platform::GraphicsOpen());
}

// The status box says "Game over." where the points stood; the points go
// beside the picture as the game ends, before its name entry, and stay
// there through the next game. A game cut short by a restart has no end
// of its own.
TEST_F(MainLoopTest, EachGamesEndShowsItsPointsBesideThePicture) {
  Backend.FunctionKey(1, 10);
  // Sixteen clicks, from 100 to 10600, for a score that earns a name entry.
  for (int64_t T = 100; T < 11000; T += 700) ClickTarget(T);
  uint16_t PointsAtEnd = 0;
  // Read after the end at 12010 and before the name is typed, because the next game sets the
  // points back to 0.
  Backend.Do([&] { PointsAtEnd = State().Points; }, 12590);
  Backend.Type("Ann", 12600);
  Backend.Key(13, 12610);
  // This game has a hit but is cut off by the restart at 13000, and the one after it by F10, so
  // neither may leave a note.
  Backend.FunctionKey(1, 12700);
  ClickTarget(12800);
  Backend.FunctionKey(1, 13000);  // a restart
  Backend.FunctionKey(10, 13100);
  RingshotMain();
  ASSERT_GT(PointsAtEnd, 0);
  std::vector<std::string> Said;
  for (const auto& N : Backend.Notes()) {
    EXPECT_EQ(N.What, Platform::Backend::Note::LastGame);
    // Notes are stamped in nanoseconds, script times are hundredths of a second, so both bounds
    // are converted.
    EXPECT_GE(N.AtNs, int64_t{12000} * Platform::NsPerSec100);
    EXPECT_LT(N.AtNs, int64_t{12600} * Platform::NsPerSec100) << "told only after the name entry";
    Said.push_back(N.Text);
  }
  // Compares the whole list: exactly one note, with the points of the first game.
  EXPECT_EQ(Said, std::vector<std::string>{LastGameNote(PointsAtEnd)});
  EXPECT_EQ(LastGameNote(PointsAtEnd), "last game " + std::to_string(PointsAtEnd) + " points");
  EXPECT_EQ(LastGameNote(1), "last game 1 point");
}

}  // namespace
