// The desktop program: the game on an SDL window, every game recorded in
// replays/ of the game's folder.
#include <iostream>
#include <string>
#include <vector>

#include "Commands.h"
#include "Platform.h"
#include "Recorder.h"
#include "Ringshot.h"
#include "SdlBackend.h"

int main(int argc, char** argv) {
  const std::vector<std::string> Args(argv + 1, argv + argc);
  if (!Args.empty() && Args[0] == "--verify") {
    return Replay::VerifyMain(std::vector<std::string>(Args.begin() + 1, Args.end()), std::cout, std::cerr);
  }
  if (Args.size() == 2 && Args[0] == "--replay") {
    SdlBackend Display;
    return Replay::WatchMain(Args[1], Display, std::cerr);
  }
  if (!Args.empty()) {
    std::cerr << "usage: ringshot [--replay FILE | --verify FILE...]\n";
    return 2;
  }
  SdlBackend Backend;
  Platform::SetBackend(&Backend);
  Replay::Recorder Recorder("replays");
  return RingshotMain(&Recorder);
}
