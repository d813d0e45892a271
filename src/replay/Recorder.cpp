#include "replay/Recorder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/Engine.h"
#include "platform/Files.h"
#include "replay/ReplayInternal.h"

namespace Replay {
namespace {

bool WriteAll(int Fd, const std::vector<uint8_t>& Bytes) {
  if (!Platform::WriteAll(Fd, Bytes.data(), Bytes.size())) return false;
  int R;
  do R = ::fsync(Fd);
  while (R != 0 && errno == EINTR);
  return R == 0;
}

// Makes a rename in Folder last: where the folder's own entries reach
// storage only with a sync (the browser's), the replay would otherwise be
// kept under its temporary name. Some file systems refuse this; the replay
// is there all the same.
void SyncFolder(const std::string& Folder) {
  int Fd;
  do Fd = ::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  while (Fd < 0 && errno == EINTR);
  if (Fd < 0) return;
  int R;
  do R = ::fsync(Fd);
  while (R != 0 && errno == EINTR);
  ::close(Fd);
}

// A file system without hard links (the browser's, FAT): the name is
// claimed by creating it exclusively, so only the rename over that claim
// can land there, and it replaces nothing but the claim. A crash between
// the two leaves the empty claim under the name: readers call it cut off.
int RenameToFreeName(const std::string& Part, const std::string& Final, const Recorder::NamingCalls& Calls) {
  int Fd;
  do Fd = ::open(Final.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  while (Fd < 0 && errno == EINTR);
  if (Fd < 0) return errno;
  ::close(Fd);
  if ((Calls.Rename ? Calls.Rename : std::rename)(Part.c_str(), Final.c_str()) == 0) return 0;
  const int Err = errno;
  ::unlink(Final.c_str());
  return Err;
}

// Puts the written file Part under Final, never over another file: 0, or
// the error (EEXIST: the name is taken).
int PlaceUnder(const std::string& Part, const std::string& Final, const Recorder::NamingCalls& Calls) {
  if ((Calls.Link ? Calls.Link : ::link)(Part.c_str(), Final.c_str()) == 0) return 0;
  if (errno == EEXIST) return EEXIST;
  return RenameToFreeName(Part, Final, Calls);
}

// Most games of one second that a folder takes.
constexpr int MaxPerSecond = 999;

// The recorder whose writes a program leaving at once (std::exit) waits for.
std::atomic<Recorder*> Live{nullptr};

// Before the program's static objects go: the re-run that finishes a game
// cut short needs all of the program.
void LeaveNow() {
  if (Recorder* R = Live.load()) R->LeaveAtExit();
}

void SettleAtExit() {
  if (Recorder* R = Live.load()) R->Settle();
}

}  // namespace

Recorder::Recorder(std::string Where) : Folder(std::move(Where)) {
  Platform::SetEventTap(this);
  static const bool Registered = std::atexit(SettleAtExit) == 0;
  (void)Registered;
  Live.store(this);
  Engine::State().LeavingAtOnce = LeaveNow;
}

Recorder::~Recorder() {
  Platform::SetEventTap(nullptr);
  Settle();
  TellWritten();
  Recorder* Self = this;
  if (Live.compare_exchange_strong(Self, nullptr)) Engine::State().LeavingAtOnce = nullptr;
  if (Worker.joinable()) {
    {
      std::lock_guard<std::mutex> Hold(Lock);
      Stopping = true;
    }
    Wake.notify_all();
    Worker.join();
  }
}

void Recorder::BeforePass() {
  TellWritten();
  const uint8_t* Bar = Platform::Framebuffer() + BarTop * Platform::ScreenWidth;
  if (FreshBar.empty()) FreshBar.assign(Bar, Bar + BarBytes);
  PassBar.assign(Bar, Bar + BarBytes);
  TakeStart(PassStart);
  PassBase = Platform::DeliveryPoint();
  PassGames = Engine::State().GamesStarted;
  PassState = PassBegan();
  PassSteps.clear();
  InPass = true;
}

void Recorder::Delivered(uint64_t Point, const Platform::Event& E) {
  if (!InPass) return;
  if (PassSteps.size() < MaxSteps) PassSteps.push_back(TStep{Point - PassBase, E});
  if (!Active) return;
  if (IsInputStep(E)) ++GameInputs;
  if (Game.Steps.size() >= MaxSteps || Point - GameBase > MaxPoints || GameInputs > MaxInputSteps) {
    // Many minutes of a fast pointer, or of keys, on one screen: no reader
    // would take the file, so none is made.
    std::fprintf(stderr, "The game runs too long to be recorded; no replay of it is kept.\n");
    Active = false;
    Game = TGame{};
    return;
  }
  Game.Steps.push_back(TStep{Point - GameBase, E});
}

void Recorder::AfterPass() {
  InPass = false;
  if (Active && GameOver(GamesBefore)) Finish();
  if (!Active && Engine::State().GamesStarted != PassGames) {
    // This pass started a game: it is recorded from the pass's beginning.
    Active = true;
    Game = TGame{};
    Game.Start = PassStart;
    Game.Start.BarXor.assign(BarBytes, 0);
    bool Differs = false;
    for (size_t I = 0; I < Game.Start.BarXor.size(); ++I) {
      Game.Start.BarXor[I] = static_cast<uint8_t>(PassBar[I] ^ FreshBar[I]);
      Differs = Differs || Game.Start.BarXor[I] != 0;
    }
    if (!Differs) Game.Start.BarXor.clear();
    const Platform::LocalMoment When = Platform::LocalNow();
    Game.Start.Year = static_cast<uint16_t>(When.Year);
    Game.Start.Month = static_cast<uint8_t>(When.Month);
    Game.Start.Day = static_cast<uint8_t>(When.Day);
    Game.Start.Hour = static_cast<uint8_t>(When.Hour);
    Game.Start.Minute = static_cast<uint8_t>(When.Minute);
    Game.Start.Second = static_cast<uint8_t>(When.Second);
    Game.Steps = PassSteps;
    GameInputs = 0;
    for (const TStep& Step : Game.Steps) GameInputs += IsInputStep(Step.E) ? 1 : 0;
    GameBase = PassBase;
    GamesBefore = PassGames;
    // Started and ended in one pass (F1, then F10 or a quit).
    if (GameOver(GamesBefore)) Finish();
  }
#ifdef __EMSCRIPTEN__
  // No threads, and the folder in memory (the page stores it to IndexedDB
  // beside the game): written at once.
  Settle();
#endif
  // Leaving: every replay stands under its name before the program ends.
  if (Engine::State().bExit) Settle();
  TellWritten();
}

void Recorder::LeaveAtExit() {
  if (Active) {
    // Left at once (the list's save failing at the name entry): the game is
    // kept as one left by F10 is. The rest of its pass, never run here, is
    // what a re-run of what came in runs, so its result is that re-run's:
    // the score and hits it ends with are this game's, its level and picture
    // those of the whole pass.
    const bool MidPass = InPass;
    InPass = false;
    Active = false;
    Game.Recorded = ResultOf(Game.Start, GamesBefore, PassState, Game.Version);
    if (MidPass) {
      Platform::SetEventTap(nullptr);
      TOutcome Out;
      std::string Why;
      if (Run(Game, Out, Why)) Game.Recorded = Out.Result;
    }
    Last = std::move(Game);
    Game = TGame{};
    ++Recorded;
    Write(Last);
  }
  Settle();
  TellWritten();
}

void Recorder::Finish() {
  Active = false;
  Game.Recorded = ResultOf(Game.Start, GamesBefore, PassState, Game.Version);
  Last = std::move(Game);
  Game = TGame{};
  ++Recorded;
  Write(Last);
}

void Recorder::Write(const TGame& G) {
  LastFile.clear();
  Job J{Encode(G), G.Start};
  J.When.BarXor.clear();
  {
    std::lock_guard<std::mutex> Hold(Lock);
    Jobs.push_back(std::move(J));
#ifndef __EMSCRIPTEN__
    if (!Worker.joinable()) Worker = std::thread([this] { Work(); });
#endif
  }
  Wake.notify_all();
}

void Recorder::Work() {
  std::unique_lock<std::mutex> Hold(Lock);
  for (;;) {
    Wake.wait(Hold, [this] { return Stopping || !Jobs.empty(); });
    if (Jobs.empty()) return;
    Job J = std::move(Jobs.front());
    Jobs.pop_front();
    Writing = true;
    Hold.unlock();
    std::string Path = Store(J);
    Hold.lock();
    Writing = false;
    Written.push_back(std::move(Path));
    Done.notify_all();
  }
}

void Recorder::Settle() {
  std::unique_lock<std::mutex> Hold(Lock);
  if (Worker.joinable()) {
    Done.wait(Hold, [this] { return Jobs.empty() && !Writing; });
  } else {
    while (!Jobs.empty()) {
      Job J = std::move(Jobs.front());
      Jobs.pop_front();
      Hold.unlock();
      std::string Path = Store(J);
      Hold.lock();
      Written.push_back(std::move(Path));
    }
  }
}

void Recorder::TellWritten() {
  std::vector<std::string> Now;
  {
    std::lock_guard<std::mutex> Hold(Lock);
    Now.swap(Written);
  }
  for (const std::string& Path : Now) {
    LastFile = Path;
    if (!Path.empty() && OnWritten) OnWritten(Path);
  }
}

std::string Recorder::FileName(const TStart& When, int Number) {
  // Fixed widths throughout, the number always there: names sort in the
  // order played by bytes, by a collation that skips punctuation, and by
  // numbers' values alike.
  char Name[64];
  std::snprintf(Name, sizeof Name, "ringshot-%04d-%02d-%02d-%02d%02d%02d-%03d.replay", When.Year, When.Month, When.Day,
                When.Hour, When.Minute, When.Second, Number);
  return Name;
}

std::string Recorder::Store(const Job& J) {
  // Never in the player's way: a replay that cannot be written is reported
  // and the game goes on.
  auto Report = [this](const std::string& What) {
    std::fprintf(stderr, "Cannot save the replay in %s: %s\n", Folder.c_str(), What.c_str());
    return std::string();
  };
  if (::mkdir(Folder.c_str(), 0777) != 0 && errno != EEXIST) return Report(std::strerror(errno));
  const std::string First = FileName(J.When, 1);
  const std::string Stamp = First.substr(0, First.size() - std::string("-001.replay").size());
  // Written under a name of its own first: a replay cut short by a full
  // disk or a crash never stands under a replay's name (without hard links,
  // only the empty claim of RenameToFreeName can).
  std::string Part = Folder + "/." + Stamp + "-XXXXXX.part";
  int Fd;
  do Fd = ::mkostemps(Part.data(), 5, O_CLOEXEC);
  while (Fd < 0 && errno == EINTR);
  if (Fd < 0) return Report(std::strerror(errno));
  const bool Whole = WriteAll(Fd, J.Bytes);
  const int WriteErr = errno;
  if (::close(Fd) != 0 || !Whole) {
    const int Err = Whole ? errno : WriteErr;
    ::unlink(Part.c_str());
    return Report(std::strerror(Err));
  }
  // The first free number of the second, after the one this recorder took
  // last: a name is never taken over another file, so two programs
  // recording in one folder never take each other's name.
  if (Stamp != LastStamp) LastNumber = 0;
  std::string Final;
  int Err = EEXIST;
  int N = LastNumber;
  while (Err == EEXIST && N < MaxPerSecond) {
    Final = Folder + "/" + FileName(J.When, ++N);
    Err = PlaceUnder(Part, Final, Calls);
  }
  ::unlink(Part.c_str());
  if (Err != 0) return Report(Err == EEXIST ? "too many replays of the same second" : std::strerror(Err));
  LastStamp = Stamp;
  LastNumber = N;
  SyncFolder(Folder);
  return Final;
}

}  // namespace Replay
