// Games recorded headlessly as a board client plays them: the generator set
// to a challenge's seed just before F1, then a scripted player.
#pragma once

#include <cstdint>
#include <string>

#include "replay/Replay.h"

namespace BoardGames {

enum class Ending {
  TimeUp,     // played to its end, off-centre, at a human pace
  Bot,        // played to its end, every target hit dead centre at once
  Restarted,  // F1 again during the game
  Quit,       // F10 during the game
  Stopped,    // the top list (F4) shown during the game
};

// Name: "timeup", "bot", "restart", "quit", "stop"; false for another.
bool ParseEnding(const std::string& Name, Ending& Out);

// Plays one game on a fresh program in a temporary folder; the game the
// recorder kept. Not for use beside another running game in the process.
Replay::TGame Play(uint32_t Seed, Ending How);

}  // namespace BoardGames
