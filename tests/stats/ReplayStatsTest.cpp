// --stats on real replays whose facts are known: three games recorded by
// the program on the scripted backend, with presses at chosen offsets from
// each target's centre and chosen times after it appeared, beside a
// foreign file and a replay cut short. The table, the chart data and the
// picture must show exactly those presses.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "AimingBackend.h"
#include "Harness.h"
#include "Picture.h"
#include "ScopedEnv.h"
#include "machine/Ringshot.h"
#include "replay/Recorder.h"
#include "replay/Replay.h"
#include "stats/Chart.h"
#include "stats/Stats.h"

namespace {

namespace fs = std::filesystem;
using StatsTests::TAim;

// When a re-dated game was played, in 2026, local time.
struct TPlayed {
  uint8_t Month, Day, Hour = 0, Minute = 0;
};

// The game encoded as if played at When: a replay of the same size with
// other bytes.
std::vector<uint8_t> PlayedAt(Replay::TGame Game, TPlayed When) {
  Game.Start.Year = 2026;
  Game.Start.Month = When.Month;
  Game.Start.Day = When.Day;
  Game.Start.Hour = When.Hour;
  Game.Start.Minute = When.Minute;
  Game.Start.Second = 0;
  return Replay::Encode(Game);
}

class ReplayStatsTest : public Harness::GameTest {
 protected:
  StatsTests::AimingBackend Aiming;

  void SetUp() override {
    Harness::GameTest::SetUp();
    Platform::SetBackend(&Aiming);
    // Scores no game here can reach, so no game ends in the name entry.
    TestSupport::WriteFile(
        Dir / "Toplist.tpl",
        TestSupport::ToplistBytes({{"A", 60000}, {"B", 60000}, {"C", 60000}, {"D", 60000}, {"E", 60000}}));
  }

  // Plays the games, one after the other in one run of the program, and
  // returns the replays it left.
  std::vector<fs::path> Record(std::vector<std::vector<TAim>> Plans) {
    constexpr int64_t Slot = Engine::GameTime + 400;  // the game, its last target and a little
    for (size_t I = 0; I < Plans.size(); ++I) Aiming.FunctionKey(1, 100 + static_cast<int64_t>(I) * Slot);
    Aiming.FunctionKey(10, 100 + static_cast<int64_t>(Plans.size()) * Slot);
    Aiming.Plans = std::move(Plans);
    {
      Replay::Recorder Recorder("replays");
      EXPECT_EQ(RingshotMain(&Recorder), 0);
    }
    std::vector<fs::path> Files;
    for (const auto& E : fs::directory_iterator("replays")) Files.push_back(E.path());
    return Files;
  }

