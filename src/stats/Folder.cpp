// A folder of recorded games read into facts, for the JSON of the web page
// and its native twin.
#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "stats/Stats.h"

namespace Stats {

// A folder that cannot be opened, or whose listing breaks off, becomes an entry under "skipped";
// files listed before the failure are still read.
std::string FolderJson(const std::string& Folder) {
  namespace fs = std::filesystem;
  std::vector<std::string> Files;
  std::error_code Error;
  for (fs::directory_iterator It(Folder, Error), End; !Error && It != End; It.increment(Error)) {
    std::error_code Ignored;
    if (!It->path().filename().string().starts_with(".") && It->is_regular_file(Ignored))
      Files.push_back(It->path().string());
  }
  // The file system lists names in no set order; sorting fixes the order of the skipped files.
  std::sort(Files.begin(), Files.end());
  std::vector<TGameFacts> Games;
  std::vector<TSkipped> Skipped;
  if (Error) Skipped.push_back({Folder, Error.message()});
  for (const std::string& F : Files) {
    TGameFacts Facts;
    std::string Why;
    if (ReadReplay(F, Facts, Why)) {
      // The name has to be set before SortByDate, which falls back on it for games of the same
      // second.
      Facts.Name = fs::path(F).filename().string();
      Games.push_back(std::move(Facts));
    } else {
      Skipped.push_back({fs::path(F).filename().string(), Why});
    }
  }
  SortByDate(Games);
  return Json(Games, Skipped);
}

}  // namespace Stats
