// The drawing a re-run does most, each call on its own over the main screen
// as a game shows it: a pixel, the status box's bar and text, the target's
// replacement (the field cleared, the target put), the target's first take.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "FreshProgram.h"
#include "platform/Graph.h"
#include "platform/Platform.h"
#include "platform/backends/scripted/ScriptedBackend.h"

namespace {

constexpr int16_t Side = 82;  // the target's image

// A screen like a game's: the field's frame, the status box and the button
// bar drawn, the target taken as an image and put in the field.
struct Screen {
  Scripted::ScriptedBackend Backend;
  std::vector<uint8_t> Target;

  Screen() {
    TestSupport::BindOwnCore();
    Platform::SetBackend(&Backend);
    Platform::Reset();
    TestSupport::OpenGraphics();
    for (const uint16_t R : {uint16_t{40}, uint16_t{25}, uint16_t{10}}) {
      Graph::SetFillStyle(Graph::SolidFill, R == 25 ? Graph::Brown : Graph::Red);
      Graph::FillEllipse(Side / 2, Side / 2, R, R);
    }
    Target.resize(Graph::ImageSize(0, 0, Side - 1, Side - 1));
    Graph::GetImage(0, 0, Side - 1, Side - 1, Target.data());
    Graph::ClearDevice();
    Graph::SetColor(Graph::White);
    Graph::Rectangle(6, 12, 624, 468);
    Graph::SetFillStyle(Graph::SolidFill, Graph::DarkGray);
    Graph::Bar(0, 469, 639, 479);
    Graph::Bar(402, 1, 623, 11);
    Graph::OutTextXY(0, 2, "Ringshot");
    Graph::PutImage(100, 100, Target.data(), Graph::CopyPut);
  }
  ~Screen() {
    Graph::CloseGraph();
    Platform::SetBackend(nullptr);
  }
};

void BM_PutPixel(benchmark::State& State) {
  Screen S;
  int64_t N = 0;
  for (auto _ : State) {
    ++N;
    Graph::PutPixel(static_cast<int16_t>(N % 640), static_cast<int16_t>(N / 640 % 480), static_cast<uint16_t>(N & 15));
  }
  benchmark::DoNotOptimize(Platform::Framebuffer()[0]);
}
BENCHMARK(BM_PutPixel);

// The status box's time: its bar, then its text.
void BM_StatusBox(benchmark::State& State) {
  Screen S;
  int64_t N = 0;
  for (auto _ : State) {
    Graph::SetFillStyle(Graph::SolidFill, Graph::DarkGray);
    Graph::Bar(402, 1, 444, 11);
    Graph::SetColor(Graph::LightGreen);
    Graph::OutTextXY(403, 2, (++N & 1) != 0 ? "01:59" : "01:58");
  }
  benchmark::DoNotOptimize(Platform::Framebuffer()[0]);
}
BENCHMARK(BM_StatusBox);

// As the engine replaces its target: the field cleared, the target put
// somewhere else in it.
void BM_TargetReplaced(benchmark::State& State) {
  Screen S;
  int64_t N = 0;
  for (auto _ : State) {
    ++N;
    Graph::SetViewPort(7, 13, 623, 467, Graph::ClipOn);
    Graph::ClearViewPort();
    Graph::SetViewPort(0, 0, 639, 479, Graph::ClipOn);
    Graph::PutImage(static_cast<int16_t>(7 + N * 37 % 535), static_cast<int16_t>(13 + N * 53 % 373), S.Target.data(),
                    Graph::CopyPut);
  }
  benchmark::DoNotOptimize(Platform::Framebuffer()[0]);
}
BENCHMARK(BM_TargetReplaced);

// A bar that fills the field with colour, then with 0: the general fill.
void BM_FieldBars(benchmark::State& State) {
  Screen S;
  int64_t N = 0;
  for (auto _ : State) {
    Graph::SetFillStyle(Graph::SolidFill, (++N & 1) != 0 ? Graph::Blue : Graph::Black);
    Graph::Bar(7, 13, 623, 467);
  }
  benchmark::DoNotOptimize(Platform::Framebuffer()[0]);
}
BENCHMARK(BM_FieldBars);

void BM_GetTarget(benchmark::State& State) {
  Screen S;
  std::vector<uint8_t> Image(S.Target.size());
  for (auto _ : State) {
    Graph::GetImage(100, 100, 100 + Side - 1, 100 + Side - 1, Image.data());
    benchmark::DoNotOptimize(Image.data());
  }
}
BENCHMARK(BM_GetTarget);

}  // namespace