  // Each recorded replay rewritten as played at the time given for its
  // game's score.
  static void Redate(const std::vector<fs::path>& Files, const std::map<uint16_t, TPlayed>& WhenOf) {
    for (const fs::path& F : Files) {
      Replay::TGame Game;
      std::string Why;
      ASSERT_TRUE(Replay::Load(F.string(), Game, Why)) << Why;
      ASSERT_EQ(WhenOf.count(Game.Recorded.Score), 1u) << Game.Recorded.Score;
      TestSupport::WriteFile(F, PlayedAt(Game, WhenOf.at(Game.Recorded.Score)));
    }
  }
};

TEST_F(ReplayStatsTest, TableChartsAndPictureShowThePressesPlayed) {
  // 1: ten hits in the 10 ring, low and left, 0.40 s after each target appeared.
  std::vector<TAim> First(10, TAim{-4, 5, 40});
  // 2: the same, a miss 35 px right, then four 5-point hits after 0.85 s.
  std::vector<TAim> Second(10, TAim{-4, 5, 40});
  Second.push_back({35, 0, 30});
  for (int I = 0; I < 4; ++I) Second.push_back({0, -15, 85});
  // 3: twenty 10-point hits after 0.25 s, with a second press at the first
  // target 0.05 s after its hit.
  std::vector<TAim> Third(20, TAim{2, 2, 25});
  const std::vector<fs::path> Files = Record({First, Second, Third});
  ASSERT_EQ(Files.size(), 3u);

  // Played a day apart, each on the day its score names.
  ASSERT_NO_FATAL_FAILURE(Redate(Files, {{100, {12, 20, 18, 30}}, {120, {12, 21, 18, 30}}, {200, {12, 22, 18, 30}}}));
  const std::vector<uint8_t> Whole = TestSupport::ReadFile(Files.back());
  TestSupport::WriteFile(Dir / "replays" / "cut.replay", std::vector<uint8_t>(Whole.begin(), Whole.begin() + 40));
  std::ofstream(Dir / "replays" / "notes.txt") << "my best games\n";

  std::ostringstream Out, Err;
  Stats::TCharts Drawn;
  Stats::TDotFrame Frame;
  ASSERT_EQ(Stats::Main({"replays"}, Out, Err, Stats::ReadReplay, &Drawn, &Frame), 0) << Err.str();

  // One line for each file skipped, saying why.
  std::vector<std::string> Skipped;
  std::istringstream Lines(Err.str());
  for (std::string L; std::getline(Lines, L);) Skipped.push_back(L);
  ASSERT_EQ(Skipped.size(), 2u) << Err.str();
  EXPECT_EQ(Skipped[0].rfind("Skipped replays/cut.replay: ", 0), 0u) << Skipped[0];
  EXPECT_EQ(Skipped[1].rfind("Skipped replays/notes.txt: ", 0), 0u) << Skipped[1];

  // The games in the order played, with the figures their presses make:
  // 6 px is |(-4, 5)| as the game rounds it, 3 px |(2, 2)|; the level
  // rises every tenth hit since the program started.
  const std::string Table = Out.str();
  const std::string Here = fs::current_path().string();
  for (const std::string& Row : std::vector<std::string>{
           "    1  2026-12-20 18:30:00    100    10    0    0       0   100.0 %     6.0 px     0.40 s      2\n",
           "    2  2026-12-21 18:30:00    120    10    4    0       1    93.3 %     6.0 px     0.40 s      2\n",
           "    3  2026-12-22 18:30:00    200    20    0    0       0   100.0 %     3.0 px     0.25 s      3\n",
           "  All  3 games                420    40    4    0       1    97.8 %     6.0 px     0.40 s      3\n",
           "Best score 200 (game 3), mean 140.0. Trend: +50.00 points per game (standard error 17.32): improving.\n",
           "Picture: " + Here + "/ringshot-stats.png " + Here + "/ringshot-stats.svg\n",
       })
    EXPECT_NE(Table.find(Row), std::string::npos) << "no line\n" << Row << "in\n" << Table;

  // The chart data: every press where it landed, the reaction times, the scores.
  ASSERT_EQ(Drawn.Dots.size(), 45u);
  std::map<std::tuple<int, int, int, bool>, int> Dots;
  for (const Stats::TDot& D : Drawn.Dots) ++Dots[{D.DX, D.DY, D.Scored, D.AfterHit}];
  const std::map<std::tuple<int, int, int, bool>, int> Want = {
      {{-4, 5, 10, false}, 20}, {{35, 0, 0, false}, 1}, {{0, -15, 5, false}, 4}, {{2, 2, 10, false}, 20}};
  EXPECT_EQ(Dots, Want);
  uint32_t Bins[Stats::BinCount] = {};
  Bins[2] = 20;  // 0.25 s
  Bins[4] = 20;  // 0.40 s
  Bins[8] = 4;   // 0.85 s
  for (int B = 0; B < Stats::BinCount; ++B) EXPECT_EQ(Drawn.Bins[B], Bins[B]) << "bin " << B;
  EXPECT_EQ(Drawn.Scores, (std::vector<uint32_t>{100, 120, 200}));
  EXPECT_NEAR(Drawn.Trend.Slope, 50, 1e-9);

  // The picture: its size, not blank, and the dots to scale where the
  // presses landed, y down: 10 points low left, the miss to the right, and
  // no 1-point dot inside the rings.
  const StatsTests::TPicture Png = StatsTests::ReadPng(Dir / "ringshot-stats.png");
  ASSERT_TRUE(Png.Read);
  EXPECT_EQ(Png.Width, static_cast<png_uint_32>(Stats::PictureWidth));
  EXPECT_EQ(Png.Height, static_cast<png_uint_32>(Stats::PictureHeight));
  EXPECT_GT(Png.Near(0, 0, 0), 2000);  // axes and words
  const auto At = [&](int DX, int DY, int Radius) {
    return Png.Part(static_cast<int>(Frame.CentreX + DX * Frame.Scale),
                    static_cast<int>(Frame.CentreY + DY * Frame.Scale), Radius);
  };
  ASSERT_GT(Frame.Scale, 3.0);
  EXPECT_GT(At(-4, 5, 2).Near(213, 94, 0), 6) << "10 points at (-4, 5)";
  EXPECT_GT(At(2, 2, 2).Near(213, 94, 0), 6) << "10 points at (2, 2)";
  EXPECT_EQ(At(4, -5, 2).Near(213, 94, 0), 0) << "nothing up and right";
  EXPECT_GT(At(35, 0, 2).Near(40, 40, 40), 6) << "the miss";
  EXPECT_GT(At(0, -15, 2).Near(230, 159, 0), 6) << "5 points above";
  EXPECT_EQ(At(0, 0, static_cast<int>(30 * Frame.Scale)).Near(0, 114, 178), 0) << "no 1 point";
  std::ifstream Svg(Dir / "ringshot-stats.svg");
  std::string Head(400, '\0');
  Svg.read(Head.data(), static_cast<std::streamsize>(Head.size()));
  EXPECT_NE(Head.find("<svg"), std::string::npos);
  EXPECT_FALSE(fs::exists(Dir / "ringshot-stats.png.part"));
}

}  // namespace

