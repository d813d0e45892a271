// --stats on real replays whose facts are known: three games recorded by
// the program on the scripted backend, with presses at chosen offsets from
// each target's centre and chosen times after it appeared, beside a
// foreign file and a replay cut short. The table, the chart data and the
// picture must show exactly those presses.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "AimingBackend.h"
#include "Chart.h"
#include "Harness.h"
#include "Picture.h"
#include "Recorder.h"
#include "Replay.h"
#include "Ringshot.h"
#include "Stats.h"

namespace {

namespace fs = std::filesystem;
using StatsTests::TAim;

class ReplayStatsTest : public Harness::GameTest {
 protected:
  StatsTests::AimingBackend Aiming;

  void SetUp() override {
    Harness::GameTest::SetUp();
    Platform::SetBackend(&Aiming);
    // Scores no game here can reach, so no game ends in the name entry.
    TestSupport::WriteFile(Dir / "Toplist.tpl", TestSupport::ToplistBytes({{"A", 60000}, {"B", 60000}, {"C", 60000},
                                                                   {"D", 60000}, {"E", 60000}}));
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
  const std::map<uint16_t, uint8_t> DayOf = {{100, 20}, {120, 21}, {200, 22}};
  std::vector<uint8_t> Whole;
  for (const fs::path& F : Files) {
    Replay::TGame Game;
    std::string Why;
    ASSERT_TRUE(Replay::Load(F.string(), Game, Why)) << Why;
    ASSERT_EQ(DayOf.count(Game.Recorded.Score), 1u) << Game.Recorded.Score;
    Game.Start.Year = 2026;
    Game.Start.Month = 12;
    Game.Start.Day = DayOf.at(Game.Recorded.Score);
    Game.Start.Hour = 18;
    Game.Start.Minute = 30;
    Game.Start.Second = 0;
    Whole = Replay::Encode(Game);
    TestSupport::WriteFile(F, Whole);
  }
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
  for (const char* Row : {
           "    1  2026-12-20 18:30:00    100    10    0    0       0   100.0 %     6.0 px     0.40 s      2\n",
           "    2  2026-12-21 18:30:00    120    10    4    0       1    93.3 %     6.0 px     0.40 s      2\n",
           "    3  2026-12-22 18:30:00    200    20    0    0       0   100.0 %     3.0 px     0.25 s      3\n",
           "  All  3 games                420    40    4    0       1    97.8 %     6.0 px     0.40 s      3\n",
           "Best score 200 (game 3), mean 140.0. Trend: +50.00 points per game (standard error 17.32): improving.\n",
           "Picture: ringshot-stats.png ringshot-stats.svg\n",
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
    return Png.Part(static_cast<int>(Frame.CentreX + DX * Frame.Scale), static_cast<int>(Frame.CentreY + DY * Frame.Scale),
                    Radius);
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
  for (const std::vector<uint8_t>& Bytes : {std::vector<uint8_t>(Whole.begin(), Whole.begin() + Whole.size() / 2),
                                            std::vector<uint8_t>(Whole.begin(), Whole.begin() + 40), OtherVersion, Extra,
                                            std::vector<uint8_t>{}}) {
    TestSupport::WriteFile(Kept, Bytes);
    Stats::TFactsCache Again;
    EXPECT_FALSE(Again.Load(Kept)) << Bytes.size() << " bytes";
    ReadAll(Again);
    EXPECT_EQ(Again.Reruns(), Replays().size());
  }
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

}  // namespace
