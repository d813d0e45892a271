// A year of play through --stats in one process: 10,000 games. The whole
// command on a folder of 10,000 recorded games (each re-run, then the
// table and the picture), and its parts: the figures and the table of
// 10,000 games of 150 presses each, and the picture of them all.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <random>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "FreshProgram.h"
#include "engine/Engine.h"
#include "f_mouse/F_Mouse.h"
#include "machine/Ringshot.h"
#include "platform/Platform.h"
#include "platform/backends/scripted/ScriptedBackend.h"
#include "replay/Recorder.h"
#include "replay/Replay.h"
#include "stats/Chart.h"
#include "stats/Stats.h"

namespace {

constexpr int YearOfGames = 10'000;

// Games that look played: presses spread about the centre, reaction times
// about 0.45 s, now and then a miss or a second press at a hit target.
const std::vector<Stats::TGameFacts>& Year() {
  static const std::vector<Stats::TGameFacts> Games = [] {
    std::vector<Stats::TGameFacts> G(YearOfGames);
    std::mt19937 Gen(11);
    auto Uniform = [&Gen](int N) { return static_cast<int>(Gen() % static_cast<uint32_t>(N)); };
    for (int I = 0; I < YearOfGames; ++I) {
      Stats::TGameFacts& F = G[static_cast<size_t>(I)];
      F.Played = {static_cast<uint16_t>(2026 + I / 5000),
                  static_cast<uint8_t>(1 + I / 420 % 12),
                  static_cast<uint8_t>(1 + I / 14 % 28),
                  static_cast<uint8_t>(8 + I % 14),
                  0,
                  0};
      uint32_t Score = 0;
      for (int K = 0; K < 150; ++K) {
        Engine::TPress P;
        P.Count = 1;
        P.CentreX = 300;
        P.CentreY = 240;
        P.X = static_cast<int16_t>(P.CentreX + Uniform(25) + Uniform(25) - 24 + (K % 23 == 0 ? 40 : 0));
        P.Y = static_cast<int16_t>(P.CentreY + Uniform(25) + Uniform(25) - 23);
        P.Distance = Engine::GetDistance(P.X, P.Y, P.CentreX, P.CentreY);
        P.Scored = P.Distance < 10 ? 10 : P.Distance < 20 ? 5 : P.Distance < 30 ? 1 : 0;
        P.InField = true;
        P.TargetWasHit = K % 31 == 30;
        if (P.TargetWasHit) P.Scored = 0;
        P.Level = static_cast<uint8_t>(1 + K / 15);
        P.SinceBorn = 20 + Uniform(30) + Uniform(30);
        P.SinceStart = 80 * K;
        Score += P.Scored;
        F.Presses.push_back(P);
      }
      F.Score = static_cast<uint16_t>(Score);
      F.Level = 10;
    }
    return G;
  }();
  return Games;
}

class Discard : public std::streambuf {
 protected:
  int overflow(int C) override { return C; }
  std::streamsize xsputn(const char*, std::streamsize N) override { return N; }
};

void BM_StatsFiguresAndTable(benchmark::State& State) {
  const std::vector<Stats::TGameFacts>& Games = Year();
  Discard Sink;
  std::ostream Out(&Sink);
  for (auto _ : State) {
    std::vector<Stats::TGameFacts> Sorted = Games;
    Stats::SortByDate(Sorted);
    Stats::PrintTable(Sorted, Stats::Summarise(Sorted), Out);
    Stats::TCharts C = Stats::Charts(Sorted);
    benchmark::DoNotOptimize(C);
  }
  State.counters["games"] = YearOfGames;
}
BENCHMARK(BM_StatsFiguresAndTable)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_StatsPicture(benchmark::State& State) {
  const Stats::TCharts C = Stats::Charts(Year());
  const std::filesystem::path Dir =
      std::filesystem::temp_directory_path() / ("ringshot-bench-stats-" + std::to_string(getpid()));
  std::filesystem::create_directories(Dir);
  const std::string Base = (Dir / "ringshot-stats").string();
  for (auto _ : State) {
    std::vector<std::string> Written;
    std::string Why;
    if (!Stats::DrawCharts(C, Base, Written, Why)) State.SkipWithError(Why.c_str());
  }
  State.counters["dots"] = static_cast<double>(C.Dots.size());
  std::error_code Ignored;
  std::filesystem::remove_all(Dir, Ignored);
}
BENCHMARK(BM_StatsPicture)->Unit(benchmark::kMillisecond)->Iterations(3);

// Ten whole games recorded by the program on the scripted backend, a press
// at the target every 0.6 to 0.9 s, off its centre by a few pixels; each
// written a thousand times into one folder, each copy with a date of its
// own.
class RecordedYear {
 public:
  RecordedYear() {
    std::string Template = (std::filesystem::temp_directory_path() / "ringshot-bench-year-XXXXXX").string();
    if (!mkdtemp(Template.data())) std::abort();
    Dir = Template;
    const std::filesystem::path Before = std::filesystem::current_path();
    std::filesystem::current_path(Dir);
    {
      std::ofstream List("Toplist.tpl", std::ios::binary);
      for (int I = 0; I < Engine::TopCount; ++I) {
        const char Record[16] = {
            1, 'A', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, static_cast<char>(0x60), static_cast<char>(0xEA)};
        List.write(Record, sizeof Record);  // 60000: never beaten here
      }
    }
    Scripted::ScriptedBackend Backend;
    TestSupport::BindOwnCore();
    Platform::SetBackend(&Backend);
    TestSupport::ResetProgram();
    constexpr int64_t Slot = Engine::GameTime + 400;
    for (int G = 0; G < 10; ++G) {
      const int64_t Start = 100 + G * Slot;
      Backend.FunctionKey(1, Start);
      int K = 0;
      for (int64_t T = Start + 50; T < Start + Engine::GameTime; T += 60 + (K * 7 + G) % 30, ++K)
        Backend.Do(
            [&Backend, K] {
              Backend.Click(Engine::State().TargetX + 40 + K % 9 - 4, Engine::State().TargetY + 40 + K % 7 - 2);
            },
            T);
    }
    Backend.FunctionKey(10, 100 + 10 * Slot);
    {
      Replay::Recorder Recorder("recorded");
      RingshotMain(&Recorder);
    }
    Platform::SetBackend(nullptr);
    std::filesystem::create_directories("year");
    int N = 0;
    for (const auto& E : std::filesystem::directory_iterator("recorded")) {
      Replay::TGame Game;
      std::string Why;
      if (!Replay::Load(E.path().string(), Game, Why)) std::abort();
      // Each copy played at a time of its own, so that no two files are alike.
      for (int Copy = 0; Copy < YearOfGames / 10; ++Copy, ++N) {
        Game.Start.Month = static_cast<uint8_t>(1 + N % 12);
        Game.Start.Day = static_cast<uint8_t>(1 + N / 12 % 28);
        Game.Start.Hour = static_cast<uint8_t>(N / 336 % 24);
        Game.Start.Second = static_cast<uint8_t>(N % 60);
        const std::vector<uint8_t> Bytes = Replay::Encode(Game);
        std::ofstream Out(Dir / "year" / ("game-" + std::to_string(N) + ".replay"), std::ios::binary);
        Out.write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
      }
    }
    Games = N;
    std::filesystem::current_path(Before);
  }
  ~RecordedYear() {
    std::error_code Ignored;
    std::filesystem::remove_all(Dir, Ignored);
  }
  std::filesystem::path Dir;
  int Games = 0;
};

// The whole command; the first time every game is re-run, afterwards their
// facts come from the cache (kept in the year's scratch folder here).
void StatsCommand(benchmark::State& State, bool Warm) {
  static RecordedYear Year;
  const std::filesystem::path Before = std::filesystem::current_path();
  std::filesystem::current_path(Year.Dir);
  setenv("XDG_CACHE_HOME", (Year.Dir / "cache").c_str(), 1);
  const std::filesystem::path Kept = Year.Dir / "cache" / "ringshot" / "stats.cache";
  Discard Sink;
  std::ostream Out(&Sink);
  std::ostringstream Err;
  std::error_code Ignored;
  if (Warm && Stats::Main({"year"}, Out, Err) != 0) State.SkipWithError(Err.str().c_str());
  for (auto _ : State) {
    if (!Warm) {
      State.PauseTiming();
      std::filesystem::remove(Kept, Ignored);
      State.ResumeTiming();
    }
    if (Stats::Main({"year"}, Out, Err) != 0) State.SkipWithError(Err.str().c_str());
  }
  State.counters["games"] = Year.Games;
  unsetenv("XDG_CACHE_HOME");
  std::filesystem::current_path(Before);
}
void BM_StatsCommandOnAYearOfReplays_Rerun(benchmark::State& State) { StatsCommand(State, false); }
void BM_StatsCommandOnAYearOfReplays_Cached(benchmark::State& State) { StatsCommand(State, true); }
BENCHMARK(BM_StatsCommandOnAYearOfReplays_Rerun)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_StatsCommandOnAYearOfReplays_Cached)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
