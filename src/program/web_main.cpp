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
#include "Core.h"
#include "Platform.h"
#include "Recorder.h"
#include "Ringshot.h"
#include "ScoreFolder.h"
#include "Switches.h"
#include "WebBackend.h"

namespace {

const char* const Folder = "/ringshot";
// Built into the program from the game's data folder.
const char* const InitialList = "/initial/Toplist.tpl";

// The page may take the replay (to offer it for download) once IndexedDB
// holds it (at once when Store is 0); the store runs beside the game, which
// never waits for it, in its turn after the stores before it. A fault of the
// page's must not stop the game.
EM_JS(void, TellReplaySavedOnceStored, (const char* Path, int Store), {
  const Name = UTF8ToString(Path);
  const Tell = () => {
    try {
      if (Module.onReplaySaved) Module.onReplaySaved(Name);
    } catch (E) {
      console.error('onReplaySaved:', E);
    }
  };
  if (!Store) return Tell();
  Module.ringshotStore().then(Failed => {
    if (Failed) console.error("Cannot keep the replay " + Name + " in the browser storage.");
    Tell();
  });
});

// The page's address may carry wake=every-hundredth and present=full (for
// side-by-side measurements).
// 0: none or "hint", 1: "every-hundredth", 2: anything else.
EM_JS(int, WakeAsked, (), {
  const Value = new URLSearchParams(location.search).get("wake") || "";
  return Value === "" || Value === "hint" ? 0 : Value === "every-hundredth" ? 1 : 2;
});

EM_JS(int, WholePresentsAsked, (), { return new URLSearchParams(location.search).get("present") === "full" ? 1 : 0; });

}  // namespace

int main(int argc, char** argv) {
  // The game's platform core; the wake rule below is its setting.
  static Platform::TCore Core;
  Platform::BindCore(&Core);
  const std::vector<std::string> Args(argv + 1, argv + argc);
  static WebBackend Backend;
  std::string Why;
  const int Wake = WakeAsked();
  if (!ChooseWakeRule(Wake == 0 ? "hint" : Wake == 1 ? "every-hundredth" : "(from the address)", Why)) {
    std::fprintf(stderr, "%s\n", Why.c_str());
    return 1;
  }
  Backend.SetWholePresents(WholePresentsAsked() != 0);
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
    TellReplaySavedOnceStored(Path.c_str(), ScoreFolder::Persistent() ? 1 : 0);
  };
  std::exit(RingshotMain(&Recorder));
}
