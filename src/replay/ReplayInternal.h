// Shared by the recorder and the player; not for other code.
#pragma once

#include <cstddef>
#include <cstdint>

#include "replay/Replay.h"

namespace Replay {

uint32_t Crc32(const uint8_t* Data, size_t Size);

// FNV-1a over the picture's colour numbers and its background colour.
uint64_t PictureSum();

// The program's state now, as a game's start (the date is left alone).
void TakeStart(TStart& S);
// Puts the program back into that state; false when the core refused it.
bool PutStart(const TStart& S);

// A recording that began when GamesStarted was GamesBefore is over: the game
// it started has ended, been restarted, or the program is leaving.
bool GameOver(uint32_t GamesBefore);

// What a pass began with, for the result of a game it leaves by a restart.
struct TPassBegan {
  uint32_t Games = 0;  // GamesStarted
  uint16_t Points = 0, Hits = 0;
  uint8_t Level = 0;
};
TPassBegan PassBegan();

// The result of the game that began when GamesStarted was GamesBefore, from
// Start, as the pass that ended it (which began as Pass) leaves the program.
// The recorder and every re-run take it from here, by the rule of Version.
TResult ResultOf(const TStart& Start, uint32_t GamesBefore, const TPassBegan& Pass, uint8_t Version);

}  // namespace Replay
