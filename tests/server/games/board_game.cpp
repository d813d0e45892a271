// Records board games for the server's tests and load test:
//   board_game ENDING OUT_DIR SEED...
// writes OUT_DIR/SEED.replay for each seed (ENDING: timeup, bot, restart,
// quit, stop, or forged: a timeup game whose recorded score was raised by
// ten and the file encoded again, its checksum with it) and prints
// "SEED SCORE HITS LEVEL" for each as recorded.
#include <cstdlib>
#include <iostream>
#include <string>

#include "BoardGames.h"
#include "TestFiles.h"

int main(int argc, char** argv) {
  BoardGames::Ending How = BoardGames::Ending::TimeUp;
  const bool Forged = argc > 1 && std::string(argv[1]) == "forged";
  if (argc < 4 || (!Forged && !BoardGames::ParseEnding(argv[1], How))) {
    std::cerr << "usage: board_game timeup|bot|restart|quit|stop|forged OUT_DIR SEED...\n";
    return 2;
  }
  const std::string Out = argv[2];
  for (int I = 3; I < argc; ++I) {
    char* End = nullptr;
    const unsigned long Seed = std::strtoul(argv[I], &End, 10);
    if (*argv[I] == '\0' || *End != '\0' || Seed > 0xFFFFFFFFul) {
      std::cerr << "board_game: not a seed: " << argv[I] << "\n";
      return 2;
    }
    Replay::TGame G = BoardGames::Play(static_cast<uint32_t>(Seed), How);
    if (Forged) G.Recorded.Score = static_cast<uint16_t>(G.Recorded.Score + 10);
    std::cout << argv[I] << " " << G.Recorded.Score << " " << G.Recorded.Hits << " " << int(G.Recorded.Level) << "\n";
    if (!TestSupport::WriteFile(Out + "/" + argv[I] + ".replay", Replay::Encode(G))) {
      std::cerr << "board_game: cannot write into " << Out << "\n";
      return 1;
    }
  }
  return 0;
}
