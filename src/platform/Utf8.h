// UTF-8, as desktops and browsers deliver typed text.
#pragma once

#include <cstdint>

namespace Utf8 {

// The next code point of the text at P, advancing P; -1 for a malformed
// sequence (one byte is skipped), 0 at the end.
int32_t Next(const char*& P);

}  // namespace Utf8