namespace {

namespace fs = std::filesystem;

// The figures that a game's facts make, to compare facts by.
std::string Figures(const std::vector<Stats::TGameFacts>& Games) {
  std::ostringstream Out;
  Stats::PrintTable(Games, Stats::Summarise(Games), Out);
  return Out.str() + Stats::Json(Games, {});
}

class CacheTest : public Harness::GameTest {
 protected:
  const fs::path Golden = fs::path(RINGSHOT_SOURCE_DIR) / "tests/replay/golden";
  std::vector<std::string> Replays() const {
    std::vector<std::string> Files;
    for (const auto& E : fs::directory_iterator(Golden)) Files.push_back(E.path().string());
    std::sort(Files.begin(), Files.end());
    return Files;
  }
  std::vector<Stats::TGameFacts> ReadAll(Stats::TFactsCache& Cache) const {
    std::vector<Stats::TGameFacts> Games;
    for (const std::string& F : Replays()) {
      Stats::TGameFacts Facts;
      std::string Why;
      EXPECT_TRUE(Cache.Read(F, Facts, Why)) << F << ": " << Why;
      Facts.Name = F;
      Games.push_back(Facts);
    }
    return Games;
  }
};

TEST_F(CacheTest, KeptFactsMakeTheSameFiguresWithoutARerun) {
  const std::string Kept = (Dir / "cache" / "stats.cache").string();
  Stats::TFactsCache First;
  EXPECT_FALSE(First.Load(Kept));  // none yet
  const std::vector<Stats::TGameFacts> Rerun = ReadAll(First);
  EXPECT_EQ(First.Reruns(), Replays().size());
  std::string Why;
  ASSERT_TRUE(First.Save(Kept, Why)) << Why;

  Stats::TFactsCache Second;
  ASSERT_TRUE(Second.Load(Kept));
  const std::vector<Stats::TGameFacts> Cached = ReadAll(Second);
  EXPECT_EQ(Second.Reruns(), 0u);
  EXPECT_FALSE(Second.Changed());
  EXPECT_EQ(Figures(Cached), Figures(Rerun));
}

TEST_F(CacheTest, ADamagedOrChangedCacheIsStartedAfresh) {
  const std::string Kept = (Dir / "stats.cache").string();
  Stats::TFactsCache First;
  ReadAll(First);
  std::string Why;
  ASSERT_TRUE(First.Save(Kept, Why)) << Why;
  const std::vector<uint8_t> Whole = TestSupport::ReadFile(Kept);
  std::vector<uint8_t> OtherVersion = Whole;
  OtherVersion[4] ^= 0x7F;
  std::vector<uint8_t> Extra = Whole;
  Extra.push_back(0);
  for (const std::vector<uint8_t>& Bytes :
       {std::vector<uint8_t>(Whole.begin(), Whole.begin() + Whole.size() / 2),
        std::vector<uint8_t>(Whole.begin(), Whole.begin() + 40), OtherVersion, Extra, std::vector<uint8_t>{}}) {
    TestSupport::WriteFile(Kept, Bytes);
    Stats::TFactsCache Again;
    EXPECT_FALSE(Again.Load(Kept)) << Bytes.size() << " bytes";
    ReadAll(Again);
    EXPECT_EQ(Again.Reruns(), Replays().size());
  }
}

// The last picture's part of the cache, cut short anywhere or with one
// more byte, is damage: the cache is started afresh.
TEST_F(CacheTest, ALastPictureCutShortIsDamage) {
  const std::string Kept = (Dir / "stats.cache").string();
  Stats::TFactsCache First;
  Stats::TFactsCache::TPicture P;
  P.From = 7;
  P.Written = {{"/a/ringshot-stats.png", 100, 1}, {"/a/ringshot-stats.svg", 200, 2}};
  P.Used = {{"/lib/one.so", Stats::TFactsCache::TFileKey{1, 2, 3, 4, 5}}, {"/lib/gone.so", std::nullopt}};
  First.KeepPicture(P);
  std::string Why;
  ASSERT_TRUE(First.Save(Kept, Why)) << Why;
  const std::vector<uint8_t> Whole = TestSupport::ReadFile(Kept);
  {
    Stats::TFactsCache Again;
    ASSERT_TRUE(Again.Load(Kept));
    ASSERT_TRUE(Again.Picture());
    EXPECT_EQ(Again.Picture()->From, 7u);
    ASSERT_EQ(Again.Picture()->Written.size(), 2u);
    EXPECT_EQ(Again.Picture()->Written[1].Path, "/a/ringshot-stats.svg");
    EXPECT_EQ(Again.Picture()->Written[1].Size, 200u);
    EXPECT_EQ(Again.Picture()->Used, P.Used);
  }
  // The games' and files' counts (none) end 16 bytes in; the picture follows.
  for (size_t Size = 17; Size <= Whole.size(); ++Size) {
    std::vector<uint8_t> Bytes(Whole.begin(), Whole.begin() + static_cast<std::ptrdiff_t>(Size));
    if (Size == Whole.size()) Bytes.push_back(0);
    TestSupport::WriteFile(Kept, Bytes);
    Stats::TFactsCache Again;
    EXPECT_FALSE(Again.Load(Kept)) << Size << " bytes";
    EXPECT_FALSE(Again.Picture()) << Size << " bytes";
  }
}

// A load that fails keeps nothing of the one before it, the last picture
// as little as the games.
TEST_F(CacheTest, AFailedLoadLeavesNothingOfTheCacheLoadedBefore) {
  const std::string Kept = (Dir / "stats.cache").string();
  Stats::TFactsCache First;
  ReadAll(First);
  Stats::TFactsCache::TPicture P;
  P.From = 7;
  P.Written = {{"/a/ringshot-stats.png", 100, 1}};
  First.KeepPicture(P);
  std::string Why;
  ASSERT_TRUE(First.Save(Kept, Why)) << Why;
  const std::vector<uint8_t> Whole = TestSupport::ReadFile(Kept);

  Stats::TFactsCache Again;
  ASSERT_TRUE(Again.Load(Kept));
  ASSERT_TRUE(Again.Picture());
  TestSupport::WriteFile(Kept, std::vector<uint8_t>(Whole.begin(), Whole.end() - 1));
  EXPECT_FALSE(Again.Load(Kept));
  EXPECT_FALSE(Again.Picture());
  ReadAll(Again);
  EXPECT_EQ(Again.Reruns(), Replays().size());
}

TEST_F(CacheTest, TheCommandKeepsItsFiguresForNextTime) {
  ASSERT_EQ(setenv("XDG_CACHE_HOME", (Dir / "xdg").c_str(), 1), 0);
  std::ostringstream Out1, Err1, Out2, Err2;
  EXPECT_EQ(Stats::Main({Golden.string()}, Out1, Err1), 0) << Err1.str();
  EXPECT_TRUE(fs::is_regular_file(Dir / "xdg" / "ringshot" / "stats.cache"));
  EXPECT_EQ(Stats::Main({Golden.string()}, Out2, Err2), 0) << Err2.str();
  EXPECT_EQ(Out2.str(), Out1.str());
  EXPECT_EQ(Err1.str() + Err2.str(), "");
  unsetenv("XDG_CACHE_HOME");
}

// The command with its cache in Dir/xdg, on the golden replays unless told.
class CachedCommandTest : public CacheTest {
 protected:
  const fs::path Kept = Dir / "xdg" / "ringshot" / "stats.cache";
  std::optional<TestSupport::ScopedEnv> Xdg;
  std::ostringstream Out, Err;

