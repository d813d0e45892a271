// Whole games on the scripted backend whose presses are chosen: for the
// n-th target, a click at a chosen offset from its centre a chosen time
// after it appeared. What CheckMouse reported and how each game ended are
// collected on the way. CheckMouse looks before the pass reads the clock,
// so a look's times are as of the pass before; they are brought up to the
// reading its own pass makes next.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Engine.h"
#include "Platform.h"
#include "Ringshot.h"
#include "ScriptedBackend.h"
#include "Stats.h"

namespace StatsTests {

struct TAim {
  int DX = 0, DY = 0;  // from the target's centre, y down
  int32_t After = 0;   // hundredths after the target appeared
};

// Hundredths on the backend's clock from one game's F1 to the next: the
// game, its last target's lifetime and a little.
constexpr int64_t GameSlot = Engine::GameTime + 400;

class TScriptedGames {
 public:
  explicit TScriptedGames(Scripted::ScriptedBackend& B) : Backend(B) {}

  // A game from F1 at StartAt (hundredths on the backend's clock), aiming
  // at the n-th target with Aims[n] while there are aims.
  void Add(std::vector<TAim> Aims, int64_t StartAt) {
    auto G = std::make_shared<TGame>();
    G->Aims = std::move(Aims);
    Games.push_back(G);
    Backend.FunctionKey(1, StartAt);
    for (int64_t T = StartAt + 1; T < StartAt + GameSlot - 1; ++T)
      Backend.Do(
          [this, G, T] {
            Catch();
            G->Tick(T);
          },
          T);
    Backend.Do(
        [G] {
          G->Facts.Score = Engine::Points;
          G->Facts.Level = Engine::Level;
        },
        StartAt + GameSlot - 1);
  }

  // Runs the program through all games, ends it with F10 and returns the
  // facts of each game, as CheckMouse reported them. Scores must be ones
  // the top list cannot take.
  std::vector<Stats::TGameFacts> Play(int64_t QuitAt) {
    Current = this;
    Engine::PressLog = [](const Engine::TPress& P) {
      std::vector<Engine::TPress>& Presses = Current->Games[Current->Started() - 1]->Facts.Presses;
      Presses.push_back(P);
      Current->Pending.push_back({&Presses, Presses.size() - 1, Platform::ClockSec100()});
    };
    Backend.FunctionKey(10, QuitAt);
    Status = RingshotMain();
    Engine::PressLog = nullptr;
    Current = nullptr;
    std::vector<Stats::TGameFacts> Out;
    for (const auto& G : Games) Out.push_back(G->Facts);
    return Out;
  }

  int Status = -1;

 private:
  struct TGame {
    std::vector<TAim> Aims;
    Stats::TGameFacts Facts;
    bool Begun = false;
    Engine::TCounter Born = -1;
    int64_t BornAt = 0;
    size_t Targets = 0;

    void Tick(int64_t T) {
      if (!Engine::bRan) return;
      Begun = true;
      if (Engine::TargetBorn != Born) {
        Born = Engine::TargetBorn;
        // The scripted clock's ticks of the day are noon plus its own time.
        BornAt = Engine::TargetBorn - 12 * 360000;
        ++Targets;
      }
      const size_t N = Targets - 1;
      if (N < Aims.size() && T == BornAt + Aims[N].After) {
        Platform::Post(Platform::Event::MakeMove(Engine::TargetX + 40 + Aims[N].DX, Engine::TargetY + 40 + Aims[N].DY));
        Platform::Post(Platform::Event::MakeButton(0, true));
        Platform::Post(Platform::Event::MakeButton(0, false));
      }
    }
  };

  // The looks of the last pass, with the clock as they saw it.
  struct TPending {
    std::vector<Engine::TPress>* Presses;
    size_t Index;
    int64_t Seen;
  };
  std::vector<TPending> Pending;
  void Catch() {
    for (const TPending& P : Pending) {
      const int32_t Late = static_cast<int32_t>(Platform::ClockSec100() - P.Seen);
      (*P.Presses)[P.Index].SinceBorn += Late;
      (*P.Presses)[P.Index].SinceStart += Late;
    }
    Pending.clear();
  }

  size_t Started() const {
    size_t N = 0;
    for (const auto& G : Games) N += G->Begun;
    return N;
  }

  static inline TScriptedGames* Current = nullptr;
  Scripted::ScriptedBackend& Backend;
  std::vector<std::shared_ptr<TGame>> Games;
};

}  // namespace StatsTests
