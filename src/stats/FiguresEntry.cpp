// The page's charts ask the program for their figures here: the figures and
// chart data of the replays in a folder, from the same engine run as
// --verify, as JSON. The page calls it in an instance of its own, never in
// the one the game runs in: a re-run takes over the engine.
#include <emscripten/emscripten.h>

#include <string>

#include "stats/Stats.h"

extern "C" EMSCRIPTEN_KEEPALIVE const char* ringshot_stats(const char* Folder) {
  static std::string Result;
  Result = Stats::FolderJson(Folder);
  return Result.c_str();
}
