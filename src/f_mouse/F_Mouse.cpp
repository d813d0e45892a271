/*
 * Talks to the mouse driver through its software interrupt: a call loads registers in the shared
 * S.Reg, raises the interrupt and copies the answers out. InitMouse comes first, since its reset
 * counts the buttons; once that count is nonzero, IsMouse answers from the stored flag instead of
 * probing. Most calls ask IsMouse first and do nothing, or report zeros, when no driver answers.
 */
#include "f_mouse/F_Mouse.h"

namespace F_Mouse {

namespace {

using namespace Dos::Numbers;

constexpr uint16_t Absent = 0xFFFF;  // BX probe value; the reset's "driver here" answer in AX

void CallDriver(Dos::Registers& Reg, uint16_t Fn) {
  Reg.AX = Fn;
  Dos::Intr(MouseInt, Reg);
}

}  // namespace

// The one value each thread's calls act on.
thread_local constinit Platform::TBound<TState> Internal::Bound(
    "ringshot: the mouse unit was used on a thread with no game bound to it", Platform::TUnbound::Abort);

// The probe overwrites BX and AX in the shared registers, so callers load their own values only
// after this returns.
bool IsMouse() {
  TState& S = State();
  Dos::Registers& Reg = S.Reg;
  // Until a reset has counted the buttons, look for the driver every time.
  if (S.NButton == 0) {
    void* Vector = nullptr;
    Dos::GetIntVec(MouseInt, Vector);
    if (Vector == nullptr) {
      S.MousePresent = false;
    } else {
      // A handler that ignores the call leaves this value in BX, while a driver replaces it with
      // the button bits.
      Reg.BX = Absent;
      CallDriver(Reg, FnState);
      S.MousePresent = Reg.BX != Absent;
    }
  }
  return S.MousePresent;
}

bool InitMouse() {
  TState& S = State();
  Dos::Registers& Reg = S.Reg;
  CallDriver(Reg, FnReset);
  S.MousePresent = Reg.AX == 0xFFFF;
  // FFFFh is the driver's way of saying "two buttons"; anything else keeps
  // its low byte, as the byte variable always did.
  S.NButton = Reg.BX == 0xFFFF ? 2 : Dos::Lo(Reg.BX);
  // When the reset counted no buttons, the IsMouse checks inside the next calls probe again and
  // may change MousePresent, so it is read for the result only at the end.
  SetMousePage(0);
  HideMouse();
  MouseScreen();
  return S.MousePresent;
}

void SetMousePage(uint8_t Page) {
  TState& S = State();
  Dos::Registers& Reg = S.Reg;
  Reg.BX = Page;
  CallDriver(Reg, FnPage);
}

// All four edges count as inside: with X1 = 10 and X2 = 20, a pointer at 20 is in and one at 21 is
// out.
bool MouseIn(int16_t X1, int16_t Y1, int16_t X2, int16_t Y2) {
  TState& S = State();
  Dos::Registers& Reg = S.Reg;
  if (!IsMouse()) return false;
  CallDriver(Reg, FnState);
  const int32_t X = Reg.CX;
  const int32_t Y = Reg.DX;
  return X1 <= X && X <= X2 && Y1 <= Y && Y <= Y2;
}

void GetMouseState(int16_t& Butt, int16_t& X, int16_t& Y) {
  TState& S = State();
  Dos::Registers& Reg = S.Reg;
  if (IsMouse()) {
    CallDriver(Reg, FnState);
    Butt = static_cast<int16_t>(Reg.BX);
    X = static_cast<int16_t>(Reg.CX);
    Y = static_cast<int16_t>(Reg.DX);
  } else {
    Butt = 0;
    X = 0;
    Y = 0;
  }
}

// Without a driver the outputs keep what the caller put there, so callers set them to 0
// beforehand. The driver clears its count on each query, which is how NewGame discards earlier
// presses.
void MouseButtPressed(int16_t Butt, int16_t& Stat, int16_t& Count, int16_t& X, int16_t& Y) {
  TState& S = State();
  Dos::Registers& Reg = S.Reg;
  if (!IsMouse()) return;
  Reg.BX = static_cast<uint16_t>(Butt);
  CallDriver(Reg, FnPressed);
  Count = static_cast<int16_t>(Reg.BX);
  X = static_cast<int16_t>(Reg.CX);
  Y = static_cast<int16_t>(Reg.DX);
  Stat = static_cast<int16_t>(Reg.BX);
}

// Returns the buttons' present state, bit 0 being the left one. CheckMouse loops on that bit, and
// the 0 given without a driver ends its wait.
uint16_t MouseButtReleased(int16_t Butt, int16_t& Stat, int16_t& Count, int16_t& X, int16_t& Y) {
  TState& S = State();
  Dos::Registers& Reg = S.Reg;
  if (!IsMouse()) return 0;
  Reg.BX = static_cast<uint16_t>(Butt);
  CallDriver(Reg, FnReleased);
  Count = static_cast<int16_t>(Reg.BX);
  X = static_cast<int16_t>(Reg.CX);
  Y = static_cast<int16_t>(Reg.DX);
  Stat = static_cast<int16_t>(Reg.BX);
  return Reg.AX;
}

void MouseWindow(int16_t X1, int16_t Y1, int16_t X2, int16_t Y2) {
  TState& S = State();
  Dos::Registers& Reg = S.Reg;
  if (!IsMouse()) return;
  Reg.CX = static_cast<uint16_t>(X1);
  Reg.DX = static_cast<uint16_t>(X2);
  CallDriver(Reg, FnLimitsX);
  Reg.CX = static_cast<uint16_t>(Y1);
  Reg.DX = static_cast<uint16_t>(Y2);
  CallDriver(Reg, FnLimitsY);
}

void MouseScreen() {
  TState& S = State();
  Dos::Registers& Reg = S.Reg;
  if (!IsMouse()) return;
  Reg.AX = 0x0F00;  // AH = 0Fh: current video mode, returned in AL
  Dos::Intr(VideoInt, Reg);
  // Modes not listed below keep these limits; 80-column text fits them, as 80 by 25 cells of 8
  // pixels end at 639 and 199.
  int16_t X2 = 639;
  int16_t Y2 = 199;
  switch (Dos::Lo(Reg.AX)) {
    case 0x01:
    case 0x04:
    case 0x05:
    case 0x0D:
      X2 = 319;
      Y2 = 199;
      break;
    case 0x0F:
    case 0x10: Y2 = 349; break;
    case 0x11:
    case 0x12: Y2 = 479; break;
    default: break;
  }
  MouseWindow(0, 0, X2, Y2);
}

void ShowMouse() {
  TState& S = State();
  Dos::Registers& Reg = S.Reg;
  // The driver counts hides, so a second one would need a second show. The flag lets through only
  // real changes: one ShowMouse undoes several HideMouse calls.
  if (IsMouse() && !S.MouseVisible) {
    CallDriver(Reg, FnShow);
    S.MouseVisible = true;
  }
}

void HideMouse() {
  TState& S = State();
  Dos::Registers& Reg = S.Reg;
  if (IsMouse() && S.MouseVisible) {
    CallDriver(Reg, FnHide);
    S.MouseVisible = false;
  }
}

void ResetUnit() { State() = TState{}; }

}  // namespace F_Mouse
