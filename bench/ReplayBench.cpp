// Replays: how long --verify takes for a whole recorded two-minute game,
// and what the recorder adds to a pass of the main loop during a game
// (side by side with the same pass unrecorded).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "FreshProgram.h"
#include "engine/Engine.h"
#include "f_mouse/F_Mouse.h"
#include "machine/Ringshot.h"
#include "platform/Platform.h"
#include "platform/backends/scripted/ScriptedBackend.h"
#include "replay/Player.h"
#include "replay/Recorder.h"
#include "replay/Replay.h"

namespace {

const std::string FullGame = RINGSHOT_SOURCE_DIR "/tests/replay/golden/desktop-full-game.replay";

// With the argument 1 the re-run also finds what changed at every pass, as
// it did before a re-run said it shows nothing: the two side by side.
struct FindingDamage : Replay::Player {
  using Replay::Player::Player;
  bool ShowsPicture() override { return true; }
};

void BM_VerifyRecordedGame(benchmark::State& State) {
  Replay::TGame Game;
  std::string Why;
  if (!Replay::Load(FullGame, Game, Why)) {
    State.SkipWithError(Why.c_str());
    return;
  }
  const bool Damage = State.range(0) == 1;
  for (auto _ : State) {
    Replay::TOutcome Out;
    bool Ok = false;
    if (Damage) {
      FindingDamage B(Game, nullptr);
      Ok = Replay::RunOn(Game, B, Out, Why, false);
    } else {
      Ok = Replay::Run(Game, Out, Why);
    }
    if (!Ok || !(Out.Result == Game.Recorded)) State.SkipWithError("it did not verify");
    benchmark::DoNotOptimize(Out);
  }
  State.counters["file_bytes"] = static_cast<double>(Replay::Encode(Game).size());
  State.counters["steps"] = static_cast<double>(Game.Steps.size());
  State.counters["score"] = Game.Recorded.Score;
}
BENCHMARK(BM_VerifyRecordedGame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A game runs on the scripted clock, one hundredth a pass; with the
// argument 1 the recorder watches every pass and taps every event, and
// writes each finished game.
void BM_GamePassRecording(benchmark::State& State) {
  const std::filesystem::path Dir =
      std::filesystem::temp_directory_path() / ("ringshot-bench-rec-" + std::to_string(getpid()));
  std::filesystem::create_directories(Dir);
  const std::filesystem::path Old = std::filesystem::current_path();
  std::filesystem::current_path(Dir);
  {
    std::ofstream List("Toplist.tpl", std::ios::binary);
    const char Records[80] = {};
    List.write(Records, sizeof Records);
  }
  Scripted::ScriptedBackend Backend;
  TestSupport::BindOwnCore();
  Platform::SetBackend(&Backend);
  TestSupport::ResetProgram();
  Platform::SetWakeEveryHundredth(true);
  Engine::InitProgram();
  const bool Recording = State.range(0) == 1;
  Replay::Recorder* Rec = Recording ? new Replay::Recorder("replays") : nullptr;
  Backend.FunctionKey(1);
  int64_t Passes = 0;
  for (auto _ : State) {
    if (Rec != nullptr) Rec->BeforePass();
    MainLoopPass();
    if (Rec != nullptr) Rec->AfterPass();
    ++Passes;
    if (!Engine::State().bRan) {
      // No name entry: the list holds no scores to beat... so enter none.
      State.PauseTiming();
      Backend.FunctionKey(1);
      State.ResumeTiming();
    }
  }
  State.counters["games_recorded"] = Rec != nullptr ? Rec->GamesRecorded() : 0;
  delete Rec;
  Platform::SetWakeEveryHundredth(false);
  Engine::CleanUp();
  Platform::SetBackend(nullptr);
  std::filesystem::current_path(Old);
  std::error_code Ignored;
  std::filesystem::remove_all(Dir, Ignored);
}
BENCHMARK(BM_GamePassRecording)->Arg(0)->Arg(1);

}  // namespace
