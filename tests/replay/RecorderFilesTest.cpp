// Where and when the recorder writes its files: names that sort in the order
// the games were played, the date and time taken from the backend, no replay
// ever put over another file (also without hard links), and a write that
// never holds up the game.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Harness.h"
#include "TestFiles.h"
#include "engine/Engine.h"
#include "machine/Ringshot.h"
#include "replay/Recorder.h"
#include "replay/Replay.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> NamesIn(const std::string& Folder) {
  std::vector<std::string> Names;
  for (const auto& E : fs::directory_iterator(Folder)) Names.push_back(E.path().filename().string());
  return Names;
}

// A collation as a UTF-8 locale's: letters and digits first, punctuation
// only to break a tie.
std::string CollationKey(const std::string& Name) {
  std::string Key;
  for (const char C : Name)
    if (std::isalnum(static_cast<unsigned char>(C))) Key += C;
  return Key;
}

struct OrderCase {
  const char* Name;
  int Year, Month, Day, Hour, Minute, Second, Sec100;
  int Restarts;       // F1 presses five hundredths apart, the first at 0.10 s
  const char* First;  // the first replay's name
  const char* Last;   // the last replay's name
};

class ReplayOrderTest : public Harness::GameTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(ReplayOrderTest, NamesSortInTheOrderPlayed) {
  const OrderCase& C = GetParam();
  Backend.SetLocalDate(C.Year, C.Month, C.Day);
  Backend.SetLocalTime(C.Hour, C.Minute, C.Second, C.Sec100);
  for (int I = 0; I < C.Restarts; ++I) Backend.FunctionKey(1, 10 + 5 * I);
  Backend.FunctionKey(10, 10 + 5 * C.Restarts);
  std::vector<std::string> Played;
  {
    Replay::Recorder Recorder("replays");
    Recorder.OnWritten = [&](const std::string& Path) { Played.push_back(fs::path(Path).filename().string()); };
    RingshotMain(&Recorder);
  }
  ASSERT_EQ(Played.size(), size_t(C.Restarts));
  EXPECT_EQ(Played.front(), C.First);
  EXPECT_EQ(Played.back(), C.Last);

  std::vector<std::string> ByBytes = NamesIn("replays");
  std::sort(ByBytes.begin(), ByBytes.end());
  EXPECT_EQ(ByBytes, Played) << "as ls sorts them in the C locale";
  std::vector<std::string> Collated = NamesIn("replays");
  std::sort(Collated.begin(), Collated.end(), [](const std::string& A, const std::string& B) {
    const std::string KA = CollationKey(A), KB = CollationKey(B);
    return KA != KB ? KA < KB : A < B;
  });
  EXPECT_EQ(Collated, Played) << "as ls sorts them in a UTF-8 locale";

  // Each file says when its game started, as the backend's clock showed it.
  Replay::TGame Game;
  std::string Why;
  ASSERT_TRUE(Replay::Load("replays/" + Played.back(), Game, Why)) << Why;
  char Stamp[32];
  std::snprintf(Stamp, sizeof Stamp, "%04d-%02d-%02d-%02d%02d%02d", Game.Start.Year, Game.Start.Month, Game.Start.Day,
                Game.Start.Hour, Game.Start.Minute, Game.Start.Second);
  EXPECT_NE(Played.back().find(Stamp), std::string::npos) << Played.back() << " against " << Stamp;
}

INSTANTIATE_TEST_SUITE_P(
    Clocks, ReplayOrderTest,
    ::testing::Values(
        // Twelve games in one second: the tenth and beyond too.
        OrderCase{"TwelveInOneSecond", 2024, 6, 1, 12, 0, 0, 0, 12, "ringshot-2024-06-01-120000-001.replay",
                  "ringshot-2024-06-01-120000-012.replay"},
        // Over midnight into a new year, the clock running on from the backend.
        OrderCase{"OverMidnight", 2024, 12, 31, 23, 59, 59, 80, 6, "ringshot-2024-12-31-235959-001.replay",
                  "ringshot-2025-01-01-000000-004.replay"}),
    [](const ::testing::TestParamInfo<OrderCase>& I) { return std::string(I.param.Name); });

// ---- A file system without hard links ----------------------------------------
// Each name is also wanted by another program recording in the same folder,
// which takes it whenever it is free at the moment of a rename.
std::map<std::string, std::string> TakenByOther;

int NoLink(const char*, const char*) {
  errno = EPERM;
  return -1;
}

