// Time of day and the monotonic clock, as the backend tells them.
#include "Dos.h"
#include "PlatformInternal.h"

namespace Dos {

void GetTime(uint16_t& Hour, uint16_t& Minute, uint16_t& Second, uint16_t& Sec100) {
  Platform::Backend& B = Platform::Internal::Current();
  int H = 0, M = 0, S = 0, C = 0;
  B.LocalTime(H, M, S, C);
  Platform::Internal::NoteClockRead(B.MonotonicNs() / 10'000'000);
  Hour = static_cast<uint16_t>(H);
  Minute = static_cast<uint16_t>(M);
  Second = static_cast<uint16_t>(S);
  Sec100 = static_cast<uint16_t>(C);
}

int64_t GetMonotonicSec100() {
  const int64_t Sec100 = Platform::Internal::Current().MonotonicNs() / 10'000'000;
  Platform::Internal::NoteClockRead(Sec100);
  return Sec100;
}

}  // namespace Dos
