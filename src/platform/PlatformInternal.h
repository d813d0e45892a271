// Shared by the parts of the platform core; not for game code or backends.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Dos.h"
#include "platform/Platform.h"

namespace Platform::Internal {

// Something visible changed: the next idle moment presents it.
void Touch();

// Off, the calling thread's drawing takes its general paths only, as a
// check of the fast ones; on again, their bookkeeping starts afresh.
void SetDrawingShortcuts(bool On);

// Opens the backend's display; false with the reason when it cannot.
bool OpenDisplay(std::string& Why);
void CloseDisplay();

// The backend in use; ends the program with a message when none was set.
Backend& Current();

// A delivery point for input: what was posted during a wait, then what the
// backend has pending.
void Pump();
// A delivery point for the clock: the backend may post a Time event; returns
// the game's clock then.
int64_t PollClock();

// The effect of each kind of input event.
void KeyIn(uint8_t Ch);
void ExtendedKeyIn(uint8_t Scan);
void MoveIn(int X, int Y);
void ButtonIn(int Button, bool Down);
// Input arrived (any key or mouse change); counts up.
void NoteEvent();
uint64_t EventCount();
// The game read the clock: until it has seen the next hundredth, an idle
// wait must not outlast it.
void NoteClockRead(int64_t Sec100);

// Nothing new came in: present what changed, then sleep until input arrives
// or, when TimeMatters and the game reads the clock, until the next hundredth.
void Idle(bool TimeMatters);

// The mouse driver lets go of every button (counting the releases).
void ReleaseAllButtons();
// The mouse driver is installed (interrupt 33h has a handler).
bool MouseDriverInstalled();
// Interrupt 33h: one call of the mouse driver; nothing without a driver.
void MouseInterrupt(Dos::Registers& Regs);
// Empties the key queue and queues Enter, then F10 (the quit sequence).
void QueueQuitKeys();

}  // namespace Platform::Internal