int RenameRacing(const char* From, const char* To) {
  if (::access(To, F_OK) != 0) {
    const std::string Theirs = std::string("another program's replay ") + To;
    TestSupport::WriteFile(To, std::vector<uint8_t>(Theirs.begin(), Theirs.end()));
    TakenByOther[To] = Theirs;
  }
  return std::rename(From, To);
}

class NoHardLinksTest : public Harness::GameTest {};

TEST_F(NoHardLinksTest, NoReplayReplacesAnotherFile) {
  TakenByOther.clear();
  fs::create_directory("replays");
  const std::string Before = "replays/ringshot-2024-06-01-120000-001.replay";
  TestSupport::WriteFile(Before, {'o', 'l', 'd'});
  Backend.FunctionKey(1, 10);
  Backend.FunctionKey(1, 20);
  Backend.FunctionKey(1, 30);
  Backend.FunctionKey(10, 40);
  std::vector<std::string> Told;
  {
    Replay::Recorder Recorder("replays");
    Recorder.Calls.Link = NoLink;
    Recorder.Calls.Rename = RenameRacing;
    Recorder.OnWritten = [&](const std::string& Path) { Told.push_back(Path); };
    RingshotMain(&Recorder);
  }
  ASSERT_EQ(Told.size(), 3u);
  for (const std::string& P : Told) {
    Replay::TGame Game;
    std::string Why;
    EXPECT_TRUE(Replay::Load(P, Game, Why)) << P << ": " << Why;
  }
  const auto Text = [](const std::string& Path) {
    const std::vector<uint8_t> Bytes = TestSupport::ReadFile(Path);
    return std::string(Bytes.begin(), Bytes.end());
  };
  EXPECT_EQ(Text(Before), "old");
  for (const auto& [Path, Theirs] : TakenByOther) EXPECT_EQ(Text(Path), Theirs) << Path;
  // Nothing left under a temporary name.
  EXPECT_EQ(NamesIn("replays").size(), 1 + Told.size() + TakenByOther.size());
}

// ---- The write and the game --------------------------------------------------
// A write that hangs (slow storage) until the game has gone on: the game's
// next pass must come while the write still hangs.
struct Stall {
  std::mutex M;
  std::condition_variable Changed;
  bool Started = false, Released = false, Finished = false;
} Stuck;

// Only a breaker of the deadlock a write on the game's thread would make.
constexpr auto Breaker = std::chrono::seconds(20);

int StalledLink(const char* From, const char* To) {
  std::unique_lock<std::mutex> Hold(Stuck.M);
  if (!Stuck.Started) {
    Stuck.Started = true;
    Stuck.Changed.notify_all();
    Stuck.Changed.wait_for(Hold, Breaker, [] { return Stuck.Released; });
  }
  const int R = ::link(From, To);
  Stuck.Finished = true;
  return R;
}

class WriteInTheWayTest : public Harness::GameTest {};

TEST_F(WriteInTheWayTest, ARestartedGameGoesOnWhileTheLastOneIsWritten) {
  {
    std::lock_guard<std::mutex> Hold(Stuck.M);
    Stuck.Started = Stuck.Released = Stuck.Finished = false;
  }
  bool WentOnDuringWrite = false;
  bool TargetDrawnDuringWrite = false;
  Backend.FunctionKey(1, 10);
  Backend.FunctionKey(1, 200);  // a restart: the first game's replay is written
  Backend.Do(
      [&] {
        std::unique_lock<std::mutex> Hold(Stuck.M);
        Stuck.Changed.wait_for(Hold, Breaker, [] { return Stuck.Started; });
        WentOnDuringWrite = Stuck.Started && !Stuck.Finished;
        TargetDrawnDuringWrite = WentOnDuringWrite && Engine::State().bRan;
        Stuck.Released = true;
        Stuck.Changed.notify_all();
      },
      201);
  Backend.FunctionKey(10, 400);
  int Recorded = 0;
  {
    Replay::Recorder Recorder("replays");
    Recorder.Calls.Link = StalledLink;
    RingshotMain(&Recorder);
    Recorded = Recorder.GamesRecorded();
  }
  EXPECT_TRUE(WentOnDuringWrite) << "the game waited for the replay's write";
  EXPECT_TRUE(TargetDrawnDuringWrite) << "the new game was not under way";
  EXPECT_EQ(Recorded, 2);
  EXPECT_EQ(NamesIn("replays").size(), 2u);
}

}  // namespace
