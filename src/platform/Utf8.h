// UTF-8, as desktops and browsers deliver typed text.
#pragma once

#include <cstdint>
#include <string>

namespace Utf8 {

// The next code point of the text at P, advancing P; -1 for a malformed
// sequence (one byte is skipped), 0 at the end.
int32_t Next(const char*& P);

// Appends code point C (at most 0x10FFFF) to Out, encoded.
void Append(std::string& Out, uint32_t C);

}  // namespace Utf8