  void SetUp() override {
    CacheTest::SetUp();
    Xdg.emplace("XDG_CACHE_HOME", (Dir / "xdg").c_str());
    fs::create_directories(Kept.parent_path());
  }
  void TearDown() override {
    Xdg.reset();
    CacheTest::TearDown();
  }
  int Run(const std::vector<std::string>& Paths) {
    Out.str("");
    Err.str("");
    return Stats::Main(Paths, Out, Err);
  }
  // The cache as kept: it loads and knows every game without a re-run.
  void ExpectKeptWhole() {
    ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(Kept)));
    Stats::TFactsCache Again;
    ASSERT_TRUE(Again.Load(Kept.string()));
    ReadAll(Again);
    EXPECT_EQ(Again.Reruns(), 0u);
  }
};

TEST_F(CachedCommandTest, AReplayChangedInPlaceGetsTheFiguresOfItsNewContent) {
  Replay::TGame Game;
  std::string Why;
  ASSERT_TRUE(Replay::Load((Golden / "desktop-short-game.replay").string(), Game, Why)) << Why;
  const fs::path File = Dir / "replays" / "game.replay";
  fs::create_directories(File.parent_path());
  TestSupport::WriteFile(File, PlayedAt(Game, {11, 3}));
  ASSERT_EQ(Run({}), 0) << Err.str();
  EXPECT_NE(Out.str().find("  2026-11-03 "), std::string::npos) << Out.str();

  // Other bytes, the same size and the same time of modification.
  const fs::file_time_type Changed = fs::last_write_time(File);
  const uintmax_t Size = fs::file_size(File);
  TestSupport::WriteFile(File, PlayedAt(Game, {11, 4}));
  fs::last_write_time(File, Changed);
  ASSERT_EQ(fs::file_size(File), Size);
  ASSERT_EQ(Run({}), 0) << Err.str();
  EXPECT_NE(Out.str().find("  2026-11-04 "), std::string::npos) << Out.str();
  EXPECT_EQ(Out.str().find("  2026-11-03 "), std::string::npos) << Out.str();
}

