// Little-endian numbers in lists of bytes, and the FNV-1a hash: how the
// core's snapshot, the replay files and the statistics' cache lay out and
// tell apart their bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Platform {

// Appends to Out.
struct ByteWriter {
  std::vector<uint8_t>& Out;
  void U8(uint32_t V) { Out.push_back(static_cast<uint8_t>(V)); }
  void U16(uint32_t V) {
    U8(V & 0xFF);
    U8(V >> 8 & 0xFF);
  }
  void U32(uint32_t V) {
    U16(V & 0xFFFF);
    U16(V >> 16);
  }
  void U64(uint64_t V) {
    U32(static_cast<uint32_t>(V));
    U32(static_cast<uint32_t>(V >> 32));
  }
  void I64(int64_t V) { U64(static_cast<uint64_t>(V)); }
};

// Reads past the end give zeros and clear Ok.
class ByteReader {
 public:
  ByteReader(const uint8_t* Data, size_t Size) : P(Data), End(Data + Size) {}
  bool Ok = true;
  size_t Left() const { return static_cast<size_t>(End - P); }
  uint8_t U8() {
    if (P == End) {
      Ok = false;
      return 0;
    }
    return *P++;
  }
  // Low part first: the two reads of one expression may come in either order.
  uint16_t U16() {
    const uint16_t Lo = U8();
    return static_cast<uint16_t>(Lo | U8() << 8);
  }
  uint32_t U32() {
    const uint32_t Lo = U16();
    return Lo | uint32_t{U16()} << 16;
  }
  uint64_t U64() {
    const uint64_t Lo = U32();
    return Lo | uint64_t{U32()} << 32;
  }
  int16_t I16() { return static_cast<int16_t>(U16()); }
  int64_t I64() { return static_cast<int64_t>(U64()); }
  // 0 or 1; anything else clears Ok.
  bool Bool() {
    const uint8_t B = U8();
    if (B > 1) Ok = false;
    return B == 1;
  }

 private:
  const uint8_t* P;
  const uint8_t* End;
};

// FNV-1a, 64 bits.
constexpr uint64_t FnvOffset = 0xcbf29ce484222325ull;
constexpr uint64_t FnvPrime = 0x100000001b3ull;
inline uint64_t Fnv1a(const uint8_t* Data, size_t Size) {
  uint64_t H = FnvOffset;
  for (size_t I = 0; I < Size; ++I) H = (H ^ Data[I]) * FnvPrime;
  return H;
}

}  // namespace Platform
