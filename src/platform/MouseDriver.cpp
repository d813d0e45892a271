// An emulation of the Microsoft mouse driver, the handler of interrupt 33h.
#include <algorithm>
#include <cstdint>

#include "platform/Core.h"
#include "platform/CoreStateCodec.h"
#include "platform/Dos.h"
#include "platform/PlatformInternal.h"

namespace Platform {
namespace {

using TCount = TMouseCount;

TMouseDriver& Drv() { return BoundCore().Driver; }

// The arrow shows at a counter of exactly 0; a reset leaves -1, so one FnShow is needed before it
// appears.
bool Shown() {
  const TMouseDriver& Driver = Drv();
  return Driver.Installed && Driver.HideCounter == 0;
}

void ScreenOfMode(int& MaxX, int& MaxY) {
  MaxX = MouseMaxX;
  MaxY = GraphicsOpen() ? MouseMaxYGraphics : MouseMaxYText;
}

// Clamps first, so a push against a limit that leaves the pointer where it was asks for no new
// picture.
void MoveTo(int X, int Y) {
  TMouseDriver& Driver = Drv();
  X = std::clamp(X, Driver.MinX, Driver.MaxX);
  Y = std::clamp(Y, Driver.MinY, Driver.MaxY);
  if (X == Driver.X && Y == Driver.Y) return;
  Driver.X = X;
  Driver.Y = Y;
  if (Shown()) Internal::Touch();
}

// Counts changes of state only: a repeated down for a button already down adds nothing. The
// position stored with the count is that of the latest change.
void SetDown(int Button, bool IsDown) {
  TMouseDriver& Driver = Drv();
  const uint16_t Bit = static_cast<uint16_t>(1u << Button);
  if (((Driver.Down & Bit) != 0) == IsDown) return;
  TCount& C = IsDown ? Driver.Presses[Button] : Driver.Releases[Button];
  ++C.Count;
  C.X = static_cast<uint16_t>(Driver.X);
  C.Y = static_cast<uint16_t>(Driver.Y);
  Driver.Down = static_cast<uint16_t>(IsDown ? Driver.Down | Bit : Driver.Down & ~Bit);
  Internal::NoteEvent();
}

// Down is left alone, so a button held across a reset is still reported as held. Visibility is
// sampled before HideCounter changes, because afterwards the arrow always counts as hidden.
void ResetDriver() {
  TMouseDriver& Driver = Drv();
  const bool WasShown = Shown();
  int ScreenX = 0, ScreenY = 0;
  ScreenOfMode(ScreenX, ScreenY);
  Driver.HideCounter = -1;
  Driver.MinX = 0;
  Driver.MaxX = ScreenX;
  Driver.MinY = 0;
  Driver.MaxY = ScreenY;
  // The centre, rounded up: a maximum of 639 gives 320.
  Driver.X = (ScreenX + 1) / 2;
  Driver.Y = (ScreenY + 1) / 2;
  for (int B = 0; B < ButtonsOnMouse; ++B) Driver.Presses[B] = Driver.Releases[B] = TCount{};
  Driver.Page = 0;
  if (WasShown) Internal::Touch();
}

// Min and Max refer to the driver's own fields, so they must be written before MoveTo, which
// clamps against them. With 600 and 100 the range becomes 100 to 600, and a pointer at 50 moves to
// 100.
void Limits(uint16_t A, uint16_t B, int& Min, int& Max) {
  TMouseDriver& Driver = Drv();
  // The driver takes the limits as signed and swaps a reversed pair.
  int Lo = static_cast<int16_t>(A), Hi = static_cast<int16_t>(B);
  if (Lo > Hi) std::swap(Lo, Hi);
  Min = Lo;
  Max = Hi;
  MoveTo(Driver.X, Driver.Y);
}

// Reading a count clears it, so each query tells what happened since the one before; the position
// stays. The button number is taken from BX before BX is overwritten with the answer.
void Report(TCount* Counts, Dos::Registers& R) {
  TMouseDriver& Driver = Drv();
  const uint16_t Button = R.BX;
  R.AX = Driver.Down;
  if (Button >= ButtonsOnMouse) {
    R.BX = R.CX = R.DX = 0;
    return;
  }
  TCount& C = Counts[Button];
  R.BX = C.Count;
  R.CX = C.X;
  R.DX = C.Y;
  C.Count = 0;
}

void MouseCall(Dos::Registers& R) {
  TMouseDriver& Driver = Drv();
  switch (R.AX) {
    case Dos::FnReset:
      ResetDriver();
      R.AX = 0xFFFF;
      R.BX = ButtonsOnMouse;
      break;
    case Dos::FnShow:
      // Hides nest: after two FnHide calls from 0 the counter is -2 and two FnShow calls are
      // needed. A show at 0 changes nothing, so surplus shows are not saved up.
      if (Driver.HideCounter < 0 && ++Driver.HideCounter == 0) Internal::Touch();
      break;
    case Dos::FnHide:
      // Only the step from 0 to -1 takes a visible arrow away; deeper hides just count.
      if (Driver.HideCounter-- == 0) Internal::Touch();
      break;
    case Dos::FnState:
      Internal::Pump();
      R.BX = Driver.Down;
      R.CX = static_cast<uint16_t>(Driver.X);
      R.DX = static_cast<uint16_t>(Driver.Y);
      break;
    case Dos::FnPressed:
      Internal::Pump();
      Report(Driver.Presses, R);
      break;
    case Dos::FnReleased: {
      Internal::Pump();
      const uint16_t Button = R.BX;
      // Someone polls for a release of a button held down: nothing can
      // change until input arrives, so sleep on it instead of spinning.
      if (Button < ButtonsOnMouse && (Driver.Down >> Button & 1) &&
          Internal::EventCount() == Driver.EventsAtReleaseQuery) {
        // False keeps the program's clock from setting a deadline. Events that arrive during the
        // wait are held, so the second Pump is needed to apply them before the report.
        Internal::Idle(false);
        Internal::Pump();
      }
      // Taken after the pumping, so the next query sleeps only if no event was noted since this
      // one.
      Driver.EventsAtReleaseQuery = Internal::EventCount();
      Report(Driver.Releases, R);
      break;
    }
    case Dos::FnLimitsX: Limits(R.CX, R.DX, Driver.MinX, Driver.MaxX); break;
    case Dos::FnLimitsY: Limits(R.CX, R.DX, Driver.MinY, Driver.MaxY); break;
    case Dos::FnPage: Driver.Page = R.BX; break;
    default: break;
  }
}

}  // namespace

void SetMouseDriverInstalled(bool Installed) {
  TMouseDriver& Driver = Drv();
  if (Shown()) Internal::Touch();
  Driver.Installed = Installed;
}

bool PointerShown() { return Shown(); }

void PointerPosition(int& X, int& Y) {
  TMouseDriver& Driver = Drv();
  X = Driver.X;
  Y = Driver.Y;
}

void PointerLimits(int& MinX, int& MinY, int& MaxX, int& MaxY) {
  TMouseDriver& Driver = Drv();
  MinX = Driver.MinX;
  MinY = Driver.MinY;
  MaxX = Driver.MaxX;
  MaxY = Driver.MaxY;
}

namespace Internal {

// The event is noted even when clamping leaves the pointer in place, so a release query after it
// does not sleep.
void MoveIn(int X, int Y) {
  TMouseDriver& Driver = Drv();
  if (!Driver.Installed || QuitRequested()) return;
  MoveTo(X, Y);
  NoteEvent();
}

void ButtonIn(int Button, bool Down) {
  TMouseDriver& Driver = Drv();
  if (!Driver.Installed || QuitRequested() || Button < 0 || Button >= ButtonsOnMouse) return;
  SetDown(Button, Down);
}

// The order and widths here must match RestoreMouseDriverState. Signed values are stored as their
// low 16 bits: a HideCounter of -1 goes out as 0xFFFF and I16 reads it back as -1.
void SaveMouseDriverState(StateWriter& W) {
  const TMouseDriver& Driver = Drv();
  W.U8(Driver.Installed);
  W.U16(static_cast<uint32_t>(Driver.HideCounter));
  for (int V : {Driver.X, Driver.Y, Driver.MinX, Driver.MaxX, Driver.MinY, Driver.MaxY})
    W.U16(static_cast<uint32_t>(V));
  W.U16(Driver.Down);
  for (int B = 0; B < ButtonsOnMouse; ++B) {
    for (const TCount* C : {&Driver.Presses[B], &Driver.Releases[B]}) {
      W.U16(C->Count);
      W.U16(C->X);
      W.U16(C->Y);
    }
  }
  W.U16(Driver.Page);
  // The event count itself is not saved, only whether it has moved since the last release query.
  W.U8(EventCount() != Driver.EventsAtReleaseQuery);
}

bool RestoreMouseDriverState(StateReader& R) {
  TMouseDriver& Driver = Drv();
  // Everything is read into a local copy, so a refused state leaves the live driver untouched.
  TMouseDriver D;
  D.Installed = R.Bool();
  D.HideCounter = R.I16();
  D.X = R.I16();
  D.Y = R.I16();
  D.MinX = R.I16();
  D.MaxX = R.I16();
  D.MinY = R.I16();
  D.MaxY = R.I16();
  D.Down = R.U16();
  for (int B = 0; B < ButtonsOnMouse; ++B) {
    for (TCount* C : {&D.Presses[B], &D.Releases[B]}) {
      C->Count = R.U16();
      C->X = R.U16();
      C->Y = R.U16();
    }
  }
  D.Page = R.U16();
  const bool NewSinceReleaseQuery = R.Bool();
  // Only states the driver itself can reach: the pointer within its limits,
  // the limits and every press or release recorded on the screen.
  int ScreenX = 0, ScreenY = 0;
  // The bounds depend on the current mode; RestoreCoreState restores the graphics state before it
  // calls this.
  ScreenOfMode(ScreenX, ScreenY);
  auto OnScreen = [&](int X, int Y) { return X >= 0 && X <= ScreenX && Y >= 0 && Y <= ScreenY; };
  bool Counts = true;
  for (int B = 0; B < ButtonsOnMouse; ++B)
    for (const TCount* C : {&D.Presses[B], &D.Releases[B]}) Counts = Counts && OnScreen(C->X, C->Y);
  if (!R.Ok || !Counts || D.HideCounter > 0 || D.MinX > D.MaxX || D.MinY > D.MaxY || !OnScreen(D.MinX, D.MinY) ||
      !OnScreen(D.MaxX, D.MaxY) || D.X < D.MinX || D.X > D.MaxX || D.Y < D.MinY || D.Y > D.MaxY ||
      (D.Down >> ButtonsOnMouse) != 0)
    return false;
  // Rebuilds the saved flag against this core's count: at 7 events it becomes 6 if there was news,
  // so the next query does not sleep, else 7.
  D.EventsAtReleaseQuery = EventCount() - (NewSinceReleaseQuery ? 1 : 0);
  // Checked on both sides of the assignment, since either the old arrow must vanish or the new one
  // appear.
  if (Shown()) Touch();
  Driver = D;
  if (Shown()) Touch();
  return true;
}

// Calls SetDown directly because ButtonIn drops input once quitting is set, which QuitIn does
// first. Buttons already up gain no release count.
void ReleaseAllButtons() {
  for (int B = 0; B < ButtonsOnMouse; ++B) SetDown(B, false);
}

bool MouseDriverInstalled() { return Drv().Installed; }

// Without a driver the registers come back unchanged, so a reset call does not get 0xFFFF in AX.
void MouseInterrupt(Dos::Registers& Regs) {
  TMouseDriver& Driver = Drv();
  if (Driver.Installed) MouseCall(Regs);
}

}  // namespace Internal
}  // namespace Platform
