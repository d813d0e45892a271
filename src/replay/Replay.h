// Replays: every game recorded as the exact stream of events the game saw,
// with the state it started from, and played back to the same pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "platform/Clock.h"
#include "platform/Platform.h"

namespace Replay {

// One event as recorded: the delivery point it took effect at, counted from
// the start of the game's first pass.
struct TStep {
  uint64_t Point = 0;
  Platform::Event E;
  bool operator==(const TStep&) const = default;
};

// Everything a game's course depends on at its start: the state of the
// program when the pass that started the game began. StartFields.h lists
// how each field is written and where the program keeps it.
struct TStart {
  // When it was played: local date and time.
  uint16_t Year = 0;
  uint8_t Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
  // The random generator: its seed and the 32-bit draws taken since.
  uint32_t Seed = 0;
  uint64_t Draws = 0;
  // The clock: ticks of the time of day at its first reading and the
  // monotonic clock then.
  int64_t ClockOrigin = 0;
  int64_t MonoOrigin = 0;
  // The engine's variables (a game may be restarted while one runs).
  bool Ran = false;
  uint8_t Level = 0;
  int32_t GameStart = 0, TargetBorn = 0, PrevTicks = 0;
  uint16_t TargetX = 0, TargetY = 0, Points = 0, OldPoints = 0;
  uint16_t Hits = 0;  // carried across games, as is HitFlag
  bool HitFlag = false;
  // The top list as it stood (the name entry depends on it).
  Engine::TTop Toplist[Engine::TopCount] = {};
  // The mouse layer's flags.
  bool MousePresent = false, MouseVisible = false;
  uint8_t NButton = 0;
  // The platform core (Platform::SaveCoreState): drawing settings, keys
  // waiting, the mouse driver, the clock.
  std::vector<uint8_t> Core;
  // The button bar (rows 468..479) as it differs from the freshly drawn main
  // screen: the cells pressed before hold their fill colour where the fresh
  // bar holds the background's number. Empty: no difference.
  std::vector<uint8_t> BarXor;
  bool operator==(const TStart&) const = default;
};

// The rows of the button bar, whose look before a game depends on the cells
// pressed before it; everywhere else a game starts from the main screen.
constexpr int BarTop = Engine::ButtonsRect.Y1;
constexpr int BarBytes = (Engine::ButtonsRect.Y2 - Engine::ButtonsRect.Y1 + 1) * Platform::ScreenWidth;

// How it ended.
struct TResult {
  uint16_t Score = 0;
  uint16_t Hits = 0;  // targets hit in this game
  uint8_t Level = 0;
  uint64_t PictureSum = 0;  // of the final picture (colour numbers and background)
  bool operator==(const TResult&) const = default;
};

// What a replay may hold, for the recorder and every reader alike. A
// pointer reporting a thousand times a second through a whole game and a
// minute of name entry makes some 194,000 steps over 904,000 delivery
// points; these leave five times that for faster pointers and longer
// screens, and bound what a re-run of any file can cost: its steps held
// (32 bytes each) and its passes, at most PointsPastTheEnd after its last
// step.
constexpr uint64_t MaxSteps = 1'000'000;
constexpr uint64_t MaxPoints = 5'000'000;
// Of those steps, keys and button presses and releases: each may redraw a
// cell or a whole screen, so a file of nothing else would cost many times
// the moves and clock steps above. Ten presses a second through the game
// and a long name entry make a few thousand; this leaves ten times that.
constexpr uint64_t MaxInputSteps = 50'000;
constexpr uint64_t PointsPastTheEnd = 10'000;
// The clocks' range, in hundredths either way of zero.
using Platform::MaxClock;

// The file's format version. Version 1 recorded a game left by a restart
// with the fresh game's score 0 and level; from 2 on it keeps what it had.
constexpr uint8_t FormatVersion = 2;
constexpr uint8_t FirstRestartKeepingVersion = 2;

// A key, or a button pressed or released: what MaxInputSteps counts.
inline bool IsInputStep(const Platform::Event& E) {
  using K = Platform::Event::Kind;
  return E.What == K::Key || E.What == K::ExtendedKey || E.What == K::ButtonDown || E.What == K::ButtonUp;
}

struct TGame {
  uint8_t Version = FormatVersion;  // the rule its result was recorded by
  TStart Start;
  std::vector<TStep> Steps;
  TResult Recorded;
};

// The file: encodes and decodes; false with a one-line reason for a damaged,
// truncated or foreign file.
std::vector<uint8_t> Encode(const TGame& Game);
bool Decode(const uint8_t* Data, size_t Size, TGame& Game, std::string& Why);
bool Load(const std::string& Path, TGame& Game, std::string& Why);

// How a re-run left the game: its time ran out, a new game was started over
// it, the program was left (F10, a close, or the file's events ran out), the
// top list was shown over it before its time, or it ran on past the file's
// last step.
enum class TEnd : uint8_t { TimeUp, Restarted, Left, Stopped, RanOn };

// What a re-run of the game produced.
struct TOutcome {
  TResult Result;
  std::vector<Engine::TPress> Presses;  // every look CheckMouse took at presses
  std::vector<Engine::TShown> Targets;  // every target that appeared, in order
  uint64_t StepsUsed = 0;               // steps delivered before the game ended
  bool StoppedEarly = false;            // watching: the player stopped it before its end
  uint64_t PointsUsed = 0;              // delivery points the re-run went through
  TEnd End = TEnd::RanOn;
};

// Re-runs the game with no window, as fast as the machine allows; the top
// list is never written. False with a reason when the run could not be made.
bool Run(const TGame& Game, TOutcome& Out, std::string& Why);

}  // namespace Replay
