// The desktop program: the game on an SDL window, every game recorded in
// replays/ of the game's folder. SDL comes in the module ringshot-sdl.so,
// loaded only when a window is to open.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "machine/Ringshot.h"
#include "platform/Core.h"
#include "platform/Modules.h"
#include "platform/Platform.h"
#include "program/CommandLine.h"
#include "program/Locations.h"
#include "program/Switches.h"

int main(int argc, char** argv) {
  // The game, platform core and all; the switches below are its settings.
  BindProgramState();
  const std::vector<std::string> Args(argv + (argc > 0 ? 1 : 0), argv + argc);
  Switches::TChoice Chosen;
  std::string Why;
  if (!Switches::Read(
          Switches::TSource::Environment, [](const char* Name) { return std::getenv(Name); }, Chosen, Why)) {
    std::fprintf(stderr, "%s\n", Why.c_str());
    return Switches::BadValue;
  }
  Switches::Apply(Chosen);
  // RINGSHOT_PRESENT=full: the whole window on every present, through SDL's
  // own choice of renderer (for side-by-side measurements).
  const bool WholeWindow = Chosen.WholePresents;
  std::unique_ptr<Platform::Backend> Backend;
  const TDisplaySource OpenSdl = [&Backend, WholeWindow](std::string& Reason) -> Platform::Backend* {
    using TMake = Platform::Backend* (*)(bool);
    void* Make = Modules::Entry("ringshot-sdl.so", "ringshot_sdl_backend", Reason);
    if (Make == nullptr) return nullptr;
    Backend.reset(reinterpret_cast<TMake>(Make)(WholeWindow));
    return Backend.get();
  };
  // libcurl comes in its module, loaded only to play for a board.
  const TBoardLink OpenBoard = [](std::string& Reason) -> std::unique_ptr<BoardClient::Http> {
    using TMake = BoardClient::Http* (*)();
    void* Make = Modules::Entry("ringshot-board.so", "ringshot_board_http", Reason);
    if (Make == nullptr) return nullptr;
    return std::unique_ptr<BoardClient::Http>(reinterpret_cast<TMake>(Make)());
  };
  return RingshotCommandLine(Args, Locations::InstalledInitialList(Locations::ProgramPath()), std::cout, std::cerr,
                             OpenSdl, OpenBoard);
}
