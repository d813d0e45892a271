// Time of day from the backend, and the game's monotonic clock, which only
// Time events move.
#include "Dos.h"
#include "PlatformInternal.h"

namespace Dos {

void GetTime(uint16_t& Hour, uint16_t& Minute, uint16_t& Second, uint16_t& Sec100) {
  int H = 0, M = 0, S = 0, C = 0;
  Platform::Internal::Current().LocalTime(H, M, S, C);
  Platform::Internal::NoteClockRead(Platform::Internal::PollClock());
  Hour = static_cast<uint16_t>(H);
  Minute = static_cast<uint16_t>(M);
  Second = static_cast<uint16_t>(S);
  Sec100 = static_cast<uint16_t>(C);
}

int64_t GetMonotonicSec100() {
  const int64_t Sec100 = Platform::Internal::PollClock();
  Platform::Internal::NoteClockRead(Sec100);
  return Sec100;
}

int64_t LastMonotonicSec100() { return Platform::ClockSec100(); }

}  // namespace Dos
