// The DOS and BIOS services: time of day from the backend, the game's
// monotonic clock (which only Time events move), and the software
// interrupts: the mouse driver on 33h, the video BIOS mode query on 10h.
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

namespace {

// What GetIntVec hands out for a handled interrupt.
unsigned char MouseEntry, VideoEntry;

}  // namespace

void Intr(uint8_t IntNo, Registers& Regs) {
  if (IntNo == 0x33) {
    Platform::Internal::MouseInterrupt(Regs);
  } else if (IntNo == 0x10) {
    if (Hi(Regs.AX) == 0x0F) {
      // AL mode, AH columns, BH page.
      Regs.AX = static_cast<uint16_t>(80 << 8 | (Platform::GraphicsOpen() ? 0x12 : 0x03));
      Regs.BX = static_cast<uint16_t>(Regs.BX & 0x00FF);
    }
  }
}

void GetIntVec(uint8_t IntNo, void*& Vector) {
  if (IntNo == 0x33)
    Vector = Platform::Internal::MouseDriverInstalled() ? &MouseEntry : nullptr;
  else if (IntNo == 0x10)
    Vector = &VideoEntry;
  else
    Vector = nullptr;
}

}  // namespace Dos
