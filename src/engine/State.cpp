// Engine state, the game clock and the random numbers.
#include <random>

#include "Dos.h"
#include "Engine.h"
#include "EngineInternal.h"

namespace Engine {

uint8_t Level = 0;
TCounter GameStart = 0;
TCounter TargetBorn = 0;
uint16_t TargetX = 0;
uint16_t TargetY = 0;
void* TargetImg = nullptr;
uint16_t TargetSize = 0;
uint16_t Points = 0;
uint16_t Hits = 0;
bool HitFlag = false;
int32_t PrevTicks = 0;
uint16_t OldPoints = 0;
uint32_t GamesStarted = 0;

namespace {

// The tick count is the time of day at start-up plus the time elapsed since
// then on a clock that never jumps: a game across midnight or a clock change
// plays on instead of freezing its target.
bool ClockStarted = false;
int64_t ClockOrigin = 0;  // ticks since midnight at the first reading
int64_t MonoOrigin = 0;   // the monotonic clock at that moment

std::mt19937 Generator;
uint32_t Seed = std::mt19937::default_seed;
uint64_t Draws = 0;  // 32-bit outputs taken since seeding

uint32_t Draw() {
  ++Draws;
  return static_cast<uint32_t>(Generator());
}
TRandomSource Source = nullptr;

int64_t TimeOfDayTicks() {
  uint16_t Hour = 0;
  uint16_t Minute = 0;
  uint16_t Second = 0;
  uint16_t Sec100 = 0;
  Dos::GetTime(Hour, Minute, Second, Sec100);
  return int64_t{Hour} * 360000 + int64_t{Minute} * 6000 + int64_t{Second} * 100 + Sec100;
}

void StartClock(int64_t TimeOfDay) {
  ClockOrigin = TimeOfDay;
  MonoOrigin = Dos::GetMonotonicSec100();
  ClockStarted = true;
}

int64_t CurrentTicks() {
  if (!ClockStarted) StartClock(TimeOfDayTicks());
  return ClockOrigin + (Dos::GetMonotonicSec100() - MonoOrigin);
}

}  // namespace

void SetTicks(TCounter& Counter) { Counter = Internal::Wrap32(CurrentTicks()); }

int32_t GetTicks(TCounter Counter) { return Internal::Wrap32(CurrentTicks() - Counter); }

int32_t LastTicks(TCounter Counter) {
  if (!ClockStarted) return 0;
  return Internal::Wrap32(ClockOrigin + (Dos::LastMonotonicSec100() - MonoOrigin) - Counter);
}

// Start-up's one reading of the time of day seeds the generator and sets the clock.
void Randomize() {
  const int64_t TimeOfDay = TimeOfDayTicks();
  StartClock(TimeOfDay);
  SetRandomState(static_cast<uint32_t>(TimeOfDay), 0);
}

void SetRandomSource(TRandomSource NewSource) { Source = NewSource; }

// Our own mapping from the generator's 32-bit outputs to 0 .. Range - 1, so
// that every build and every standard library draws the same targets from
// the same seed (std::uniform_int_distribution is left to each library).
// Rejection keeps it uniform: of the 2^32 outputs, the top 2^32 mod Range
// would favour the low results, so they are drawn again; the rest map by
// remainder. At most one output in 65536 is drawn again for any Range.
uint16_t Random(uint16_t Range) {
  if (Range == 0) return 0;
  if (Source != nullptr) return Source(Range);
  const uint64_t Outputs = uint64_t{1} << 32;
  const uint64_t Limit = Outputs - Outputs % Range;
  for (;;) {
    const uint32_t X = Draw();
    if (X < Limit) return static_cast<uint16_t>(X % Range);
  }
}

void GetRandomState(uint32_t& SeedOut, uint64_t& DrawsOut) {
  SeedOut = Seed;
  DrawsOut = Draws;
}

void SetRandomState(uint32_t NewSeed, uint64_t NewDraws) {
  Seed = NewSeed;
  Draws = NewDraws;
  Generator.seed(NewSeed);
  Generator.discard(NewDraws);
}

void GetClockState(bool& Started, int64_t& Origin, int64_t& MonoAtOrigin) {
  Started = ClockStarted;
  Origin = ClockOrigin;
  MonoAtOrigin = MonoOrigin;
}

void SetClockState(bool Started, int64_t Origin, int64_t MonoAtOrigin) {
  ClockStarted = Started;
  ClockOrigin = Origin;
  MonoOrigin = MonoAtOrigin;
}

void ResetUnit() {
  Internal::ResetShell();
  Internal::ResetState();
  Internal::ResetToplist();
}

void Internal::ResetState() {
  Level = 0;
  GameStart = 0;
  TargetBorn = 0;
  TargetX = 0;
  TargetY = 0;
  TargetImg = nullptr;
  TargetSize = 0;
  Points = 0;
  Hits = 0;
  HitFlag = false;
  PrevTicks = 0;
  OldPoints = 0;
  ClockStarted = false;
  ClockOrigin = 0;
  MonoOrigin = 0;
  SetRandomState(std::mt19937::default_seed, 0);
  GamesStarted = 0;
  Source = nullptr;
}

}  // namespace Engine
