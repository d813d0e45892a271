// Little-endian bytes for the core's state snapshot (see Platform.h,
// SaveCoreState); shared by the parts of the core, not for game code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Platform::Internal {

struct StateWriter {
  std::vector<uint8_t>& Out;
  void U8(uint32_t V) { Out.push_back(static_cast<uint8_t>(V)); }
  void U16(uint32_t V) {
    U8(V & 0xFF);
    U8(V >> 8 & 0xFF);
  }
  void I64(int64_t V) {
    const uint64_t U = static_cast<uint64_t>(V);
    for (int I = 0; I < 8; ++I) U8(static_cast<uint32_t>(U >> (8 * I) & 0xFF));
  }
};

// Reads past the end give zeros and clear Ok.
struct StateReader {
  const uint8_t* P;
  size_t Left;
  bool Ok = true;
  uint8_t U8() {
    if (Left == 0) {
      Ok = false;
      return 0;
    }
    --Left;
    return *P++;
  }
  uint16_t U16() {
    const uint16_t Lo = U8();
    return static_cast<uint16_t>(Lo | U8() << 8);
  }
  int16_t I16() { return static_cast<int16_t>(U16()); }
  int64_t I64() {
    uint64_t U = 0;
    for (int I = 0; I < 8; ++I) U |= uint64_t{U8()} << (8 * I);
    return static_cast<int64_t>(U);
  }
  bool Bool() {
    const uint8_t B = U8();
    if (B > 1) Ok = false;
    return B == 1;
  }
};

void SaveGraphState(StateWriter& W);
bool RestoreGraphState(StateReader& R);
void SaveKeyboardState(StateWriter& W);
bool RestoreKeyboardState(StateReader& R);
void SaveMouseDriverState(StateWriter& W);
bool RestoreMouseDriverState(StateReader& R);

}  // namespace Platform::Internal