// A file known by its stat is not read again, and any write to it (even
// one that keeps its size and puts its time of modification back) makes it
// read again; a stamp not older than the trusted moment is never kept.
TEST_F(CacheTest, AFileKnownByItsStatIsReadAgainOnlyOnceItChanged) {
  Replay::TGame Game;
  std::string Why;
  ASSERT_TRUE(Replay::Load((Golden / "desktop-short-game.replay").string(), Game, Why)) << Why;
  const fs::path File = Dir / "game.replay";
  const std::string Kept = (Dir / "stats.cache").string();
  const auto ChangedAt = [&] {
    struct stat St {};
    EXPECT_EQ(::stat(File.c_str(), &St), 0);
    return int64_t{St.st_ctim.tv_sec} * 1000000000 + St.st_ctim.tv_nsec;
  };
  constexpr int64_t Always = INT64_MAX;
  struct TRead {
    int Day;
    size_t FilesRead, Reruns;
  };
  // Reads the file through a cache loaded from Kept, trusting stamps from
  // before Trusted, and saves what it learnt.
  const auto ReadWith = [&](int64_t Trusted) {
    Stats::TFactsCache Cache;
    Cache.Load(Kept);
    Cache.TrustChangesBefore(Trusted);
    Stats::TGameFacts Facts;
    std::string Reason;
    EXPECT_TRUE(Cache.Read(File.string(), Facts, Reason)) << Reason;
    EXPECT_TRUE(!Cache.Changed() || Cache.Save(Kept, Reason)) << Reason;
    return TRead{Facts.Played.Day, Cache.FilesRead(), Cache.Reruns()};
  };

  TestSupport::WriteFile(File, PlayedAt(Game, {11, 3}));
  const int64_t First = ChangedAt();
  {
    SCOPED_TRACE("a stamp no older than the trusted moment");
    const TRead R = ReadWith(First);
    EXPECT_EQ(R.Reruns, 1u);
    EXPECT_EQ(ReadWith(First).FilesRead, 1u) << "read again";
  }
  {
    SCOPED_TRACE("a stamp older than the trusted moment");
    EXPECT_EQ(ReadWith(First + 1).FilesRead, 1u) << "its bytes are known, its stamp not yet";
    const TRead R = ReadWith(Always);
    EXPECT_EQ(R.Day, 3);
    EXPECT_EQ(R.FilesRead, 0u);
    EXPECT_EQ(R.Reruns, 0u);
  }

  // Other bytes, the same size and the same time of modification: only the
  // time of change tells, once the file system's clock has moved on.
  const fs::file_time_type Modified = fs::last_write_time(File);
  TestSupport::WriteFile(File, PlayedAt(Game, {11, 4}));
  do fs::last_write_time(File, Modified);
  while (ChangedAt() == First);
  ASSERT_EQ(fs::file_size(File), PlayedAt(Game, {11, 4}).size());
  {
    SCOPED_TRACE("changed in place");
    const TRead R = ReadWith(Always);
    EXPECT_EQ(R.Day, 4);
    EXPECT_EQ(R.FilesRead, 1u);
    EXPECT_EQ(R.Reruns, 1u);
  }
}

TEST_F(CachedCommandTest, LinksPlantedAtTemporaryNamesAreNeverFollowed) {
  const std::vector<uint8_t> Mine = {'m', 'i', 'n', 'e'};
  const fs::path Planted[] = {Kept.string() + ".part", Dir / "ringshot-stats.png.part",
                              Dir / "ringshot-stats.svg.part"};
  for (size_t I = 0; I < std::size(Planted); ++I) {
    const fs::path Target = Dir / ("target-" + std::to_string(I));
    TestSupport::WriteFile(Target, Mine);
    fs::create_symlink(Target, Planted[I]);
  }
  ASSERT_EQ(Run({Golden.string()}), 0) << Err.str();
  EXPECT_EQ(Err.str(), "");
  for (size_t I = 0; I < std::size(Planted); ++I)
    EXPECT_EQ(TestSupport::ReadFile(Dir / ("target-" + std::to_string(I))), Mine) << Planted[I];
  for (const char* Picture : {"ringshot-stats.png", "ringshot-stats.svg"})
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(Dir / Picture))) << Picture;
  EXPECT_TRUE(StatsTests::ReadPng(Dir / "ringshot-stats.png").Read);
  ExpectKeptWhole();
}

