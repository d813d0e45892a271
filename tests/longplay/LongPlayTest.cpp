// Four hours of play in one run of the program on the scripted clock: 120
// games back to back with clicks on and off the target, stray keys, the top
// list now and then and a name typed whenever a score earns one. Over the
// whole session nothing may leak or grow, and the timing may not drift: every
// game lasts from 120 s to 122 s and every target lives exactly as long as
// its level allows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "Harness.h"
#include "engine/Engine.h"
#include "machine/Ringshot.h"
#include "platform/Graph.h"
#include "platform/Heap.h"
#include "platform/Keys.h"
#include "platform/Platform.h"
#include "platform/backends/scripted/ScriptedBackend.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RINGSHOT_LSAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define RINGSHOT_LSAN 1
#endif
#ifdef RINGSHOT_LSAN
#include <sanitizer/lsan_interface.h>
// From the sanitizer run-time (its header does not come with every compiler).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace {

using namespace Engine;

constexpr int Games = 120;
constexpr int64_t GameSlot = 12800;  // hundredths from one F1 to the next
constexpr int64_t NameAt = 12300;    // after any game has ended
constexpr int64_t QuietAt = 11900;   // no stray keys from here: they would go into the name

// The scripted backend that also notes when games start and end. The clock
// moves only while the program waits, so the first wait after bRan changed
// happens at the very tick of the change.
class TimingBackend : public Scripted::ScriptedBackend {
 public:
  std::vector<int64_t> Starts, Ends;

  void WaitEvents(int64_t DeadlineNs) override {
    if (State().bRan != Running) {
      Running = State().bRan;
      (Running ? Starts : Ends).push_back(Now());
    }
    ScriptedBackend::WaitEvents(DeadlineNs);
  }

 private:
  bool Running = false;
};

long ResidentBytes() {
  long Pages = 0, Resident = 0;
  FILE* F = std::fopen("/proc/self/statm", "r");
  if (!F) return -1;
  const int Got = std::fscanf(F, "%ld %ld", &Pages, &Resident);
  std::fclose(F);
  return Got == 2 ? Resident * sysconf(_SC_PAGESIZE) : -1;
}

// Bytes the program holds on the C++ heap right now (under ASan not counting
// freed blocks it keeps in quarantine).
long LiveHeapBytes() {
#ifdef RINGSHOT_LSAN
  return static_cast<long>(__sanitizer_get_current_allocated_bytes());
#else
  const struct mallinfo2 M = mallinfo2();
  return static_cast<long>(M.uordblks + M.hblkhd);
#endif
}

class LongPlayTest : public Harness::GameTest {
 protected:
  TimingBackend Timed;
  std::mt19937 Rng{20260101};
  size_t HeapInGame = 0;
  std::vector<size_t> HeapAfterGame;
  long RssAfterWarmUp = 0, RssAtEnd = 0;
  long LiveAfterWarmUp = 0, LiveAtEnd = 0;
  int NamesTyped = 0, ToplistShown = 0;

  int Uniform(int Lo, int Hi) { return std::uniform_int_distribution<int>(Lo, Hi)(Rng); }

  // A keystroke the main loop drops: a letter, F2, F3, F5..F9 or a cursor key.
  void StrayKey(int64_t At) {
    static const uint8_t Extended[] = {Keys::Function(2), Keys::Function(3), Keys::Function(5), Keys::Function(6),
                                       Keys::Function(7), Keys::Function(8), Keys::Function(9), Keys::Up,
                                       Keys::Left,        Keys::Right,       Keys::Down};
    if (Uniform(0, 1) == 0) {
      Timed.Key(static_cast<uint8_t>(Uniform(32, 126)), At);
    } else {
      Timed.ExtendedKey(Extended[Uniform(0, sizeof Extended - 1)], At);
    }
  }

  void ScheduleGame(int Game, int64_t T) {
    Timed.FunctionKey(1, T);
    // Every fourth game a player who rarely hits: the levels stay low and the
    // game's end comes up to a long lifetime late.
    const int Aim = Game % 4 == 1 ? 3 : 70;
    for (int64_t At = T + Uniform(5, 40); At < T + QuietAt; At += Uniform(8, 50)) {
      const int What = Uniform(0, 99);
      if (What < Aim) {
        // At the target, sometimes too far off to count.
        const int DX = Uniform(-36, 36), DY = Uniform(-20, 20);
        Timed.Do(
            [DX, DY] {
              Platform::Post(Platform::Event::MakeMove(State().TargetX + 40 + DX, State().TargetY + 40 + DY));
              Platform::Post(Platform::Event::MakeButton(0, true));
              Platform::Post(Platform::Event::MakeButton(0, false));
            },
            At);
      } else if (What < 90 || Aim < 70) {
        Timed.Click(Uniform(FieldRect.X1 + 1, FieldRect.X2 - 1), Uniform(FieldRect.Y1 + 1, FieldRect.Y2 - 1), At);
      } else {
        StrayKey(At);
      }
    }
    // A name, with a slip corrected now and then, or Esc; on the main screen
    // these keys are dropped.
    Timed.Do([this] { NamesTyped += TextAt(231, 60, "You have new highscore!", Graph::LightBlue) ? 1 : 0; },
             T + NameAt);
    if (Uniform(0, 7) == 0) {
      Timed.Key(27, T + NameAt);
    } else {
      std::string Name;
      const int Len = Uniform(1, 16);
      for (int I = 0; I < Len; ++I) Name += static_cast<char>(Uniform(0, 3) == 0 ? 8 : Uniform(33, 254));
      Timed.Type(Name, T + NameAt);
      Timed.Key(13, T + NameAt);
    }
    if (Game % 5 == 4) {
      Timed.FunctionKey(4, T + NameAt + 100);
      Timed.Do([this] { ToplistShown += TextAt(279, 60, "Top scores:", Graph::LightBlue) ? 1 : 0; }, T + NameAt + 150);
      Timed.Key(' ', T + NameAt + 200);
    }
    Timed.Do(
        [this, Game, T] {
          HeapAfterGame.push_back(Heap::InUse());
          if (Game == 9) {
            RssAfterWarmUp = ResidentBytes();
            LiveAfterWarmUp = LiveHeapBytes();
          }
          if (Game + 1 < Games) {
            ScheduleGame(Game + 1, T + GameSlot);
          } else {
            RssAtEnd = ResidentBytes();
            LiveAtEnd = LiveHeapBytes();
            Timed.Quit();
          }
        },
        T + GameSlot - 10);
  }
};

