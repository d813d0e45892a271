// The scripted backend aiming at each target as it appears: for the n-th
// target of a game, a click at a chosen offset from its centre a chosen
// time after it appeared. The program sleeps between, so each press wakes
// it, as a player's does.
#pragma once

#include <cstdint>
#include <vector>

#include "Engine.h"
#include "ScriptedBackend.h"

namespace StatsTests {

struct TAim {
  int DX = 0, DY = 0;  // from the target's centre, y down
  int32_t After = 0;   // hundredths after the target appeared
};

class AimingBackend : public Scripted::ScriptedBackend {
 public:
  // The aims of each game, in the order the games start.
  std::vector<std::vector<TAim>> Plans;

  void WaitEvents(int64_t DeadlineNs) override {
    Aim();
    ScriptedBackend::WaitEvents(DeadlineNs);
  }

 private:
  void Aim() {
    if (!Engine::bRan || Engine::GamesStarted == 0 || Engine::GamesStarted > Plans.size()) return;
    if (Engine::GamesStarted != Game) {
      Game = Engine::GamesStarted;
      Targets = 0;
      Born = -1;
    }
    if (Engine::TargetBorn == Born) return;
    Born = Engine::TargetBorn;
    const std::vector<TAim>& Plan = Plans[Game - 1];
    if (Targets < Plan.size()) {
      const TAim& A = Plan[Targets];
      // The scripted clock's ticks of the day are noon plus its own time.
      const int64_t BornAt = Engine::TargetBorn - 12 * 360000;
      Click(Engine::TargetX + 40 + A.DX, Engine::TargetY + 40 + A.DY, BornAt + A.After);
    }
    ++Targets;
  }

  uint32_t Game = 0;
  size_t Targets = 0;
  Engine::TCounter Born = -1;
};

}  // namespace StatsTests
