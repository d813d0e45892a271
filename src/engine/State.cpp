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

namespace {

// The tick count is the time of day at start-up plus the time elapsed since
// then on a clock that never jumps: a game across midnight or a clock change
// plays on instead of freezing its target.
bool ClockStarted = false;
int64_t ClockOrigin = 0;  // ticks since midnight at the first reading
int64_t MonoOrigin = 0;   // the monotonic clock at that moment

std::mt19937 Generator;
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
  Generator.seed(static_cast<std::mt19937::result_type>(TimeOfDay));
}

void SetRandomSource(TRandomSource NewSource) { Source = NewSource; }

uint16_t Random(uint16_t Range) {
  if (Range == 0) return 0;
  if (Source != nullptr) return Source(Range);
  std::uniform_int_distribution<uint16_t> Uniform(0, static_cast<uint16_t>(Range - 1));
  return Uniform(Generator);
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
  Generator.seed(std::mt19937::default_seed);
  Source = nullptr;
}

}  // namespace Engine
