// Shared by the engine's source files; not part of the unit's interface.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "engine/Engine.h"
#include "platform/Clock.h"

namespace Engine::Internal {

// Hands the look waiting for its time to the press observer, stamped with
// the tick count Ticks.
void TellPress(TState& S, int64_t Ticks);
// The tick count as of the clock's last reading (0 before the first).
int64_t TicksAsTheyStand(const TState& S);

using Platform::Wrap32;

// Screen coordinates for the graphics calls.
inline int16_t I16(int Value) { return static_cast<int16_t>(Value); }

// A button's label: its characters up to the first 0, or all ten.
inline std::string ButtonLabel(int I) {
  const char* Label = Buttons[I];
  const void* End = std::memchr(Label, 0, sizeof Buttons[I]);
  const std::size_t Len = End ? static_cast<std::size_t>(static_cast<const char*>(End) - Label) : sizeof Buttons[I];
  return std::string(Label, Len);
}

// Decimal digits of a number, with a leading '-' when negative.
inline std::string Str(int32_t Value) { return std::to_string(Value); }

}  // namespace Engine::Internal
