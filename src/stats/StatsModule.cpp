// The browser's stats module: the figures and chart data of the replays in a
// folder of its own file system, from the same engine run as --verify, as
// JSON for the page's charts.
#include <emscripten/emscripten.h>

#include <string>

#include "Stats.h"

extern "C" EMSCRIPTEN_KEEPALIVE const char* ringshot_stats(const char* Folder) {
  static std::string Result;
  Result = Stats::FolderJson(Folder);
  return Result.c_str();
}
