// The scripted backend aiming at each target as it appears: for the n-th
// target of a game, a click at a chosen offset from its centre a chosen
// time after it appeared. The program sleeps between, so each press wakes
// it, as a player's does.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/Engine.h"
#include "platform/backends/scripted/ScriptedBackend.h"

namespace StatsTests {

struct TAim {
  int DX = 0, DY = 0;  // from the target's centre, y down
  int32_t After = 0;   // hundredths after the target appeared
};

class AimingBackend : public Scripted::ScriptedBackend {
 public:
  // The aims of each game, in the order the games start.
  std::vector<std::vector<TAim>> Plans;
  // The targets each game showed, as seen between its passes.
  std::vector<size_t> Seen;

  void WaitEvents(int64_t DeadlineNs) override {
    Aim();
    ScriptedBackend::WaitEvents(DeadlineNs);
  }

 private:
  void Aim() {
    if (!Engine::State().bRan || Engine::State().GamesStarted == 0 || Engine::State().GamesStarted > Plans.size())
      return;
    if (Engine::State().GamesStarted != Game) {
      Game = Engine::State().GamesStarted;
      Targets = 0;
      Born = -1;
    }
    if (Engine::State().TargetBorn == Born) return;
    Born = Engine::State().TargetBorn;
    Seen.resize(Game);
    ++Seen[Game - 1];
    const std::vector<TAim>& Plan = Plans[Game - 1];
    if (Targets < Plan.size()) {
      const TAim& A = Plan[Targets];
      // The scripted clock's ticks of the day are noon plus its own time.
      const int64_t BornAt = Engine::State().TargetBorn - 12 * 360000;
      Click(Engine::State().TargetX + 40 + A.DX, Engine::State().TargetY + 40 + A.DY, BornAt + A.After);
    }
    ++Targets;
  }

  uint32_t Game = 0;
  size_t Targets = 0;
  Engine::TCounter Born = -1;
};

}  // namespace StatsTests
