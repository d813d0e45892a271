// Mouse services over the Microsoft mouse driver interface (interrupt 33h).
// Without a driver every call does nothing or reports no mouse, so the game
// still runs from the keyboard.
#pragma once

#include <cstdint>

#include "platform/Bound.h"
#include "platform/Dos.h"

namespace F_Mouse {

// Everything the unit keeps for one running game; a default-constructed
// value is the state at program start.
struct TState {
  bool MousePresent = false;
  uint8_t NButton = 0;
  bool MouseVisible = false;
  Dos::Registers Reg{};
};

namespace Internal {
extern thread_local constinit Platform::TBound<TState> Bound;
}  // namespace Internal
// Binds State to the calling thread (nullptr: none); returns the one bound
// before. The unit's procedures act on the calling thread's value.
inline TState* Bind(TState* State) { return Internal::Bound.Bind(State); }
// The calling thread's value; with none bound the program ends with a
// one-line message (a programming error).
inline TState& State() { return Internal::Bound.Get(); }

bool IsMouse();
bool InitMouse();
void SetMousePage(uint8_t Page);
bool MouseIn(int16_t X1, int16_t Y1, int16_t X2, int16_t Y2);
void GetMouseState(int16_t& Butt, int16_t& X, int16_t& Y);
// Stat receives the press count, like Count (callers may pass one variable for both).
void MouseButtPressed(int16_t Butt, int16_t& Stat, int16_t& Count, int16_t& X, int16_t& Y);
uint16_t MouseButtReleased(int16_t Butt, int16_t& Stat, int16_t& Count, int16_t& X, int16_t& Y);
void MouseWindow(int16_t X1, int16_t Y1, int16_t X2, int16_t Y2);
void MouseScreen();
void ShowMouse();
void HideMouse();

// Program-start state of the unit: a fresh value in place of the bound one.
void ResetUnit();

}  // namespace F_Mouse