// The picture is drawn again exactly when it would come out otherwise or
// its files are not the ones written last time; each step's change is
// looked at on its own, and a file drawn anew is a new file in its place.
TEST_F(CachedCommandTest, ThePictureIsDrawnAgainOnlyWhenItWouldComeOutOtherwise) {
  const fs::path Games = Dir / "games", Png = Dir / "ringshot-stats.png", Svg = Dir / "ringshot-stats.svg";
  const fs::path Used = Dir / "used";
  fs::create_directories(Games);
  for (const std::string& F : Replays()) fs::copy_file(F, Games / fs::path(F).filename());
  TestSupport::WriteFile(Used, {'a'});
  const auto Inode = [](const fs::path& P) {
    struct stat St {};
    return ::stat(P.c_str(), &St) == 0 ? static_cast<uint64_t>(St.st_ino) : 0;
  };
  // The file Used as if the drawing had mapped it too.
  const auto AlsoUsed = [&] {
    Stats::TFactsCache Cache;
    ASSERT_TRUE(Cache.Load(Kept.string()));
    ASSERT_TRUE(Cache.Picture());
    Stats::TFactsCache::TPicture P = *Cache.Picture();
    P.Used.emplace_back(Used.string(), Stats::TFactsCache::StampOf(Used.string()));
    Cache.KeepPicture(P);
    std::string Why;
    ASSERT_TRUE(Cache.Save(Kept.string(), Why)) << Why;
  };
  ASSERT_EQ(Run({Games.string()}), 0) << Err.str();
  std::optional<TestSupport::ScopedEnv> Locale;
  const struct {
    const char* What;
    std::function<void()> Change;
    bool Drawn;
  } Cases[] = {
      {"nothing changed", [] {}, false},
      {"a game fewer", [&] { fs::remove(Games / fs::path(Replays().front()).filename()); }, true},
      {"nothing changed since", [] {}, false},
      {"the PNG removed", [&] { fs::remove(Png); }, true},
      {"the SVG edited in place, the same size",
       [&] {
         std::vector<uint8_t> Bytes = TestSupport::ReadFile(Svg);
         Bytes[Bytes.size() / 2] ^= 1;
         TestSupport::WriteFile(Svg, Bytes);
       },
       true},
      {"another locale", [&] { Locale.emplace("LANG", "de_DE.UTF-8"); }, true},
      {"the locale kept", [] {}, false},
      {"the locale back", [&] { Locale.reset(); }, true},
      {"a file the drawing used", AlsoUsed, false},
      {"that file rewritten",
       [&] {
         TestSupport::WriteFile(Used, {'b', 'c'});
       },
       true},
      {"written somewhere else",
       [&] {
         fs::create_directories(Dir / "elsewhere");
         fs::current_path(Dir / "elsewhere");
       },
       true},
      {"and back", [&] { fs::current_path(Dir); }, true},
      {"nothing changed at last", [] {}, false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    const uint64_t PngBefore = Inode(fs::current_path() / Png.filename()),
                   SvgBefore = Inode(fs::current_path() / Svg.filename());
    const std::string Before = Out.str();
    C.Change();
    const uint64_t PngChanged = Inode(fs::current_path() / Png.filename());
    ASSERT_EQ(Run({Games.string()}), 0) << Err.str();
    EXPECT_EQ(Err.str(), "");
    const fs::path Here = fs::current_path();
    EXPECT_NE(
        Out.str().find("Picture: " + (Here / Png.filename()).string() + " " + (Here / Svg.filename()).string() + "\n"),
        std::string::npos)
        << Out.str();
    const uint64_t PngAfter = Inode(Here / Png.filename()), SvgAfter = Inode(Here / Svg.filename());
    ASSERT_NE(PngAfter, 0u);
    ASSERT_NE(SvgAfter, 0u);
    if (C.Drawn) {
      EXPECT_NE(PngAfter, PngChanged);
      EXPECT_NE(SvgAfter, SvgBefore);
    } else {
      EXPECT_EQ(PngAfter, PngBefore);
      EXPECT_EQ(SvgAfter, SvgBefore);
      EXPECT_EQ(Out.str(), Before);
    }
    EXPECT_TRUE(StatsTests::ReadPng(Here / Png.filename()).Read);
  }
}

TEST_F(CachedCommandTest, ACacheThatIsAFifoIsNotWaitedFor) {
  ASSERT_EQ(::mkfifo(Kept.c_str(), 0600), 0);
  ASSERT_EQ(Run({Golden.string()}), 0) << Err.str();
  EXPECT_NE(Out.str().find("  All  4 games "), std::string::npos) << Out.str();
  EXPECT_EQ(Err.str(), "");
  ExpectKeptWhole();
}

[[noreturn]] void LoadWithLittleMemory(const std::string& Path) {
  rlimit Data{};
  Data.rlim_cur = Data.rlim_max = rlim_t{256} << 20;
  if (setrlimit(RLIMIT_DATA, &Data) != 0) std::_Exit(3);
  Stats::TFactsCache Cache;
  std::_Exit(Cache.Load(Path) ? 2 : 0);
}

// Files of gigabytes that take no disk: only their head is read, so the
// check holds under a data limit far below their size.
TEST_F(CachedCommandTest, AHugeCacheIsNotReadWhole) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's shadow memory does not fit under a data limit";
#endif
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::string Why;
  ASSERT_TRUE(Stats::TFactsCache().Save(Kept.string(), Why)) << Why;
  const std::vector<uint8_t> Ours = TestSupport::ReadFile(Kept);
  ASSERT_GE(Ours.size(), 8u);
  const struct {
    const char* What;
    std::vector<uint8_t> Head;
    off_t Size;
  } Cases[] = {
      {"not a cache", {'J', 'U', 'N', 'K', 0, 0, 0, 0}, off_t{400} << 20},
      {"a cache's head", std::vector<uint8_t>(Ours.begin(), Ours.begin() + 8), off_t{3} << 30},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    const int Fd = ::open(Kept.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(Fd, 0);
    ASSERT_EQ(::ftruncate(Fd, C.Size), 0);
    ASSERT_EQ(::pwrite(Fd, C.Head.data(), C.Head.size(), 0), static_cast<ssize_t>(C.Head.size()));
    ::close(Fd);
    EXPECT_EXIT(LoadWithLittleMemory(Kept.string()), ::testing::ExitedWithCode(0), "");
  }
}

}  // namespace

