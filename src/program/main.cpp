// The desktop program: the game on an SDL window, every game recorded in
// replays/ of the game's folder.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "Locations.h"
#include "Platform.h"
#include "SdlBackend.h"
#include "Switches.h"

int main(int argc, char** argv) {
  const std::vector<std::string> Args(argv + (argc > 0 ? 1 : 0), argv + argc);
  SdlBackend Backend;
  std::string Why;
  if (!ChooseWakeRule(std::getenv("RINGSHOT_WAKE"), Why)) {
    std::fprintf(stderr, "%s\n", Why.c_str());
    return 2;
  }
  // RINGSHOT_PRESENT=full: the whole window on every present, through SDL's
  // own choice of renderer (for side-by-side measurements).
  const char* Present = std::getenv("RINGSHOT_PRESENT");
  if (Present != nullptr && *Present != '\0') {
    if (std::strcmp(Present, "full") == 0) {
      Backend.SetWholeWindowPresents(true);
    } else if (std::strcmp(Present, "damage") != 0) {
      std::fprintf(stderr, "RINGSHOT_PRESENT must be \"damage\" or \"full\", not \"%s\"\n", Present);
      return 2;
    }
  }
  Platform::SetBackend(&Backend);
  return RingshotCommandLine(Args, Locations::InstalledInitialList(Locations::ProgramPath()), std::cout, std::cerr);
}
