#include "F_Mouse.h"

namespace F_Mouse {

namespace {

using namespace Dos::Numbers;

constexpr uint16_t Absent = 0xFFFF;  // BX probe value; the reset's "driver here" answer in AX

void CallDriver(uint16_t Fn) {
  Reg.AX = Fn;
  Dos::Intr(MouseInt, Reg);
}

}  // namespace

bool MousePresent = false;
uint8_t NButton = 0;
bool MouseVisible = false;
Dos::Registers Reg{};

bool IsMouse() {
  // Until a reset has counted the buttons, look for the driver every time.
  if (NButton == 0) {
    void* Vector = nullptr;
    Dos::GetIntVec(MouseInt, Vector);
    if (Vector == nullptr) {
      MousePresent = false;
    } else {
      Reg.BX = Absent;
      CallDriver(FnState);
      MousePresent = Reg.BX != Absent;
    }
  }
  return MousePresent;
}

bool InitMouse() {
  CallDriver(FnReset);
  MousePresent = Reg.AX == 0xFFFF;
  // FFFFh is the driver's way of saying "two buttons"; anything else keeps
  // its low byte, as the byte variable always did.
  NButton = Reg.BX == 0xFFFF ? 2 : Dos::Lo(Reg.BX);
  SetMousePage(0);
  HideMouse();
  MouseScreen();
  return MousePresent;
}

void SetMousePage(uint8_t Page) {
  Reg.BX = Page;
  CallDriver(FnPage);
}

bool MouseIn(int16_t X1, int16_t Y1, int16_t X2, int16_t Y2) {
  if (!IsMouse()) return false;
  CallDriver(FnState);
  const int32_t X = Reg.CX;
  const int32_t Y = Reg.DX;
  return X1 <= X && X <= X2 && Y1 <= Y && Y <= Y2;
}

void GetMouseState(int16_t& Butt, int16_t& X, int16_t& Y) {
  if (IsMouse()) {
    CallDriver(FnState);
    Butt = static_cast<int16_t>(Reg.BX);
    X = static_cast<int16_t>(Reg.CX);
    Y = static_cast<int16_t>(Reg.DX);
  } else {
    Butt = 0;
    X = 0;
    Y = 0;
  }
}

void MouseButtPressed(int16_t Butt, int16_t& Stat, int16_t& Count, int16_t& X, int16_t& Y) {
  if (!IsMouse()) return;
  Reg.BX = static_cast<uint16_t>(Butt);
  CallDriver(FnPressed);
  Count = static_cast<int16_t>(Reg.BX);
  X = static_cast<int16_t>(Reg.CX);
  Y = static_cast<int16_t>(Reg.DX);
  Stat = static_cast<int16_t>(Reg.BX);
}

uint16_t MouseButtReleased(int16_t Butt, int16_t& Stat, int16_t& Count, int16_t& X, int16_t& Y) {
  if (!IsMouse()) return 0;
  Reg.BX = static_cast<uint16_t>(Butt);
  CallDriver(FnReleased);
  Count = static_cast<int16_t>(Reg.BX);
  X = static_cast<int16_t>(Reg.CX);
  Y = static_cast<int16_t>(Reg.DX);
  Stat = static_cast<int16_t>(Reg.BX);
  return Reg.AX;
}

void MouseWindow(int16_t X1, int16_t Y1, int16_t X2, int16_t Y2) {
  if (!IsMouse()) return;
  Reg.CX = static_cast<uint16_t>(X1);
  Reg.DX = static_cast<uint16_t>(X2);
  CallDriver(FnLimitsX);
  Reg.CX = static_cast<uint16_t>(Y1);
  Reg.DX = static_cast<uint16_t>(Y2);
  CallDriver(FnLimitsY);
}

void MouseScreen() {
  if (!IsMouse()) return;
  Reg.AX = 0x0F00;  // AH = 0Fh: current video mode, returned in AL
  Dos::Intr(VideoInt, Reg);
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
    case 0x10:
      Y2 = 349;
      break;
    case 0x11:
    case 0x12:
      Y2 = 479;
      break;
    default:
      break;
  }
  MouseWindow(0, 0, X2, Y2);
}

void ShowMouse() {
  if (IsMouse() && !MouseVisible) {
    CallDriver(FnShow);
    MouseVisible = true;
  }
}

void HideMouse() {
  if (IsMouse() && MouseVisible) {
    CallDriver(FnHide);
    MouseVisible = false;
  }
}

void ResetUnit() {
  MousePresent = false;
  NButton = 0;
  MouseVisible = false;
  Reg = Dos::Registers{};
}

}  // namespace F_Mouse
