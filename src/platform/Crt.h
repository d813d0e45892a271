// Console keyboard input: characters as code page 437 bytes; function,
// cursor and editing keys as 0 followed by their PC scan code.
#pragma once

#include <cstdint>

namespace Crt {

// True when a character is waiting; never blocks.
bool KeyPressed();
// Waits for and returns the next character.
uint8_t ReadKey();

}  // namespace Crt
