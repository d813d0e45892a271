#include "Recorder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "Engine.h"
#include "ReplayInternal.h"

namespace Replay {
namespace {

bool WriteAll(int Fd, const std::vector<uint8_t>& Bytes) {
  size_t Done = 0;
  while (Done < Bytes.size()) {
    const ssize_t N = ::write(Fd, Bytes.data() + Done, Bytes.size() - Done);
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) return false;
    Done += static_cast<size_t>(N);
  }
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

bool Exists(const std::string& Path) {
  struct stat St;
  return ::lstat(Path.c_str(), &St) == 0;
}

}  // namespace

Recorder::Recorder(std::string Where) : Folder(std::move(Where)) { Platform::SetEventTap(this); }

Recorder::~Recorder() { Platform::SetEventTap(nullptr); }

void Recorder::BeforePass() {
  const uint8_t* Bar = Platform::Framebuffer() + BarTop * Platform::ScreenWidth;
  if (FreshBar.empty()) FreshBar.assign(Bar, Bar + BarBytes);
  PassBar.assign(Bar, Bar + BarBytes);
  TakeStart(PassStart);
  PassBase = Platform::DeliveryPoint();
  PassGames = Engine::GamesStarted;
  PassState = PassBegan();
  PassSteps.clear();
  InPass = true;
}

void Recorder::Delivered(uint64_t Point, const Platform::Event& E) {
  if (!InPass) return;
  if (PassSteps.size() < MaxSteps) PassSteps.push_back(TStep{Point - PassBase, E});
  if (!Active) return;
  if (Game.Steps.size() >= MaxSteps || Point - GameBase > MaxPoints) {
    // Hours on one screen: no reader would take the file, so none is made.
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
  if (!Active && Engine::GamesStarted != PassGames) {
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
    const std::time_t Now = std::time(nullptr);
    std::tm When{};
    localtime_r(&Now, &When);
    Game.Start.Year = static_cast<uint16_t>(When.tm_year + 1900);
    Game.Start.Month = static_cast<uint8_t>(When.tm_mon + 1);
    Game.Start.Day = static_cast<uint8_t>(When.tm_mday);
    Game.Start.Hour = static_cast<uint8_t>(When.tm_hour);
    Game.Start.Minute = static_cast<uint8_t>(When.tm_min);
    Game.Start.Second = static_cast<uint8_t>(When.tm_sec);
    Game.Steps = PassSteps;
    GameBase = PassBase;
    GamesBefore = PassGames;
    // Started and ended in one pass (F1, then F10 or a quit).
    if (GameOver(GamesBefore)) Finish();
  }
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
  const std::vector<uint8_t> Bytes = Encode(G);
  // Never in the player's way: a replay that cannot be written is reported
  // and the game goes on.
  auto Report = [this](const std::string& What) {
    std::fprintf(stderr, "Cannot save the replay in %s: %s\n", Folder.c_str(), What.c_str());
  };
  if (::mkdir(Folder.c_str(), 0777) != 0 && errno != EEXIST) {
    Report(std::strerror(errno));
    return;
  }
  char Stamp[64];
  std::snprintf(Stamp, sizeof Stamp, "ringshot-%04d-%02d-%02d-%02d%02d%02d", G.Start.Year, G.Start.Month,
                G.Start.Day, G.Start.Hour, G.Start.Minute, G.Start.Second);
  // Written under a name of its own first: a replay cut short by a full
  // disk or a crash never stands under a replay's name.
  std::string Part = Folder + "/." + Stamp + "-XXXXXX.part";
  int Fd;
  do Fd = ::mkostemps(Part.data(), 5, O_CLOEXEC);
  while (Fd < 0 && errno == EINTR);
  if (Fd < 0) {
    Report(std::strerror(errno));
    return;
  }
  const bool Written = WriteAll(Fd, Bytes);
  const int WriteErr = errno;
  if (::close(Fd) != 0 || !Written) {
    Report(std::strerror(Written ? errno : WriteErr));
    ::unlink(Part.c_str());
    return;
  }
  // The first free name of the second: a link never replaces a file, so two
  // programs recording in one folder never take each other's name.
  std::string Final;
  bool Named = false;
  for (int N = 1; N < 1000 && !Named; ++N) {
    Final = Folder + "/" + Stamp + (N == 1 ? std::string() : "-" + std::to_string(N)) + ".replay";
    if (::link(Part.c_str(), Final.c_str()) == 0) {
      Named = true;
    } else if (errno != EEXIST) {
      // A file system without links: the next best, a rename to a free name.
      if (Exists(Final)) continue;
      Named = ::rename(Part.c_str(), Final.c_str()) == 0;
      if (!Named) break;
    }
  }
  const int NameErr = errno;
  ::unlink(Part.c_str());
  if (!Named) {
    Report(NameErr == EEXIST ? "too many replays of the same second" : std::strerror(NameErr));
    return;
  }
  SyncFolder(Folder);
  LastFile = Final;
  if (OnWritten) OnWritten(Final);
}

}  // namespace Replay
