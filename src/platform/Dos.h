// The few DOS and BIOS services the game uses: time of day, software
// interrupts with a register block (the mouse driver on 33h, the video BIOS
// on 10h) and interrupt vectors.
#pragma once

#include <cstdint>

namespace Dos {

struct Registers {
  uint16_t AX, BX, CX, DX, BP, SI, DI, DS, ES, Flags;
};

// The interrupts the game calls and the mouse driver's functions (AX on
// interrupt 33h); Dos::Numbers alone brings in just these.
inline namespace Numbers {
constexpr uint8_t MouseInt = 0x33;
constexpr uint8_t VideoInt = 0x10;
constexpr uint16_t FnReset = 0x00;
constexpr uint16_t FnShow = 0x01;
constexpr uint16_t FnHide = 0x02;
constexpr uint16_t FnState = 0x03;
constexpr uint16_t FnPressed = 0x05;
constexpr uint16_t FnReleased = 0x06;
constexpr uint16_t FnLimitsX = 0x07;
constexpr uint16_t FnLimitsY = 0x08;
constexpr uint16_t FnPage = 0x1D;
}  // namespace Numbers

inline uint8_t Lo(uint16_t W) { return static_cast<uint8_t>(W & 0xFF); }
inline uint8_t Hi(uint16_t W) { return static_cast<uint8_t>(W >> 8); }

// Local time of day.
void GetTime(uint16_t& Hour, uint16_t& Minute, uint16_t& Second, uint16_t& Sec100);

// Hundredths of a second on a clock that never jumps, from an arbitrary origin.
int64_t GetMonotonicSec100();
// That clock as it was last read, without reading it again.
int64_t LastMonotonicSec100();

// Supported: 33h (mouse driver functions 0, 1, 2, 3, 5, 6, 7, 8, 1Dh) and
// 10h function 0Fh (current video mode). Other calls leave Regs unchanged.
void Intr(uint8_t IntNo, Registers& Regs);

// Vector is nil for an interrupt nobody handles.
void GetIntVec(uint8_t IntNo, void*& Vector);

}  // namespace Dos
