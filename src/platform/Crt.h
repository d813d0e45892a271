// Console keyboard input: characters as code page 437 bytes; function,
// cursor and editing keys as 0 followed by their PC scan code (Keys.h).
#pragma once

#include <cstdint>

namespace Crt {

// True when a character is waiting. When nothing at all came in since the
// previous call, it first waits: for input, or until the moment the program
// named with Platform::WakeAt, so a main loop that polls does not spin.
bool KeyPressed();
// Waits for and returns the next character.
uint8_t ReadKey();

}  // namespace Crt
