// Presenting one frame through the desktop backend: composing the picture
// with the pointer, updating the texture, scaling it into the window and
// presenting. Without a display SDL's dummy driver stands in; the software
// renderer is used unless SDL_RENDER_DRIVER says otherwise.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "Platform.h"
#include "SdlBackend.h"

namespace {

void SdlPresent(benchmark::State& State) {
  if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
  }
  setenv("SDL_RENDER_DRIVER", "software", 0);
  setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 0);

  SdlBackend Backend;
  std::string Why;
  if (!Backend.OpenDisplay(Why)) {
    State.SkipWithError(Why.c_str());
    return;
  }
  for (auto _ : State) {
    Backend.Present();
    Backend.PollEvents();
  }
  Backend.CloseDisplay();
}
BENCHMARK(SdlPresent)->Unit(benchmark::kMicrosecond);

}  // namespace
