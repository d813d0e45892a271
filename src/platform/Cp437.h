// Code page 437, the character set of the game's texts and names.
#pragma once

#include <cstdint>

namespace Cp437 {

// The character a code shows (codes 1..31 and 127 as their graphic glyphs).
char32_t ToUnicode(uint8_t Code);
// The code of a typed character, or -1 when code page 437 lacks it.
// Only printable characters map (32..126 and 128..255).
int FromUnicode(char32_t Ch);

}  // namespace Cp437
