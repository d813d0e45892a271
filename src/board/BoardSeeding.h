// Which games are for the board: the main loop's watcher that seeds every
// game started with F1 from a challenge, and tells of each such game when
// it ends, whole (from F1 until its time ran out) or not. No network, no
// threads: the desktop client and the browser page each bring their own.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "machine/Ringshot.h"
#include "replay/Recorder.h"

namespace BoardClient {

struct TChallenge {
  std::string Id;
  uint32_t Seed = 0;
};

// What the next game may take. A pass on the main screen waits for input
// with the state it began with, so the next pass must begin as soon as
// what is ready changes: LookAgain, in hundredths, is when to ask again
// without input (-1: no need, no board is played for).
struct TOffer {
  std::optional<TChallenge> Challenge;
  int32_t LookAgain = -1;
};
// How soon to ask again while playing for a board: soon while no challenge
// is ready (one is on its way), now and then while one is (it is replaced
// by a fresher one every minute).
constexpr int32_t LookAgainWaiting = 20, LookAgainReady = 1000;

class Seeding : public PassWatcher {
 public:
  struct THooks {
    // The challenge for the next game, asked before each pass in which no
    // game runs.
    std::function<TOffer()> Ready;
    // A game started with it: it is used.
    std::function<void(const TChallenge&)> Taken;
    // A game of it ran its full time; Replay is the file the recorder wrote.
    std::function<void(const TChallenge&, const std::vector<uint8_t>& Replay)> Whole;
    // A game of it ended otherwise (a restart, F4, F10, the window closed).
    std::function<void(const TChallenge&)> Cut;
    // A game started with no challenge ready (not a restart over a game).
    std::function<void()> Local;
  };
  // Games: the recorder of every game, told of each pass after this.
  Seeding(Replay::Recorder& Games, THooks Hooks);

  void BeforePass() override;
  void AfterPass() override;

 private:
  void Judge(const TChallenge& C, uint32_t GamesAtStart);

  Replay::Recorder& Games;
  const THooks Hooks;
  std::optional<TChallenge> PassChallenge;  // seeded before this pass
  int32_t LookAgain = -1;
  std::optional<TChallenge> Playing;  // the challenge of the game running
  uint32_t PassGames = 0, PlayingGames = 0;
  bool RanBefore = false;
  int RecordedBefore = 0;
};

}  // namespace BoardClient
