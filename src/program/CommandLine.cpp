// The options and what they do. Without any, the game runs exactly as it
// always has: in the current folder.
#include "program/CommandLine.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "board/BoardClient.h"
#include "engine/Engine.h"
#include "machine/Ringshot.h"
#include "platform/Platform.h"
#include "program/Arguments.h"
#include "program/Locations.h"
#include "replay/Commands.h"
#include "replay/Recorder.h"
#include "stats/Stats.h"

namespace {

using Arguments::Program;

constexpr unsigned MostJobs = 256;

// --jobs N: N from 1 to MostJobs; 0 (one for each core) when not given.
bool ReadJobs(const Options::TUse* Use, unsigned& Jobs, std::string& Wrong) {
  // 0 stands for "not given" and is also what a refused count leaves behind.
  Jobs = 0;
  if (Use == nullptr) return true;
  // The parser gives a OneValue option exactly one value, so front() exists, but it may be empty,
  // as after "--jobs=".
  const std::string& Text = Use->Values.front();
  unsigned long N = 0;
  // Four characters at most, all of them digits, keep std::stoul from throwing or overflowing; the
  // range check then does the rest. "0008" is 8, "9999" is out of range, and "+8" and "00008" are
  // refused as no count. Raising MostJobs above 9999 needs a longer limit here.
  bool Digits = !Text.empty() && Text.size() <= 4;
  for (const char C : Text) Digits = Digits && C >= '0' && C <= '9';
  if (Digits) N = std::stoul(Text);
  if (!Digits || N < 1 || N > MostJobs) {
    Wrong = "--jobs: '" + Text + "' is not a count from 1 to " + std::to_string(MostJobs);
    return false;
  }
  Jobs = static_cast<unsigned>(N);
  return true;
}

// Sets the backend from Display, when there is one to ask; false when it has none.
bool TakeDisplay(const TDisplaySource& Display, std::ostream& Err) {
  // With no source the backend set earlier stays, and there may be none: a caller that uses the
  // backend itself has to check it.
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

}  // namespace

// Works in a fixed order: mistakes in the options, help and version, the data folder, then one
// mode. The first mode found wins, whatever the order of the words: --verify before --stats before
// --replay before a game.
int RingshotCommandLine(std::span<const std::string> Args, const std::string& InstalledList, std::ostream& Out,
                        std::ostream& Err, const TDisplaySource& Display, const TBoardLink& BoardLink) {
  Options::TCommandLine Line;
  std::string Complaint;
  if (!Arguments::Read(Args, Line, Complaint)) {
    Err << Complaint;
    return Arguments::UsageError;
  }
  // Find gives the last use, so a repeated option takes its later value. The pointers lead into
  // Line, which must stay unchanged while they are used.
  const Options::TUse* BoardUse = Line.Find("board");
  const Options::TUse* NameUse = Line.Find("name");
  std::string BoardBase;
  unsigned Jobs = 0;
  {
    // The first four checks each overwrite Wrong, so the last that applies is reported: --board
    // with --no-replays and no --name complains of --no-replays. The later checks run only while
    // Wrong is empty, so there the first mistake stays.
    std::string Wrong;
    const Options::TUse* JobsUse = Line.Find("jobs");
    if (JobsUse != nullptr && Line.Find("verify") == nullptr && Line.Find("stats") == nullptr)
      Wrong = "option '--jobs' goes with '--verify' or '--stats'";
    if (BoardUse != nullptr && NameUse == nullptr) Wrong = "option '--board' needs '--name'";
    if (BoardUse == nullptr && NameUse != nullptr) Wrong = "option '--name' goes with '--board'";
    if (BoardUse != nullptr && Line.Find("no-replays") != nullptr)
      Wrong = "option '--board' sends the games' replays: it cannot go with '--no-replays'";
    if (Wrong.empty() && BoardUse != nullptr && !BoardClient::CheckAddress(BoardUse->Values.front(), BoardBase, Wrong))
      Wrong = "--board: " + Wrong;
    if (Wrong.empty() && NameUse != nullptr && !BoardClient::CheckName(NameUse->Values.front(), Wrong))
      Wrong = "--name: " + Wrong;
    if (Wrong.empty() && Line.Find("exit-at-end") != nullptr && Line.Find("replay") == nullptr)
      Wrong = "option '--exit-at-end' goes with '--replay'";
    // The result can be ignored, because a refused count leaves its message in Wrong, tested next.
    if (Wrong.empty()) ReadJobs(JobsUse, Jobs, Wrong);
    if (!Wrong.empty()) {
      Err << Program << ": " << Wrong << "\n"
          << "Try '" << Program << " --help' for more information.\n";
      return Arguments::UsageError;
    }
  }
  // Comes after the checks, so --help with a misplaced --jobs is still a usage error with status
  // 2.
  if (Line.Find("help") != nullptr) {
    Out << Arguments::Help();
    return 0;
  }
  if (Line.Find("version") != nullptr) {
    Out << Arguments::Version();
    return 0;
  }
  Engine::State().InitialListSource = Engine::InitialListHint(InstalledList);
  Engine::State().ListElsewhere = Locations::ListElsewhere(InstalledList);
  // First, so that the replays and statistics of --home are those of the data folder.
  if (Line.Find("home") != nullptr) {
    std::string Why;
    const std::string Folder = Locations::DataFolder(Why);
    if (Folder.empty() || !Locations::PrepareDataFolder(Folder, InstalledList, Why)) {
      Err << Program << ": " << Why << "\n";
      return 1;
    }
    // From here relative names are those of the data folder, including "replays" below and a
    // relative FILE given to --verify or --replay. The folder is prepared before this step, so a
    // relative InstalledList would still be found from the starting folder.
    if (::chdir(Folder.c_str()) != 0) {
      Err << Program << ": cannot enter the data folder " << Folder << ": " << std::strerror(errno) << "\n";
      return 1;
    }
  }
  // These two return before TakeDisplay, so they work where there is no display.
  if (const Options::TUse* Verify = Line.Find("verify")) return Replay::VerifyMain(Verify->Values, Out, Err, Jobs);
  if (const Options::TUse* Figures = Line.Find("stats")) return Stats::Main(Figures->Values, Out, Err, Jobs);
  if (const Options::TUse* Watch = Line.Find("replay")) {
    if (!TakeDisplay(Display, Err)) return 1;
    Platform::Backend* Shown = Platform::CurrentBackend();
    if (Shown == nullptr) {
      Err << Program << ": no display to show the replay on\n";
      return 1;
    }
    return Replay::WatchMain(Watch->Values.front(), *Shown, Err, Line.Find("exit-at-end") != nullptr);
  }
  if (!TakeDisplay(Display, Err)) return 1;
  // A runtime error in the game ends the process without coming back here, so buffered output is
  // written out first.
  Out.flush();
  Err.flush();
  if (Line.Find("no-replays") != nullptr) return RingshotMain();
  // Declared before Client, which is built with it, and so destroyed after it.
  Replay::Recorder Recorder("replays");
  if (BoardUse == nullptr) return RingshotMain(&Recorder);
  std::string Why;
  // Without a link Why stays empty, so the message below supplies its own reason. Either way the
  // program ends with status 1 before a game starts.
  std::unique_ptr<BoardClient::Http> Net = BoardLink ? BoardLink(Why) : nullptr;
  if (Net == nullptr) {
    Err << Program << ": " << (BoardLink ? Why : "no way to reach a board here") << "\n";
    return 1;
  }
  // Takes over the connection, and is passed to the game in the recorder's place.
  BoardClient::Client Client(BoardBase, NameUse->Values.front(), std::move(Net), Recorder, Out, Err);
  return RingshotMain(&Client);
}
