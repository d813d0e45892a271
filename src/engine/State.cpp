// Engine state, the game clock and the random numbers.
#include <random>

#include "engine/Engine.h"
#include "engine/EngineInternal.h"
#include "platform/Dos.h"

namespace Engine {

// The one value each thread's calls act on.
thread_local constinit Platform::TBound<TState> Internal::Bound(
    "ringshot: the engine was used on a thread with no game bound to it", Platform::TUnbound::Abort);

namespace {

uint32_t Draw(TState& S) {
  ++S.Draws;
  return static_cast<uint32_t>(S.Generator());
}

int64_t TimeOfDayTicks() {
  uint16_t Hour = 0;
  uint16_t Minute = 0;
  uint16_t Second = 0;
  uint16_t Sec100 = 0;
  Dos::GetTime(Hour, Minute, Second, Sec100);
  return int64_t{Hour} * 360000 + int64_t{Minute} * 6000 + int64_t{Second} * 100 + Sec100;
}

void StartClock(TState& S, int64_t TimeOfDay) {
  S.ClockOrigin = TimeOfDay;
  S.MonoOrigin = Dos::GetMonotonicSec100();
  S.ClockStarted = true;
}

int64_t CurrentTicks(TState& S) {
  if (!S.ClockStarted) StartClock(S, TimeOfDayTicks());
  const int64_t Ticks = S.ClockOrigin + (Dos::GetMonotonicSec100() - S.MonoOrigin);
  if (S.PressWaits) Internal::TellPress(S, Ticks);
  return Ticks;
}

}  // namespace

void Internal::TellPress(TState& S, int64_t Ticks) {
  S.PressWaits = false;
  S.Waiting.SinceBorn = Wrap32(Ticks - S.WaitingBorn);
  S.Waiting.SinceStart = Wrap32(Ticks - S.WaitingStart);
  if (S.Presses != nullptr) S.Presses->Pressed(S.Waiting);
}

int64_t Internal::TicksAsTheyStand(const TState& S) {
  if (!S.ClockStarted) return 0;
  return S.ClockOrigin + (Dos::LastMonotonicSec100() - S.MonoOrigin);
}

void SetPressObserver(PressObserver* Observer) {
  TState& S = State();
  if (S.PressWaits) Internal::TellPress(S, Internal::TicksAsTheyStand(S));
  S.Presses = Observer;
}

void SetTicks(TCounter& Counter) { Counter = Internal::Wrap32(CurrentTicks(State())); }

int32_t GetTicks(TCounter Counter) { return Internal::Wrap32(CurrentTicks(State()) - Counter); }

int32_t LastTicks(TCounter Counter) {
  const TState& S = State();
  if (!S.ClockStarted) return 0;
  return Internal::Wrap32(Internal::TicksAsTheyStand(S) - Counter);
}

// Start-up's one reading of the time of day seeds the generator and sets the clock.
void Randomize() {
  const int64_t TimeOfDay = TimeOfDayTicks();
  StartClock(State(), TimeOfDay);
  SetRandomState(static_cast<uint32_t>(TimeOfDay), 0);
}

void SetRandomSource(TRandomSource NewSource) { State().Source = NewSource; }

// Our own mapping from the generator's 32-bit outputs to 0 .. Range - 1, so
// that every build and every standard library draws the same targets from
// the same seed (std::uniform_int_distribution is left to each library).
// Rejection keeps it uniform: of the 2^32 outputs, the top 2^32 mod Range
// would favour the low results, so they are drawn again; the rest map by
// remainder. At most one output in 65536 is drawn again for any Range.
uint16_t Random(uint16_t Range) {
  TState& S = State();
  if (Range == 0) return 0;
  if (S.Source != nullptr) return S.Source(Range);
  const uint64_t Outputs = uint64_t{1} << 32;
  const uint64_t Limit = Outputs - Outputs % Range;
  for (;;) {
    const uint32_t X = Draw(S);
    if (X < Limit) return static_cast<uint16_t>(X % Range);
  }
}

void GetRandomState(uint32_t& SeedOut, uint64_t& DrawsOut) {
  const TState& S = State();
  SeedOut = S.Seed;
  DrawsOut = S.Draws;
}

void SetRandomState(uint32_t NewSeed, uint64_t NewDraws) {
  TState& S = State();
  S.Seed = NewSeed;
  S.Draws = NewDraws;
  S.Generator.seed(NewSeed);
  S.Generator.discard(NewDraws);
}

void GetClockState(bool& Started, int64_t& Origin, int64_t& MonoAtOrigin) {
  const TState& S = State();
  Started = S.ClockStarted;
  Origin = S.ClockOrigin;
  MonoAtOrigin = S.MonoOrigin;
}

void SetClockState(bool Started, int64_t Origin, int64_t MonoAtOrigin) {
  TState& S = State();
  S.ClockStarted = Started;
  S.ClockOrigin = Origin;
  S.MonoOrigin = MonoAtOrigin;
}

void ResetUnit() { State() = TState{}; }

}  // namespace Engine
