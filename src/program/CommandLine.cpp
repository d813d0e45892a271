// The options and what they do. Without any, the game runs exactly as it
// always has: in the current folder.
#include "CommandLine.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Engine.h"
#include "Locations.h"
#include "Commands.h"
#include "Platform.h"
#include "Recorder.h"
#include "Ringshot.h"
#include "Stats.h"

#ifndef RINGSHOT_VERSION
#error "RINGSHOT_VERSION must be the version of the program"
#endif

namespace {

constexpr const char* Program = "ringshot";
// A mistake on the command line, as GNU programs exit on one.
constexpr int UsageError = 2;

const Options::TOption Table[] = {
    {"home", Options::TTakes::Nothing, "",
     "play in the data folder $XDG_DATA_HOME/ringshot (by default ~/.local/share/ringshot), which is made "
     "and given a copy of the installed initial list on the first run"},
    {"replay", Options::TTakes::OneValue, "FILE",
     "play the recorded game FILE in the window at real speed; Esc or F10 stops it"},
    {"verify", Options::TTakes::Values, "FILE",
     "replay each recorded game FILE with no window, as fast as possible, and say whether it reproduces its "
     "score, hits, level and final picture"},
    {"stats", Options::TTakes::AnyValues, "FILE|FOLDER",
     "print the aim statistics of the recorded games (by default those in replays/) and draw them in "
     "ringshot-stats.png and ringshot-stats.svg"},
    {"no-replays", Options::TTakes::Nothing, "", "do not record the games in replays/"},
    {"help", Options::TTakes::Nothing, "", "display this help and exit"},
    {"version", Options::TTakes::Nothing, "", "output version information and exit"},
};

// Sets the backend from Display, when there is one to ask; false when it has none.
bool TakeDisplay(const TDisplaySource& Display, std::ostream& Err) {
  if (!Display) return true;
  std::string Why;
  Platform::Backend* Backend = Display(Why);
  if (Backend == nullptr) {
    Err << Program << ": " << Why << "\n";
    return false;
  }
  Platform::SetBackend(Backend);
  return true;
}

std::string Synopsis() { return std::string("Usage: ") + Program + " [OPTION]...\n"; }

void Help(std::ostream& Out) {
  Out << Synopsis()
      << "Practise aiming and clicking with the mouse: click the round targets before\n"
         "they jump elsewhere. A game lasts two minutes; the five best scores are kept.\n"
         "\n"
         "Without an option, the game plays with the top list Toplist.tpl of the current\n"
         "folder, and saves its screenshots there; it does not start without one. Every\n"
         "game is recorded in replays/ of that folder.\n"
         "\n"
      << Options::OptionLines(Table)
      << "\n"
         "Keys: F1 starts a game, F4 shows the top list, F10 quits, Alt+Enter or F11\n"
         "toggles fullscreen, PrintScreen saves a screenshot.\n"
         "\n"
         "Exit status: 0 when the game ends normally, 1 when it cannot start (no display,\n"
         "or no data folder for --home), when a replay does not reproduce or cannot be\n"
         "read, or when --stats finds no recorded game it can read; 2 for a mistake in\n"
         "the options; a runtime error (a top list that cannot be read or written) exits\n"
         "with its number, and the message says what to do. See ringshot(6).\n";
}

void Version(std::ostream& Out) {
  Out << Program << " (Ringshot) " << RINGSHOT_VERSION << "\n"
      << "Copyright (C) 2026 the Ringshot authors.\n";
}

}  // namespace

std::span<const Options::TOption> RingshotOptions() { return Table; }

int RingshotCommandLine(std::span<const std::string> Args, const std::string& InstalledList, std::ostream& Out,
                        std::ostream& Err, const TDisplaySource& Display) {
  Options::TCommandLine Line;
  std::string Error;
  if (!Options::Parse(Table, Args, Line, Error)) {
    // One line on what is wrong, as GNU programs answer; the options are in --help.
    Err << Program << ": " << Error << "\n"
        << "Try '" << Program << " --help' for more information.\n";
    return UsageError;
  }
  if (Line.Find("help") != nullptr) {
    Help(Out);
    return 0;
  }
  if (Line.Find("version") != nullptr) {
    Version(Out);
    return 0;
  }
  Engine::InitialListSource = Locations::InitialListSource(InstalledList);
  Engine::ListElsewhere = Locations::ListElsewhere(InstalledList);
  // First, so that the replays and statistics of --home are those of the data folder.
  if (Line.Find("home") != nullptr) {
    std::string Why;
    const std::string Folder = Locations::DataFolder(Why);
    if (Folder.empty() || !Locations::PrepareDataFolder(Folder, InstalledList, Why)) {
      Err << Program << ": " << Why << "\n";
      return 1;
    }
    if (::chdir(Folder.c_str()) != 0) {
      Err << Program << ": cannot enter the data folder " << Folder << ": " << std::strerror(errno) << "\n";
      return 1;
    }
  }
  if (const Options::TUse* Verify = Line.Find("verify")) return Replay::VerifyMain(Verify->Values, Out, Err);
  if (const Options::TUse* Figures = Line.Find("stats")) return Stats::Main(Figures->Values, Out, Err);
  if (const Options::TUse* Watch = Line.Find("replay")) {
    if (!TakeDisplay(Display, Err)) return 1;
    Platform::Backend* Shown = Platform::CurrentBackend();
    if (Shown == nullptr) {
      Err << Program << ": no display to show the replay on\n";
      return 1;
    }
    return Replay::WatchMain(Watch->Values.front(), *Shown, Err);
  }
  if (!TakeDisplay(Display, Err)) return 1;
  Out.flush();
  Err.flush();
  if (Line.Find("no-replays") != nullptr) return RingshotMain();
  Replay::Recorder Recorder("replays");
  return RingshotMain(&Recorder);
}