namespace {

namespace fs = std::filesystem;
using StatsTests::TAim;

class FiguresTest : public ReplayStatsTest {};

TEST_F(FiguresTest, TargetsMissedOffsetLevelsAndGamesWithoutAPress) {
  // 1: ten 10-point hits low left after 0.40 s raise the level; at level 2
  // a miss 35 px right, a 5-point hit above after 0.85 s and a 10-point hit
  // after 0.25 s; every later target left alone.
  std::vector<TAim> First(10, TAim{-4, 5, 40});
  First.push_back({35, 0, 30});
  First.push_back({0, -15, 85});
  First.push_back({2, 2, 25});
  // 2: no press at all; 3 and 4: one and two hits in the centre.
  const std::vector<fs::path> Files = Record({First, {}, {TAim{0, 0, 50}}, {TAim{0, 0, 50}, TAim{0, 0, 50}}});
  ASSERT_EQ(Files.size(), 4u);
  ASSERT_EQ(Aiming.Seen.size(), 4u);
  for (const size_t Seen : Aiming.Seen) ASSERT_GT(Seen, 40u);

  // A minute apart, in the order played.
  ASSERT_NO_FATAL_FAILURE(
      Redate(Files, {{115, {12, 24, 9, 1}}, {0, {12, 24, 9, 2}}, {10, {12, 24, 9, 3}}, {20, {12, 24, 9, 4}}}));

  std::ostringstream Out, Err;
  ASSERT_EQ(Stats::Main({"replays"}, Out, Err, Stats::ReadReplay), 0) << Err.str();
  const std::string Table = Out.str();
  const auto Shown = [&](size_t Game) { return Aiming.Seen[Game - 1]; };
  const size_t All = Shown(1) + Shown(2) + Shown(3) + Shown(4);
  const auto Line = [](const char* Format, auto... Args) {
    char Buffer[200];
    std::snprintf(Buffer, sizeof Buffer, Format, Args...);
    return std::string(Buffer);
  };
  // 16 aims, 15 hits, each at a target of its own: the rest got away. The
  // trend over games 1, 3 and 4 (115, 10 and 20 points): slope -1455/42,
  // error 15.46. The mean offset of the 16 aims: x (-40 + 35 + 2) / 16
  // left, y (50 - 15 + 2) / 16 below the centre (game 1 alone: / 13).
  // Level 1: the first ten targets of game 1 and all of the others; level 2
  // the rest of game 1, where 2 of 3 aims hit, at 35, 15 and 3 px, after
  // 0.85 and 0.25 s.
  for (const std::string& Want : std::vector<std::string>{
           "   2*  2026-12-24 09:02:00      0     0    0    0       0         -          -          -      1\n",
           "* no press at all: 1 of the games, left out of the mean and the trend.\n",
           "Best score 115 (game 1), mean 48.3. Trend: -34.64 points per game (standard error 15.46): declining.\n",
           Line("Targets shown %zu, missed entirely %zu; hits per target %.1f %%, per aim 93.8 %%.\n", All, All - 16,
                1500.0 / static_cast<double>(All)),
           "Mean offset from the centre: 0.2 px left, 2.3 px low.\n",
           Line("    1 %8zu    13   100.0 %% %9.1f %%     6.0 px     0.40 s\n", All - Shown(1) + 10,
                1300.0 / static_cast<double>(All - Shown(1) + 10)),
           Line("    2 %8zu     2    66.7 %% %9.1f %%    15.0 px     0.55 s\n", Shown(1) - 10,
                200.0 / static_cast<double>(Shown(1) - 10)),
       })
    EXPECT_NE(Table.find(Want), std::string::npos) << "no line\n" << Want << "in\n" << Table;

  // The same figures for the page.
  std::string Json = Stats::FolderJson("replays");
  for (const std::string& Want : std::vector<std::string>{
           "\"noPress\":true", "\"counted\":3", "\"offset\":\"0.2 px left, 2.8 px low\"",
           Line("\"shown\":%zu,\"untouched\":%zu", Shown(1), Shown(1) - 13),
           Line("\"shown\":%zu,\"untouched\":%zu", All, All - 16),
           Line("{\"level\":2,\"shown\":%zu,\"aims\":3,\"hits\":2,\"accuracy\":0.6666666667", Shown(1) - 10)})
    EXPECT_NE(Json.find(Want), std::string::npos) << Want << " not in " << Json;
}

TEST(OffsetText, SaysWhichWayAsOnScreen) {
  struct TCase {
    double DX, DY;
    const char* Want;
  } Cases[] = {
      {-3.14, 2.4, "3.1 px left, 2.4 px low"},
      {3.1, -2.4, "3.1 px right, 2.4 px high"},
      {0.04, -0.04, "0.0 px, 0.0 px"},
  };
  for (const TCase& C : Cases) EXPECT_EQ(Stats::OffsetText(C.DX, C.DY), C.Want) << C.DX << ", " << C.DY;
  EXPECT_EQ(Stats::OffsetText(std::nullopt, std::nullopt), "");
}

}  // namespace

