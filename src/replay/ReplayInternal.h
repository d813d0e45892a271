// Shared by the recorder and the player; not for other code.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Replay.h"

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

}  // namespace Replay
