/*
 * Converts between UTF-8 bytes and code points, one at a time. Decoding validates what it reads
 * and keeps its place in the caller's pointer; encoding picks the length from the value and leaves
 * its range to the caller.
 */
#include "platform/Utf8.h"

namespace Utf8 {

int32_t Next(const char*& P) {
  const auto* U = reinterpret_cast<const unsigned char*>(P);
  const unsigned Lead = U[0];
  if (Lead == 0) return 0;
  int Length;
  int32_t Ch;
  if (Lead < 0x80) {
    Length = 1;
    Ch = static_cast<int32_t>(Lead);
  } else if ((Lead & 0xE0) == 0xC0) {
    Length = 2;
    Ch = static_cast<int32_t>(Lead & 0x1F);
  } else if ((Lead & 0xF0) == 0xE0) {
    Length = 3;
    Ch = static_cast<int32_t>(Lead & 0x0F);
  } else if ((Lead & 0xF8) == 0xF0) {
    Length = 4;
    Ch = static_cast<int32_t>(Lead & 0x07);
  } else {
    ++P;
    return -1;
  }
  for (int I = 1; I < Length; ++I) {
    if ((U[I] & 0xC0) != 0x80) {  // also stops at the terminating 0
      // The byte that broke the sequence is read next as a possible lead: C3 41 gives -1, then
      // 'A'.
      ++P;
      return -1;
    }
    Ch = (Ch << 6) | static_cast<int32_t>(U[I] & 0x3F);
  }
  // Smallest code point for each Length; anything less is an overlong form. C0 80 decodes to 0,
  // below 0x80, so it gives -1, not the 0 that means the end.
  static constexpr int32_t Least[] = {0, 0, 0x80, 0x800, 0x10000};
  P += Length;
  if (Ch < Least[Length] || Ch > 0x10FFFF || (Ch >= 0xD800 && Ch <= 0xDFFF)) return -1;
  return Ch;
}

void Append(std::string& Out, uint32_t C) {
  if (C < 0x80) {
    Out += static_cast<char>(C);
  } else if (C < 0x800) {
    Out += static_cast<char>(0xC0 | (C >> 6));
    Out += static_cast<char>(0x80 | (C & 0x3F));
  } else if (C < 0x10000) {
    Out += static_cast<char>(0xE0 | (C >> 12));
    Out += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (C & 0x3F));
  } else {
    Out += static_cast<char>(0xF0 | (C >> 18));
    Out += static_cast<char>(0x80 | ((C >> 12) & 0x3F));
    Out += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (C & 0x3F));
  }
}

}  // namespace Utf8
