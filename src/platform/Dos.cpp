// The DOS and BIOS services: time of day from the backend, the game's
// monotonic clock (which only Time events move), and the software
// interrupts: the mouse driver on 33h, the video BIOS mode query on 10h.
#include "platform/Dos.h"
#include "platform/PlatformInternal.h"

namespace Dos {

void GetTime(uint16_t& Hour, uint16_t& Minute, uint16_t& Second, uint16_t& Sec100) {
  const Platform::LocalMoment Now = Platform::Internal::Current().LocalNow();
  Platform::Internal::NoteClockRead(Platform::Internal::PollClock());
  Hour = static_cast<uint16_t>(Now.Hour);
  Minute = static_cast<uint16_t>(Now.Minute);
  Second = static_cast<uint16_t>(Now.Second);
  Sec100 = static_cast<uint16_t>(Now.Sec100);
}

int64_t GetMonotonicSec100() {
  const int64_t Sec100 = Platform::Internal::PollClock();
  Platform::Internal::NoteClockRead(Sec100);
  return Sec100;
}

int64_t LastMonotonicSec100() { return Platform::ClockSec100(); }

namespace {

// What GetIntVec hands out for a handled interrupt: addresses only, never
// written, the same for every core.
unsigned char MouseEntry, VideoEntry;

}  // namespace

void Intr(uint8_t IntNo, Registers& Regs) {
  if (IntNo == MouseInt) {
    Platform::Internal::MouseInterrupt(Regs);
  } else if (IntNo == VideoInt) {
    if (Hi(Regs.AX) == 0x0F) {
      // AL mode, AH columns, BH page.
      Regs.AX = static_cast<uint16_t>(80 << 8 | (Platform::GraphicsOpen() ? 0x12 : 0x03));
      Regs.BX = static_cast<uint16_t>(Regs.BX & 0x00FF);
    }
  }
}

void GetIntVec(uint8_t IntNo, void*& Vector) {
  if (IntNo == MouseInt)
    Vector = Platform::Internal::MouseDriverInstalled() ? &MouseEntry : nullptr;
  else if (IntNo == VideoInt)
    Vector = &VideoEntry;
  else
    Vector = nullptr;
}

}  // namespace Dos
