// The --stats command: gathers the files, reads each one, prints the table
// and writes the picture.
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <future>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "replay/InOrder.h"
#include "stats/Chart.h"
#include "stats/Stats.h"

namespace Stats {

namespace {

namespace fs = std::filesystem;

// The files named and the regular files in the folders named but hidden
// ones, each folder's in name order. False when one of them is missing or
// unreadable.
bool Gather(const std::vector<std::string>& Paths, std::vector<std::string>& Files, std::ostream& Err) {
  bool Ok = true;
  for (const std::string& P : Paths) {
    std::error_code Error;
    const fs::file_status Status = fs::status(P, Error);
    if (Error || !fs::exists(Status)) {
      Err << "No such file or folder: " << P << "\n";
      Ok = false;
      continue;
    }
    if (!fs::is_directory(Status)) {
      Files.push_back(P);
      continue;
    }
    std::vector<std::string> Inside;
    for (fs::directory_iterator It(P, Error), End; !Error && It != End; It.increment(Error)) {
      std::error_code Ignored;
      if (It->path().filename().string().starts_with(".")) continue;
      if (It->is_regular_file(Ignored)) Inside.push_back(It->path().string());
    }
    if (Error) {
      Err << "Cannot read the folder " << P << ": " << Error.message() << "\n";
      Ok = false;
      continue;
    }
    std::sort(Inside.begin(), Inside.end());
    Files.insert(Files.end(), Inside.begin(), Inside.end());
  }
  return Ok;
}

}  // namespace

int Main(const std::vector<std::string>& Paths, std::ostream& Out, std::ostream& Err, TReader Read, TCharts* Drawn,
         TDotFrame* Frame, unsigned Jobs) {
  // Past a file size limit a write then fails and is reported, instead of
  // the signal ending the program with the picture half written.
  std::signal(SIGXFSZ, SIG_IGN);
  const std::vector<std::string> Named = Paths.empty() ? std::vector<std::string>{"replays"} : Paths;
  std::vector<std::string> Files;
  // No replays/ yet where no game was played: no games, not a mistake.
  std::error_code Missing;
  if (Paths.empty() && !fs::exists(Named.front(), Missing)) {
    Out << "No recorded games in " << Named.front() << ".\n";
    return 0;
  }
  if (!Gather(Named, Files, Err)) return 1;
  if (Files.empty()) {
    Out << "No recorded games in";
    for (const std::string& P : Named) Out << " " << P;
    Out << ".\n";
    return 0;
  }

  std::vector<TGameFacts> Games;
  Games.reserve(Files.size());
  struct TRead {
    TGameFacts Facts;
    std::string Why;
    bool Ok = false;
  };
  Replay::InOrder<TRead>(
      Files.size(), Replay::ThreadsFor(Files.size(), Jobs),
      [&Files, &Read](size_t I) {
        TRead R;
        R.Ok = Read(Files[I], R.Facts, R.Why);
        return R;
      },
      [&](size_t I, TRead&& R) {
        if (R.Ok) {
          R.Facts.Name = Files[I];
          Games.push_back(std::move(R.Facts));
        } else {
          Err << "Skipped " << Files[I] << ": " << R.Why << "\n";
        }
      });
  if (Games.empty()) {
    Err << "None of the " << Files.size() << (Files.size() == 1 ? " file is" : " files are") << " a recorded game.\n";
    return 1;
  }

  SortByDate(Games);
  // The picture is drawn while the table is worked out and printed, on
  // another thread when there may be more than one.
  TCharts C;
  std::vector<std::string> Written;
  std::string Why;
  const auto Picture = [&] {
    C = Charts(Games);
    return DrawCharts(C, "ringshot-stats", Written, Why, Frame);
  };
  std::future<bool> Drawing;
  if (Replay::ThreadsFor(2, Jobs) > 1) Drawing = std::async(std::launch::async, Picture);
  PrintTable(Games, Summarise(Games), Out);
  Out.flush();
  const bool Ok = Drawing.valid() ? Drawing.get() : Picture();
  if (Drawn != nullptr) *Drawn = C;
  if (!Written.empty()) {
    // Full paths: with --home the folder is not the one the player is in.
    Out << "Picture:";
    for (const std::string& W : Written) {
      std::error_code NoFolder;
      const fs::path Full = fs::absolute(W, NoFolder);
      Out << " " << (NoFolder ? W : Full.string());
    }
    Out << "\n";
  }
  if (!Ok) {
    Err << "No picture: " << Why << "\n";
    return 1;
  }
  return 0;
}

int Main(const std::vector<std::string>& Paths, std::ostream& Out, std::ostream& Err, unsigned Jobs) {
  TFactsCache Cache;
  const std::string Kept = CachePath();
  Cache.Load(Kept);
  // Only looked into while the files are read, on many threads; what they
  // found new is kept after, on this one.
  std::mutex FreshLock;
  std::vector<std::pair<TFactsCache::TFresh, TGameFacts>> Fresh;
  const TReader Look = [&](const std::string& Path, TGameFacts& Facts, std::string& Why) {
    TFactsCache::TFresh New;
    if (!Cache.Look(Path, Facts, Why, New)) return false;
    if (New.Game || New.File) {
      const std::lock_guard<std::mutex> Hold(FreshLock);
      Fresh.emplace_back(New, New.Game ? Facts : TGameFacts{});
    }
    return true;
  };
  const int Status = Main(Paths, Out, Err, Look, nullptr, nullptr, Jobs);
  for (const auto& [New, Facts] : Fresh) Cache.Keep(New, Facts);
  std::string Why;
  if (Cache.Changed() && !Kept.empty() && !Cache.Save(Kept, Why))
    Err << "The figures are not kept for next time: " << Why << "\n";
  return Status;
}

}  // namespace Stats