TEST_F(LongPlayTest, HoursOfPlayKeepMemoryAndTiming) {
  Platform::SetBackend(&Timed);
  Timed.Starts.reserve(Games + 1);
  Timed.Ends.reserve(Games + 1);
  HeapAfterGame.reserve(Games);
  ScheduleGame(0, 100);

  // Lifetimes measured per level, and the ones that were off.
  std::array<int, 11> Measured{};
  std::vector<std::string> Off;
  InitProgram();
  HeapInGame = Heap::InUse();
  TCounter Born = State().TargetBorn;
  uint8_t BornLevel = 0;
  bool BornInGame = false;
  do {
    const bool WasRunning = State().bRan;
    MainLoopPass();
    if (State().TargetBorn == Born) continue;
    // A replacement during a game; the one that ends it may wait for a name.
    if (WasRunning && State().bRan && BornInGame) {
      const int32_t Lived = State().TargetBorn - Born;
      const int32_t Lifetime = Engine::Lifetime(BornLevel);
      ++Measured[BornLevel];
      if (Lived < Lifetime || Lived > Lifetime + 1)
        Off.push_back("level " + std::to_string(BornLevel) + ": " + std::to_string(Lived));
    }
    Born = State().TargetBorn;
    BornLevel = State().Level;
    BornInGame = State().bRan;
  } while (!State().bExit);
  CleanUp();

  int64_t Shortest = INT64_MAX, Longest = 0;
  for (size_t G = 0; G < Timed.Ends.size() && G < Timed.Starts.size(); ++G) {
    Shortest = std::min(Shortest, Timed.Ends[G] - Timed.Starts[G]);
    Longest = std::max(Longest, Timed.Ends[G] - Timed.Starts[G]);
  }
  std::string PerLevel;
  for (int L = 1; L <= 10; ++L) PerLevel += " " + std::to_string(Measured[L]);
  std::printf(
      "%d games in %.1f h of game time, %lld to %lld ticks long; lifetimes measured per level:%s; "
      "%d names, %d top lists; heap in use %ld -> %ld bytes, resident %ld -> %ld KiB\n",
      Games, static_cast<double>(Timed.Now()) / 360000.0, static_cast<long long>(Shortest),
      static_cast<long long>(Longest), PerLevel.c_str(), NamesTyped, ToplistShown, LiveAfterWarmUp, LiveAtEnd,
      RssAfterWarmUp >> 10, RssAtEnd >> 10);
  EXPECT_FALSE(Timed.RanOut());
  EXPECT_EQ(Heap::InUse(), State().FirstState);
  ASSERT_EQ(HeapAfterGame.size(), static_cast<size_t>(Games));
  for (int G = 0; G < Games; ++G) EXPECT_EQ(HeapAfterGame[G], HeapInGame) << "after game " << G + 1;

  ASSERT_EQ(Timed.Starts.size(), static_cast<size_t>(Games));
  ASSERT_EQ(Timed.Ends.size(), static_cast<size_t>(Games));
  for (int G = 0; G < Games; ++G) {
    EXPECT_EQ(Timed.Starts[G], 100 + G * GameSlot) << "game " << G + 1;
    const int64_t Length = Timed.Ends[G] - Timed.Starts[G];
    EXPECT_GE(Length, GameTime) << "game " << G + 1;
    EXPECT_LE(Length, GameTime + 200) << "game " << G + 1;
  }
  EXPECT_TRUE(Off.empty()) << Off.size() << " lifetimes off, first " << Off.front();
  // The session reached the short lifetimes of the high levels.
  for (int L = 1; L <= 9; ++L) EXPECT_GT(Measured[L], 0) << "no target of level " << L;
  EXPECT_GT(NamesTyped, 10);
  EXPECT_EQ(ToplistShown, Games / 5);

  // Live heap: the same after the warm-up as at the end, give or take the
  // allocator's bookkeeping. Resident memory: room for what ASan keeps of
  // freed blocks; a leak of a few bytes a pass would still show.
  EXPECT_LT(LiveAtEnd - LiveAfterWarmUp, 64L << 10)
      << "heap in use grew from " << LiveAfterWarmUp << " to " << LiveAtEnd;
  ASSERT_GT(RssAfterWarmUp, 0);
  EXPECT_LT(RssAtEnd - RssAfterWarmUp, 16L << 20)
      << "resident memory grew from " << RssAfterWarmUp << " to " << RssAtEnd;
#ifdef RINGSHOT_LSAN
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}

}  // namespace
