// The game's hot paths on the scripted backend: one pass of the main loop
// with no game, one during a game, and a click from the platform to the new
// score in the framebuffer. Each benchmark starts the program for real and
// measures only the passes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FreshProgram.h"
#include "Records.h"
#include "TestFiles.h"
#include "engine/Engine.h"
#include "machine/Ringshot.h"
#include "platform/Dos.h"
#include "platform/Platform.h"
#include "platform/backends/scripted/ScriptedBackend.h"

namespace {

// A scratch folder holding a top list no benchmark beats, the current
// folder while benchmarks run.
struct Scratch {
  TestSupport::TempFolder Folder{"ringshot-bench-"};
  Scratch() {
    std::vector<TestSupport::Record> Records;
    for (int I = 0; I < Engine::TopCount; ++I) Records.push_back({"ABC", static_cast<uint16_t>(50000 - 1000 * I)});
    if (!TestSupport::WriteFile("Toplist.tpl", TestSupport::ToplistBytes(Records))) std::abort();
  }
};

Scripted::ScriptedBackend* Backend = nullptr;

// A freshly started program on the main screen.
void StartProgram() {
  static Scratch Folder;
  static Scripted::ScriptedBackend TheBackend;
  Backend = &TheBackend;
  TestSupport::BindOwnCore();
  Platform::SetBackend(Backend);
  TestSupport::ResetProgram();
  Engine::InitProgram();
}

// No game: the pass polls, finds nothing and waits. On the scripted backend
// the wait ends at once at the next scripted moment, one hundredth ahead.
void BM_IdlePass(benchmark::State& State) {
  StartProgram();
  for (auto _ : State) {
    Backend->Do([] {}, Backend->Now() + 1);
    MainLoopPass();
  }
  if (Engine::State().bRan || Engine::State().bExit || Backend->RanOut())
    State.SkipWithError("the idle loop did something");
  Engine::CleanUp();
}
BENCHMARK(BM_IdlePass);

// A game runs: every pass reads the clock, which the wait moves on by one
// hundredth, so targets move and the time display counts down as in play.
void BM_GamePass(benchmark::State& State) {
  // A game started between passes: the pass that started it would have
  // told the platform when the game's first change is due.
  auto NewGame = [] {
    Engine::NewGame();
    Platform::WakeAt(Dos::LastMonotonicSec100() + Engine::TicksToNextChange());
  };
  StartProgram();
  NewGame();
  int64_t Games = 1;
  for (auto _ : State) {
    MainLoopPass();
    if (!Engine::State().bRan) {
      State.PauseTiming();
      NewGame();
      ++Games;
      State.ResumeTiming();
    }
  }
  State.counters["games"] = static_cast<double>(Games);
  if (Backend->RanOut() || Engine::State().bExit) State.SkipWithError("the game loop stopped");
  Engine::CleanUp();
}
BENCHMARK(BM_GamePass);

// A press on the bull's-eye reaches the platform; the next pass scores it
// and draws the new score. The release and the re-arming of the target
// (HitFlag) are part of each iteration too.
void BM_PressToScore(benchmark::State& State) {
  StartProgram();
  Engine::NewGame();
  Engine::RedrawTarget();
  Platform::Post(Platform::Event::MakeMove(Engine::State().TargetX + 40, Engine::State().TargetY + 40));
  int64_t Presses = 0;
  const uint16_t PointsBefore = Engine::State().Points;
  for (auto _ : State) {
    Platform::Post(Platform::Event::MakeButton(0, true));
    Engine::CheckMouse();
    Engine::DisplayState();
    Platform::Post(Platform::Event::MakeButton(0, false));
    Engine::State().HitFlag = false;
    ++Presses;
  }
  const uint16_t Expected = static_cast<uint16_t>(PointsBefore + 10 * Presses);
  if (Engine::State().Points != Expected || Engine::State().OldPoints != Expected)
    State.SkipWithError("presses were not scored");
  Engine::CleanUp();
}
BENCHMARK(BM_PressToScore);

}  // namespace

namespace {

// Timing accuracy on the scripted clock: whole games in which every target
// is hit once in its centre, so the level climbs and the lifetimes shrink.
// Every target's measured lifetime is set against the table (2 s at level 1,
// 0.2 s less per level) and every game's length against its 120 s; the
// counters give the worst deviations in hundredths of a second.
void BM_TimingAccuracy(benchmark::State& State) {
  StartProgram();
  int64_t Targets = 0, Games = 0, WorstLifetime = 0, ShortestGame = INT64_MAX, LongestGame = 0;
  for (auto _ : State) {
    Engine::NewGame();
    const int64_t Start = Backend->Now();
    Engine::TCounter Born = Engine::State().TargetBorn;
    int64_t BornAt = -1;
    int64_t Wanted = 0;
    while (Engine::State().bRan) {
      MainLoopPass();
      if (Engine::State().TargetBorn == Born) continue;
      const int64_t Now = Backend->Now();
      if (BornAt >= 0) {
        WorstLifetime = std::max(WorstLifetime, std::abs(Now - BornAt - Wanted));
        ++Targets;
      }
      Born = Engine::State().TargetBorn;
      BornAt = Now;
      Wanted = Engine::Lifetime(Engine::State().Level);
      Backend->Click(Engine::State().TargetX + 40, Engine::State().TargetY + 40);
    }
    const int64_t Length = Backend->Now() - Start;
    ShortestGame = std::min(ShortestGame, Length);
    LongestGame = std::max(LongestGame, Length);
    ++Games;
  }
  State.counters["games"] = static_cast<double>(Games);
  State.counters["targets"] = static_cast<double>(Targets);
  State.counters["worst_lifetime_error_s100"] = static_cast<double>(WorstLifetime);
  State.counters["shortest_game_s100"] = static_cast<double>(ShortestGame);
  State.counters["longest_game_s100"] = static_cast<double>(LongestGame);
  Engine::CleanUp();
}
BENCHMARK(BM_TimingAccuracy)->Iterations(50)->Unit(benchmark::kMillisecond);

}  // namespace
