// The desktop program: the game on an SDL window, every game recorded in
// replays/ of the game's folder.
#include <iostream>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "Locations.h"
#include "Platform.h"
#include "SdlBackend.h"

int main(int argc, char** argv) {
  const std::vector<std::string> Args(argv + (argc > 0 ? 1 : 0), argv + argc);
  SdlBackend Backend;
  Platform::SetBackend(&Backend);
  return RingshotCommandLine(Args, Locations::InstalledInitialList(Locations::ProgramPath()), std::cout, std::cerr);
}
