// Finding what to present: the framebuffer compared with the picture shown
// last, for a clock tick (a few pixels) and for the whole field.
#include <benchmark/benchmark.h>

#include "FreshProgram.h"
#include "platform/Graph.h"
#include "platform/Platform.h"
#include "platform/backends/scripted/ScriptedBackend.h"

namespace {

void FindDamage(benchmark::State& State, bool WholeField) {
  Scripted::ScriptedBackend Backend;
  TestSupport::BindOwnCore();
  Platform::SetBackend(&Backend);
  Platform::Reset();
  TestSupport::OpenGraphics();
  Platform::TakeDamage();
  int64_t N = 0;
  for (auto _ : State) {
    State.PauseTiming();
    const bool Odd = (++N & 1) != 0;
    if (WholeField) {
      Graph::SetFillStyle(Graph::SolidFill, Odd ? Graph::Blue : Graph::Black);
      Graph::Bar(6, 12, 624, 467);
    } else {
      Graph::SetFillStyle(Graph::SolidFill, Graph::Black);
      Graph::Bar(403, 2, 443, 9);
      Graph::SetColor(Graph::LightGreen);
      Graph::OutTextXY(403, 2, Odd ? "01:59" : "01:58");
    }
    State.ResumeTiming();
    benchmark::DoNotOptimize(Platform::TakeDamage());
  }
  Graph::CloseGraph();
  Platform::SetBackend(nullptr);
}
BENCHMARK_CAPTURE(FindDamage, ClockTick, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FindDamage, WholeField, true)->Unit(benchmark::kMicrosecond);

}  // namespace
