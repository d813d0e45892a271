// Mouse services over the Microsoft mouse driver interface (interrupt 33h).
// Without a driver every call does nothing or reports no mouse, so the game
// still runs from the keyboard.
#pragma once

#include <cstdint>

#include "Dos.h"

namespace F_Mouse {

extern bool MousePresent;
extern uint8_t NButton;
extern bool MouseVisible;
extern Dos::Registers Reg;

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

// Program-start state of the unit's variables, for a fresh run in one process.
void ResetUnit();

}  // namespace F_Mouse
