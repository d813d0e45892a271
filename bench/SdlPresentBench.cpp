// Presenting through the desktop backend: what one change costs from the
// damage found to the pixels handed to the display, for the kinds of change
// a game makes, at three window sizes, the damaged rectangles only against
// the whole window (RINGSHOT_PRESENT=full). Without a display SDL's dummy
// driver stands in; under an X server it is the real transfer.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <utility>

#include "FreshProgram.h"
#include "platform/Dos.h"
#include "platform/Graph.h"
#include "platform/Platform.h"
#include "platform/backends/sdl/SdlBackend.h"

namespace {

enum class Change { ClockTick, ScoreChange, PointerMove, TargetMove, WholeField };
enum class Path { Damage, WholeSoftware, WholeSdlChoice };

// The screen of a game: a field, the status line, the button bar.
void DrawGameScreen() {
  Graph::SetFillStyle(Graph::SolidFill, Graph::DarkGray);
  Graph::Bar(0, 0, 639, 479);
  Graph::SetFillStyle(Graph::SolidFill, Graph::Black);
  Graph::Bar(6, 12, 624, 467);
  Graph::SetColor(Graph::LightGreen);
  Graph::OutTextXY(403, 2, "02:00");
  Graph::OutTextXY(511, 2, "0");
}

void DrawTarget(int16_t X, int16_t Y) {
  const uint16_t Rings[] = {Graph::White, Graph::Brown, Graph::Red};
  for (int I = 0; I < 3; ++I) {
    Graph::SetFillStyle(Graph::SolidFill, Rings[I]);
    Graph::FillEllipse(static_cast<int16_t>(X + 40), static_cast<int16_t>(Y + 40), static_cast<uint16_t>(40 - 10 * I),
                       static_cast<uint16_t>(40 - 10 * I));
  }
}

// The change made before the N-th present; every one differs from the last.
void MakeChange(Change C, int64_t N) {
  const bool Odd = (N & 1) != 0;
  switch (C) {
    case Change::ClockTick:
    case Change::ScoreChange: {
      const int16_t X = C == Change::ClockTick ? 403 : 511;
      Graph::SetFillStyle(Graph::SolidFill, Graph::DarkGray);
      Graph::Bar(X, 2, static_cast<int16_t>(X + 40), 9);
      Graph::SetColor(Graph::LightGreen);
      Graph::OutTextXY(X, 2, C == Change::ClockTick ? (Odd ? "01:59" : "01:58") : (Odd ? "15" : "16"));
      break;
    }
    case Change::PointerMove: Platform::Post(Platform::Event::MakeMove(Odd ? 300 : 307, Odd ? 200 : 204)); break;
    case Change::TargetMove:
      // As the game does it: the whole field cleared, the target drawn anew.
      Graph::SetFillStyle(Graph::SolidFill, Graph::Black);
      Graph::Bar(6, 12, 624, 467);
      DrawTarget(Odd ? 100 : 420, Odd ? 80 : 300);
      break;
    case Change::WholeField:
      Graph::SetFillStyle(Graph::SolidFill, Odd ? Graph::Blue : Graph::Black);
      Graph::Bar(6, 12, 624, 467);
      break;
  }
}

void SdlPresent(benchmark::State& State, Change C, Path Way, int Scale) {
  if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
  }
  // Each path as a player gets it: the default, and the whole window on
  // SDL's software renderer or on SDL's own choice (OpenGL where it can).
  if (Way == Path::WholeSoftware) {
    setenv("SDL_RENDER_DRIVER", "software", 1);
    setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
  } else {
    unsetenv("SDL_RENDER_DRIVER");
    unsetenv("SDL_FRAMEBUFFER_ACCELERATION");
  }

  SdlBackend Backend;
  Backend.SetWholeWindowPresents(Way != Path::Damage);
  TestSupport::BindOwnCore();
  Platform::SetBackend(&Backend);
  Platform::Reset();
  std::string Why;
  if (!Backend.OpenDisplay(Why)) {
    State.SkipWithError(Why.c_str());
    Platform::SetBackend(nullptr);
    return;
  }
  if (!TestSupport::OpenGraphics()) {
    State.SkipWithError("no window");
    Platform::SetBackend(nullptr);
    return;
  }
  SDL_Window* Window = Backend.GetWindow();
  SDL_SetWindowSize(Window, 640 * Scale, 480 * Scale);
  // The X server answers the resize in its own time.
  for (int Try = 0; Try < 200; ++Try) {
    Backend.WaitEvents(0);
    int W = 0, H = 0;
    SDL_GetWindowSize(Window, &W, &H);
    if (W == 640 * Scale && H == 480 * Scale) break;
    SDL_Delay(5);
  }
  // The pointer shown and free to go anywhere.
  Dos::Registers R{};
  R.AX = 1;
  Dos::Intr(0x33, R);
  DrawGameScreen();
  DrawTarget(100, 80);
  Backend.Present(Platform::TakeDamage());
  int64_t N = 0;
  for (auto _ : State) {
    State.PauseTiming();
    Backend.PollEvents();
    MakeChange(C, ++N);
    State.ResumeTiming();
    const Platform::Damage D = Platform::TakeDamage();
    Backend.Present(D);
  }
  int W = 0, H = 0;
  SDL_GetWindowSize(Window, &W, &H);
  State.SetLabel(std::to_string(W) + "x" + std::to_string(H));
  Graph::CloseGraph();
  Platform::SetBackend(nullptr);
}

const int Registered = [] {
  const std::pair<Change, const char*> Changes[] = {{Change::ClockTick, "ClockTick"},
                                                    {Change::ScoreChange, "ScoreChange"},
                                                    {Change::PointerMove, "PointerMove"},
                                                    {Change::TargetMove, "TargetMove"},
                                                    {Change::WholeField, "WholeField"}};
  const std::pair<Path, const char*> Paths[] = {
      {Path::Damage, "damage"}, {Path::WholeSoftware, "whole-software"}, {Path::WholeSdlChoice, "whole-sdl-choice"}};
  for (const auto& [C, ChangeName] : Changes) {
    for (const int Scale : {1, 2, 3}) {
      for (const auto& [Way, PathName] : Paths) {
        const std::string Name = std::string("SdlPresent/") + ChangeName + "/" + std::to_string(640 * Scale) + "x" +
                                 std::to_string(480 * Scale) + "/" + PathName;
        benchmark::RegisterBenchmark(Name.c_str(), [C = C, Way = Way, Scale](benchmark::State& S) {
          SdlPresent(S, C, Way, Scale);
        })->Unit(benchmark::kMicrosecond);
      }
    }
  }
  return 0;
}();

}  // namespace
