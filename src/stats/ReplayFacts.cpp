// The facts of a recorded game, from its re-run.
#include "replay/Replay.h"
#include "stats/Stats.h"

namespace Stats {

namespace {

bool Facts(const Replay::TGame& Game, TGameFacts& Facts, std::string& Why) {
  Replay::TOutcome Outcome;
  if (!Replay::Run(Game, Outcome, Why)) return false;
  // Figures from a run that went otherwise than the game would disagree with it.
  if (!(Outcome.Result == Game.Recorded)) {
    Why = "its re-run does not reproduce the recorded game (--verify says what differs)";
    return false;
  }
  const Replay::TStart& S = Game.Start;
  Facts.Played = {S.Year, S.Month, S.Day, S.Hour, S.Minute, S.Second};
  Facts.Score = Outcome.Result.Score;
  Facts.Level = Outcome.Result.Level;
  Facts.Presses = std::move(Outcome.Presses);
  Facts.Targets = std::move(Outcome.Targets);
  return true;
}

}  // namespace

bool ReadReplay(const std::string& Path, TGameFacts& Out, std::string& Why) {
  Replay::TGame Game;
  return Replay::Load(Path, Game, Why) && Facts(Game, Out, Why);
}

bool ReadReplayBytes(const std::vector<uint8_t>& Bytes, TGameFacts& Out, std::string& Why) {
  Replay::TGame Game;
  return Replay::Decode(Bytes.data(), Bytes.size(), Game, Why) && Facts(Game, Out, Why);
}

}  // namespace Stats
