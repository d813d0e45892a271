// The game's clock as every layer counts it: hundredths of a second on the
// monotonic clock, within a range whose nanoseconds always fit, and the
// game's 32-bit tick arithmetic.
#pragma once

#include <cstdint>

namespace Platform {

constexpr int64_t NsPerSec100 = 10'000'000;

// The clocks, in hundredths either way of zero (about 87 years): their
// nanoseconds still fit a signed 64-bit number.
constexpr int64_t MaxClock = int64_t{1} << 38;

// Signed 32-bit wrap-around, as the LongInt arithmetic of the game has it.
constexpr int32_t Wrap32(int64_t Value) { return static_cast<int32_t>(static_cast<uint32_t>(Value)); }

}  // namespace Platform
