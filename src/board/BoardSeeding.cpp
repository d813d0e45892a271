#include "board/BoardSeeding.h"

#include "engine/Engine.h"
#include "platform/Platform.h"

namespace BoardClient {

Seeding::Seeding(Replay::Recorder& G, THooks H) : Games(G), Hooks(std::move(H)) {}

void Seeding::BeforePass() {
  PassChallenge.reset();
  LookAgain = -1;
  if (!Engine::State().bRan && Hooks.Ready) {
    TOffer Offer = Hooks.Ready();
    PassChallenge = std::move(Offer.Challenge);
    LookAgain = Offer.LookAgain;
  }
  // Draws happen only in games: whatever this pass starts begins from the
  // challenge's seed, as the board wants it, and is recorded so.
  if (PassChallenge) Engine::SetRandomState(PassChallenge->Seed, 0);
  PassGames = Engine::State().GamesStarted;
  RanBefore = Engine::State().bRan;
  RecordedBefore = Games.GamesRecorded();
  Games.BeforePass();
}

void Seeding::Judge(const TChallenge& C, uint32_t GamesAtStart) {
  const Replay::TGame& G = Games.LastGame();
  const Engine::TState& S = Engine::State();
  // Its time ran out, nothing started over it, and the program goes on: as
  // the board's own re-run will find it.
  const bool Whole = !S.bExit && !S.bRan && S.GamesStarted == GamesAtStart &&
                     Engine::LastTicks(S.GameStart) >= Engine::GameTime && !G.Start.Ran && G.Start.Seed == C.Seed &&
                     G.Start.Draws == 0;
  if (Whole) {
    if (Hooks.Whole) Hooks.Whole(C, Replay::Encode(G));
  } else if (Hooks.Cut) {
    Hooks.Cut(C);
  }
}

void Seeding::AfterPass() {
  Games.AfterPass();
  // The loop sleeps on the main screen until input; it wakes to take up
  // what is ready by then.
  // The clock is looked at, not read: a reading is an event of the game's.
  Platform::Backend* Shown = Platform::CurrentBackend();
  if (!Engine::State().bRan && !Engine::State().bExit && LookAgain >= 0 && Shown != nullptr)
    Platform::WakeAt(Shown->MonotonicNs() / 10'000'000 + LookAgain);
  const bool Finished = Games.GamesRecorded() != RecordedBefore;
  if (Playing && Finished) {
    const TChallenge C = std::move(*Playing);
    Playing.reset();
    Judge(C, PlayingGames);
  }
  if (Engine::State().GamesStarted == PassGames) return;
  if (!PassChallenge) {
    if (!RanBefore && Hooks.Local) Hooks.Local();
    return;
  }
  if (Hooks.Taken) Hooks.Taken(*PassChallenge);
  if (Finished) {
    // Started and left in one pass.
    Judge(*PassChallenge, PassGames + 1);
    return;
  }
  Playing = PassChallenge;
  PlayingGames = Engine::State().GamesStarted;
}

}  // namespace BoardClient
