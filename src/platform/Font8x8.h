// The 8 x 8 bitmap font of graphics text, one glyph per code page 437 code.
#pragma once

#include <cstdint>

namespace Font8x8 {

constexpr int Width = 8;
constexpr int Height = 8;

// Glyphs[code][row]: bit 7 is the leftmost pixel of the row, row 0 the top.
extern const uint8_t Glyphs[256][Height];

}  // namespace Font8x8