namespace {

namespace fs = std::filesystem;

class PictureTest : public Harness::GameTest {};

// The SVG's text with its character references read back.
std::string Decoded(const std::string& Svg) {
  std::string Out;
  for (size_t I = 0; I < Svg.size(); ++I) {
    if (Svg.compare(I, 3, "&#x") == 0) {
      const size_t End = Svg.find(';', I);
      if (End != std::string::npos) {
        Out += static_cast<char>(std::stoi(Svg.substr(I + 3, End - I - 3), nullptr, 16));
        I = End;
        continue;
      }
    }
    Out += Svg[I];
  }
  return Out;
}

TEST_F(PictureTest, FarMissesInTheMarginDensityShadedSvgInPixelsWithItsWordsAsText) {
  Stats::TCharts C;
  // A miss 80 px right, forty 1-point presses on one place low left, one
  // up right.
  C.Dots.push_back({80, -5, 0, false});
  for (int I = 0; I < 40; ++I) C.Dots.push_back({-20, 20, 1, false});
  C.Dots.push_back({20, -20, 1, false});
  C.Scores = {0};
  std::vector<std::string> Written;
  std::string Why;
  Stats::TDotFrame Frame;
  ASSERT_TRUE(Stats::DrawCharts(C, "pic", Written, Why, &Frame)) << Why;
  ASSERT_EQ(Written, (std::vector<std::string>{"pic.png", "pic.svg"}));

  const StatsTests::TPicture Png = StatsTests::ReadPng(Dir / "pic.png");
  ASSERT_TRUE(Png.Read);
  const auto At = [&](double DX, double DY, int Radius) {
    return Png.Part(static_cast<int>(Frame.CentreX + DX * Frame.Scale),
                    static_cast<int>(Frame.CentreY + DY * Frame.Scale), Radius);
  };
  EXPECT_GT(At(Stats::FarAt, -5, 3).Near(40, 40, 40), 6) << "the far miss, in the margin";
  // The bar colour over the paper at the fullest cell's opacity, 0.7,
  // away from the dot itself; the cell of one press is nearly clear.
  EXPECT_GT(At(-16.5, 23.5, 1).Near(137, 203, 240), 4) << "where the presses pile up";
  EXPECT_EQ(At(23.5, -16.5, 1).Near(137, 203, 240), 0) << "one press";
  EXPECT_GT(At(23.5, -16.5, 1).Near(255, 255, 255), 4) << "one press";

  std::ifstream In(Dir / "pic.svg");
  const std::string Svg((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  const size_t Tag = Svg.find("<svg");
  ASSERT_NE(Tag, std::string::npos);
  const std::string Head = Svg.substr(Tag, Svg.find('>', Tag) - Tag);
  EXPECT_NE(Head.find("width=\"" + std::to_string(Stats::PictureWidth) + "px\""), std::string::npos) << Head;
  EXPECT_NE(Head.find("height=\"" + std::to_string(Stats::PictureHeight) + "px\""), std::string::npos) << Head;
  const std::string Text = Decoded(Svg);
  for (const char* Words : {"Where the presses land", "Reaction times", "Score per game"}) {
    const size_t Found = Text.find(Words);
    ASSERT_NE(Found, std::string::npos) << Words;
    EXPECT_LT(Text.rfind("<text", Found), Found) << Words;
  }
}

}  // namespace
