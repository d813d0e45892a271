// A replay is a game from its start: a start no real program can have been
// in, or steps that never start a game, are refused as damaged, and what a
// file can make a re-run cost stays bounded whatever it claims.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "replay/Replay.h"

namespace {

namespace fs = std::filesystem;
using Platform::Event;

Replay::TGame RealGame() {
  Replay::TGame G;
  std::string Why;
  EXPECT_TRUE(Replay::Load(RINGSHOT_SOURCE_DIR "/tests/replay/golden/desktop-short-game.replay", G, Why)) << Why;
  return G;
}

// Through the file and a re-run, as --verify takes it: "" when both accept
// it, else the reason given.
std::string Refusal(const Replay::TGame& G) {
  const std::vector<uint8_t> Bytes = Replay::Encode(G);
  Replay::TGame Back;
  std::string Why;
  if (!Replay::Decode(Bytes.data(), Bytes.size(), Back, Why)) return Why;
  Replay::TOutcome Out;
  if (!Replay::Run(Back, Out, Why)) return Why;
  return "";
}

// The mouse driver's fields in the platform's state: after its version, the
// drawing settings and the keys waiting.
size_t MouseAt(const std::vector<uint8_t>& Core) { return 15 + 1 + Core[15] + 1; }
enum Field : size_t {
  HideCounter = 1,
  PointerX = 3,
  PointerY = 5,
  MaxX = 9,
  MaxY = 13,
  PressCount = 17,
  PressX = 19,
  PressY = 21,
  ReleaseX = 25,
  RightPressY = 33
};
void Put16(std::vector<uint8_t>& Core, size_t Field, int Value) {
  const size_t At = MouseAt(Core) + Field;
  Core[At] = static_cast<uint8_t>(Value & 0xFF);
  Core[At + 1] = static_cast<uint8_t>(Value >> 8 & 0xFF);
}

// The pointer on the button bar with a left press waiting at X, Y.
void PressOnBar(Replay::TGame& G, int X, int Y) {
  Put16(G.Start.Core, PointerX, 100);
  Put16(G.Start.Core, PointerY, 470);
  Put16(G.Start.Core, PressCount, 1);
  Put16(G.Start.Core, PressX, X);
  Put16(G.Start.Core, PressY, Y);
}

// How long the clock has run before the game in Played: a whole game and
// a second and a half of its last target's overtime.
constexpr int64_t RunBefore = 12150;

// As though a game had run at level Level to its end: the clock first read
// RunBefore earlier (the ticks the recording's steps reach stay the same),
// the game started then, its target placed at the clock's last reading,
// and a second of overtime shown.
void Played(Replay::TGame& G, uint8_t Level) {
  G.Start.ClockOrigin -= RunBefore;
  G.Start.MonoOrigin -= RunBefore;
  G.Start.Level = Level;
  G.Start.GameStart = static_cast<int32_t>(G.Start.ClockOrigin);
  G.Start.TargetBorn = static_cast<int32_t>(G.Start.ClockOrigin + RunBefore);
  G.Start.PrevTicks = -100;
  G.Start.TargetX = 300;
  G.Start.TargetY = 200;
}

TEST(StartState, WhatNoRealProgramCanHaveBeenInIsRefused) {
  ASSERT_EQ(Refusal(RealGame()), "");
  struct Case {
    const char* What;
    std::function<void(Replay::TGame&)> Make;
  } Cases[] = {
      {"a press in the bar at x 700", [](Replay::TGame& G) { PressOnBar(G, 700, 470); }},
      {"a press in the bar at x -32768", [](Replay::TGame& G) { PressOnBar(G, -32768, 470); }},
      {"a press below the screen", [](Replay::TGame& G) { PressOnBar(G, 100, 480); }},
      {"a release right of the screen", [](Replay::TGame& G) { Put16(G.Start.Core, ReleaseX, 640); }},
      {"a right press above the screen", [](Replay::TGame& G) { Put16(G.Start.Core, RightPressY, -1); }},
      {"pointer limits past the screen", [](Replay::TGame& G) { Put16(G.Start.Core, MaxX, 700); }},
      {"pointer limits below the screen", [](Replay::TGame& G) { Put16(G.Start.Core, MaxY, 480); }},
      {"level 11", [](Replay::TGame& G) { G.Start.Level = 11; }},
      {"a game claimed with no game ever run", [](Replay::TGame& G) { G.Start.Ran = true; }},
      {"a target placed with no game ever run",
       [](Replay::TGame& G) {
         G.Start.TargetX = 300;
         G.Start.TargetY = 200;
       }},
      {"points scored with no game ever run", [](Replay::TGame& G) { G.Start.Points = 11; }},
      {"two hits with no game ever run",
       [](Replay::TGame& G) {
         G.Start.Points = 10;
         G.Start.Hits = 2;
         G.Start.HitFlag = true;
       }},
      {"a hit that scored nothing with no game ever run",
       [](Replay::TGame& G) {
         G.Start.Hits = 1;
         G.Start.HitFlag = true;
       }},
      {"points with no hit and no game ever run", [](Replay::TGame& G) { G.Start.Points = 5; }},
      {"a target hit with none ever counted", [](Replay::TGame& G) { G.Start.HitFlag = true; }},
      {"two points with no game ever run",
       [](Replay::TGame& G) {
         G.Start.Points = 2;
         G.Start.Hits = 1;
         G.Start.HitFlag = true;
       }},
      {"a game under way with no target",
       [](Replay::TGame& G) {
         Played(G, 3);
         G.Start.Ran = true;
         G.Start.TargetX = G.Start.TargetY = 0;
       }},
      {"a target across the field's right edge",
       [](Replay::TGame& G) {
         Played(G, 1);
         G.Start.TargetX = 543;
       }},
      {"a target on the field's top edge",
       [](Replay::TGame& G) {
         Played(G, 1);
         G.Start.TargetY = 12;
       }},
      {"more points than a game can make",
       [](Replay::TGame& G) {
         Played(G, 10);
         G.Start.Points = G.Start.OldPoints = 2421;
       }},
      {"more time shown than a game has",
       [](Replay::TGame& G) {
         Played(G, 1);
         G.Start.PrevTicks = 12101;
       }},
      {"the time shown before a game's first pass",
       [](Replay::TGame& G) {
         Played(G, 1);
         G.Start.PrevTicks = 12001;
       }},
      {"less time shown than the clock has run since the game's start",
       [](Replay::TGame& G) {
         Played(G, 1);
         G.Start.PrevTicks = static_cast<int32_t>(12000 - RunBefore - 1);
       }},
      {"a game started before the clock's first reading",
       [](Replay::TGame& G) {
         Played(G, 1);
         G.Start.GameStart = G.Start.TargetBorn = static_cast<int32_t>(G.Start.ClockOrigin - 1);
       }},
      {"a target born after the clock's last reading",
       [](Replay::TGame& G) {
         Played(G, 1);
         G.Start.TargetBorn = static_cast<int32_t>(G.Start.ClockOrigin + RunBefore + 1);
       }},
      {"a game clock wrapped past 32 bits", [](Replay::TGame& G) { G.Start.MonoOrigin -= (int64_t{1} << 31); }},
      {"a pointer the mouse layer shows hidden in the driver",
       [](Replay::TGame& G) { Put16(G.Start.Core, HideCounter, -1); }},
      {"a time of day past midnight", [](Replay::TGame& G) { G.Start.ClockOrigin = 24 * 360000; }},
      {"a time of day before midnight", [](Replay::TGame& G) { G.Start.ClockOrigin = -1; }},
      {"three mouse buttons", [](Replay::TGame& G) { G.Start.NButton = 3; }},
      {"a pointer shown with no mouse", [](Replay::TGame& G) { G.Start.MousePresent = false; }},
  };
  for (const Case& C : Cases) {
    Replay::TGame G = RealGame();
    C.Make(G);
    const std::string Why = Refusal(G);
    EXPECT_EQ(Why.rfind("damaged: ", 0), 0u) << C.What << ": " << Why;
  }
  // What real programs can have been in, at the edges of the above.
  const Case Real[] = {
      // The most points a game can make: 241 targets, one at level 1, ten
      // at each of levels 2 to 9, the rest of the 120 s and the one lifetime
      // of lateness at level 10; the target at its far corner; the last
      // time shown as late as the clock allows.
      {"the most points, the far corner, the most overtime shown",
       [](Replay::TGame& G) {
         Played(G, 10);
         G.Start.TargetX = 542;
         G.Start.TargetY = 386;
         G.Start.Points = G.Start.OldPoints = 2420;
         G.Start.PrevTicks = static_cast<int32_t>(12000 - RunBefore);
       }},
      {"a game's full time shown",
       [](Replay::TGame& G) {
         Played(G, 1);
         G.Start.PrevTicks = 12000;
       }},
      {"a bull's-eye at the empty field's corner before any game",
       [](Replay::TGame& G) {
         G.Start.Points = 10;
         G.Start.Hits = 1;
         G.Start.HitFlag = true;
       }},
      {"an outer ring there",
       [](Replay::TGame& G) {
         G.Start.Points = 1;
         G.Start.Hits = 1;
         G.Start.HitFlag = true;
       }},
  };
  for (const Case& C : Real) {
    Replay::TGame G = RealGame();
    C.Make(G);
    EXPECT_EQ(Refusal(G), "") << C.What;
  }
}

TEST(StartState, StepsThatStartNoGameAreRefused) {
  struct Case {
    const char* What;
    std::function<void(Replay::TGame&)> Make;
  } Cases[] = {
      {"no steps, a game claimed under way",
       [](Replay::TGame& G) {
         G.Steps.clear();
         Played(G, 5);
         G.Start.Ran = true;
         G.Start.Points = G.Start.OldPoints = 600;
       }},
      {"the steps without the key that started the game", [](Replay::TGame& G) { G.Steps.erase(G.Steps.begin()); }},
  };
  for (const Case& C : Cases) {
    Replay::TGame G = RealGame();
    C.Make(G);
    EXPECT_EQ(Refusal(G), "damaged: no game starts in it") << C.What;
  }
}

// The game's ticks are the time of day at the clock's first reading plus the
// monotonic clock since: a step before that reading, or one taking the ticks
// past 32 bits (the counts the game keeps would wrap), is no real clock.
TEST(StartState, ClockStepsOutsideTheGamesTicksAreRefused) {
  struct Case {
    const char* What;
    int64_t Sec100;
  } Cases[] = {
      {"before the first reading", -1},
      {"past 32 bits of ticks", int64_t{1} << 31},
  };
  for (const Case& C : Cases) {
    Replay::TGame G = RealGame();
    const int64_t Mono = G.Start.MonoOrigin, TimeOfDay = G.Start.ClockOrigin;
    const int64_t At = C.Sec100 < 0 ? Mono - 1 : Mono + (C.Sec100 - TimeOfDay);
    G.Steps.push_back({G.Steps.back().Point + 1, Event::MakeTime(At)});
    EXPECT_EQ(Refusal(G), "damaged: a clock step in it is out of range") << C.What;
  }
  // The last tick before the wrap is a clock's.
  Replay::TGame G = RealGame();
  const int64_t Last = G.Start.MonoOrigin + ((int64_t{1} << 31) - 1 - G.Start.ClockOrigin);
  G.Steps.push_back({G.Steps.back().Point + 1, Event::MakeTime(Last)});
  const std::vector<uint8_t> Bytes = Replay::Encode(G);
  Replay::TGame Back;
  std::string Why;
  EXPECT_TRUE(Replay::Decode(Bytes.data(), Bytes.size(), Back, Why)) << Why;
}

// The files made by tools/maintain/craft_replays.py, each with its checksum
// right and (where it re-ran at all) its result made to match.
TEST(StartState, CraftedFilesAreRefusedAsDamaged) {
  struct Case {
    const char* File;
    const char* Said;
  } Cases[] = {
      {"press-in-bar-at-x-700", "damaged: its start state is impossible"},
      {"press-in-bar-at-x-minus-32768", "damaged: its start state is impossible"},
      {"clock-far-then-2000000-steps", "damaged: it holds too many steps"},
      {"clock-far-then-100000-steps", "damaged: a clock step in it is out of range"},
      {"running-game-60000-points-no-steps", "damaged: its points are more than a game can make"},
      {"running-game-target-outside-field", "damaged: its target is outside the field"},
      {"steps-without-the-start", "damaged: no game starts in it"},
  };
  const fs::path Dir = fs::path(RINGSHOT_SOURCE_DIR) / "tests" / "replay" / "crafted";
  for (const Case& C : Cases) {
    Replay::TGame G;
    std::string Why;
    ASSERT_TRUE(fs::is_regular_file(Dir / C.File)) << C.File;
    if (Replay::Load((Dir / C.File).string(), G, Why)) {
      Replay::TOutcome Out;
      EXPECT_FALSE(Replay::Run(G, Out, Why)) << C.File;
    }
    EXPECT_EQ(Why, C.Said) << C.File;
  }
  // A game nobody touched whose clock ticks a hundredth every delivery
  // point: within the bounds, so taken, and its re-run ends with the game.
  Replay::TGame G;
  std::string Why;
  ASSERT_TRUE(Replay::Load((Dir / "clock-200000-steps-one-repeat").string(), G, Why)) << Why;
  Replay::TOutcome Out;
  ASSERT_TRUE(Replay::Run(G, Out, Why)) << Why;
  EXPECT_EQ(Out.Result, G.Recorded);
  EXPECT_LT(Out.StepsUsed, 20'000u);
}

}  // namespace
