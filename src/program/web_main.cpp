// The browser program: the game on a canvas, its top list and the replays
// of its games in a folder the browser keeps in IndexedDB. The page starts
// it with "--replay FILE" to show a replay chosen in the page, or with
// "--verify FILE" to check one, as the desktop program does.
#include <emscripten.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "Commands.h"
#include "Platform.h"
#include "Recorder.h"
#include "Ringshot.h"
#include "ScoreFolder.h"
#include "WebBackend.h"

namespace {

const char* const Folder = "/ringshot";
// Built into the program from the game's data folder.
const char* const InitialList = "/initial/Toplist.tpl";

// The page may take the replay (to offer it for download); a fault of the
// page's must not stop the game.
EM_JS(void, TellReplaySaved, (const char* Path), {
  try {
    if (Module.onReplaySaved) Module.onReplaySaved(UTF8ToString(Path));
  } catch (E) {
    console.error('onReplaySaved:', E);
  }
});

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> Args(argv + 1, argv + argc);
  static WebBackend Backend;
  // Returning from main would not end a program that has been suspended:
  // exit does, and tells the page.
  if (!Args.empty() && Args[0] == "--verify") {
    std::exit(Replay::VerifyMain(std::vector<std::string>(Args.begin() + 1, Args.end()), std::cout, std::cerr));
  }
  if (Args.size() == 2 && Args[0] == "--replay") {
    // The player's folder is one of its own: storage is never touched.
    std::exit(Replay::WatchMain(Args[1], Backend, std::cerr));
  }
  if (!Args.empty()) {
    std::fprintf(stderr, "ringshot: the page started the program with unknown arguments\n");
    std::exit(2);
  }

  std::string Why;
  if (!ScoreFolder::Open(Folder, "Toplist.tpl", InitialList, Why)) {
    std::fprintf(stderr, "%s\n", Why.c_str());
  }
  if (::chdir(Folder) != 0) {
    std::perror(Folder);
    return 1;
  }
  Platform::SetBackend(&Backend);
  // Every game, as on the desktop; each file reaches IndexedDB under its
  // final name before the page hears of it.
  static Replay::Recorder Recorder(std::string(Folder) + "/replays");
  Recorder.OnWritten = [](const std::string& Path) {
    if (!ScoreFolder::Sync()) std::fprintf(stderr, "Cannot keep the replay %s in the browser's storage\n", Path.c_str());
    TellReplaySaved(Path.c_str());
  };
  std::exit(RingshotMain(&Recorder));
}
