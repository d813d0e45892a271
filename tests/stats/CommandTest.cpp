// The --stats command on folders of games whose facts are known: what it
// reads, skips and refuses, the table, and the picture it leaves.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Chart.h"
#include "Harness.h"
#include "ScriptedGame.h"
#include "Stats.h"

namespace {

namespace fs = std::filesystem;
using StatsTests::TAim;

// Stands in for the replay reader: a file holding "game N" is the N-th of
// the games below, anything else is refused.
std::map<std::string, Stats::TGameFacts>& Known() {
  static std::map<std::string, Stats::TGameFacts> Games;
  return Games;
}

bool ReadKnown(const std::string& Path, Stats::TGameFacts& Facts, std::string& Why) {
  std::ifstream In(Path);
  std::string Text((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  const auto It = Known().find(Text);
  if (It == Known().end()) {
    Why = "not a recorded game";
    return false;
  }
  Facts = It->second;
  return true;
}

struct TPicture {
  bool Read = false;
  png_uint_32 Width = 0, Height = 0;
  std::vector<png_byte> Rgb;  // Width * Height * 3
  // Pixels of about this colour.
  int Near(int R, int G, int B, int X1 = 0, int X2 = 1 << 30) const {
    int N = 0;
    for (png_uint_32 Y = 0; Y < Height; ++Y)
      for (png_uint_32 X = 0; X < Width; ++X) {
        if (static_cast<int>(X) < X1 || static_cast<int>(X) >= X2) continue;
        const png_byte* P = &Rgb[(Y * Width + X) * 3];
        N += std::abs(P[0] - R) + std::abs(P[1] - G) + std::abs(P[2] - B) < 30;
      }
    return N;
  }
};

TPicture ReadPng(const fs::path& Path) {
  TPicture Pic;
  png_image Image{};
  Image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&Image, Path.c_str())) return Pic;
  Image.format = PNG_FORMAT_RGB;
  Pic.Rgb.resize(PNG_IMAGE_SIZE(Image));
  Pic.Read = png_image_finish_read(&Image, nullptr, Pic.Rgb.data(), 0, nullptr) != 0;
  Pic.Width = Image.width;
  Pic.Height = Image.height;
  return Pic;
}

class CommandTest : public Harness::GameTest {
 protected:
  std::ostringstream Out, Err;
  Stats::TCharts Drawn;

  void SetUp() override {
    Harness::GameTest::SetUp();
    // Scores no game here can reach, so no game ends in the name entry.
    Harness::WriteFile(Dir / "Toplist.tpl", Harness::ToplistBytes({{"A", 60000}, {"B", 60000}, {"C", 60000},
                                                                   {"D", 60000}, {"E", 60000}}));
  }

  int Run(const std::vector<std::string>& Paths) { return Stats::Main(Paths, Out, Err, ReadKnown, &Drawn); }

  static void Write(const fs::path& Path, const std::string& Text) {
    fs::create_directories(Path.parent_path());
    std::ofstream(Path) << Text;
  }

  // Three real games on the scripted backend: presses at chosen offsets and
  // times, known to the reader as "game 1" .. "game 3", played a day apart.
  void PlayThreeGames() {
    StatsTests::TScriptedGames Games(Backend);
    // 1: ten hits in the 10 ring, low and left, 0.40 s after each target appeared.
    std::vector<TAim> First(10, TAim{-4, 5, 40});
    // 2: the same and a miss 35 px right, then four 5-point hits after 0.85 s.
    std::vector<TAim> Second(10, TAim{-4, 5, 40});
    Second.push_back({35, 0, 30});
    for (int I = 0; I < 4; ++I) Second.push_back({0, -15, 85});
    // 3: twenty 10-point hits after 0.25 s.
    std::vector<TAim> Third(20, TAim{2, 2, 25});
    Games.Add(First, 100);
    Games.Add(Second, 100 + StatsTests::GameSlot);
    Games.Add(Third, 100 + 2 * StatsTests::GameSlot);
    std::vector<Stats::TGameFacts> Facts = Games.Play(100 + 3 * StatsTests::GameSlot);
    ASSERT_EQ(Games.Status, 0);
    ASSERT_EQ(Facts.size(), 3u);
    Known().clear();
    for (size_t I = 0; I < Facts.size(); ++I) {
      Facts[I].Played = {2026, 12, static_cast<uint8_t>(20 + I), 18, 30, 0};
      Known()["game " + std::to_string(I + 1)] = Facts[I];
    }
  }
};

TEST_F(CommandTest, TableAndPictureOfAFolderWithForeignFilesSkipped) {
  PlayThreeGames();
  // Named so that the folder's order differs from the order played.
  Write(Dir / "replays" / "a", "game 3");
  Write(Dir / "replays" / "b", "game 1");
  Write(Dir / "replays" / "c", "game 2");
  Write(Dir / "replays" / "notes.txt", "my best games");
  Write(Dir / "replays" / "empty", "");
  fs::create_directories(Dir / "replays" / "old");  // a folder inside is not read

  EXPECT_EQ(Run({}), 0);
  EXPECT_EQ(Err.str(),
            "Skipped replays/empty: not a recorded game\n"
            "Skipped replays/notes.txt: not a recorded game\n");
  const std::string Table = Out.str();
  // The games, in the order played, with the figures their presses make.
  EXPECT_NE(Table.find("    1  2026-12-20 18:30:00    100    10    0    0       0   100.0 %     6.0 px     0.40 s      2\n"),
            std::string::npos)
      << Table;
  EXPECT_NE(Table.find("    2  2026-12-21 18:30:00    120    10    4    0       1    93.3 %     6.0 px     0.40 s      2\n"),
            std::string::npos)
      << Table;
  EXPECT_NE(Table.find("    3  2026-12-22 18:30:00    200    20    0    0       0   100.0 %     3.0 px     0.25 s      3\n"),
            std::string::npos)
      << Table;
  EXPECT_NE(Table.find("  All  3 games                420    40    4    0       1    97.8 %     6.0 px     0.40 s      3\n"),
            std::string::npos)
      << Table;
  EXPECT_NE(Table.find("Best score 200 (game 3), mean 140.0. Trend: +50.00 points per game (standard error 17.32): improving.\n"),
            std::string::npos)
      << Table;
  EXPECT_NE(Table.find("Picture: ringshot-stats.png ringshot-stats.svg\n"), std::string::npos) << Table;

  // The chart data: every press as it landed, the reaction times, the scores.
  ASSERT_EQ(Drawn.Dots.size(), 45u);
  int LowLeft = 0, Missed = 0, FivesAbove = 0;
  for (const Stats::TDot& D : Drawn.Dots) {
    LowLeft += D.DX == -4 && D.DY == 5 && D.Scored == 10;
    Missed += D.DX == 35 && D.DY == 0 && D.Scored == 0;
    FivesAbove += D.DX == 0 && D.DY == -15 && D.Scored == 5;
  }
  EXPECT_EQ(LowLeft, 20);
  EXPECT_EQ(Missed, 1);
  EXPECT_EQ(FivesAbove, 4);
  uint32_t Bins[Stats::BinCount] = {};
  Bins[2] = 20;  // 0.25 s
  Bins[4] = 20;  // 0.40 s
  Bins[8] = 4;   // 0.85 s
  for (int B = 0; B < Stats::BinCount; ++B) EXPECT_EQ(Drawn.Bins[B], Bins[B]) << "bin " << B;
  EXPECT_EQ(Drawn.Scores, (std::vector<uint32_t>{100, 120, 200}));
  EXPECT_NEAR(Drawn.Trend.Slope, 50, 1e-9);

  // The picture: its size, not blank, the 10-point dots in the left chart.
  const TPicture Png = ReadPng(Dir / "ringshot-stats.png");
  ASSERT_TRUE(Png.Read);
  EXPECT_EQ(Png.Width, static_cast<png_uint_32>(Stats::PictureWidth));
  EXPECT_EQ(Png.Height, static_cast<png_uint_32>(Stats::PictureHeight));
  EXPECT_GT(Png.Near(0, 0, 0), 2000);                              // axes and words
  EXPECT_GT(Png.Near(213, 94, 0, 0, Stats::PictureWidth / 3), 20);  // 10-point dots
  EXPECT_TRUE(fs::is_regular_file(Dir / "ringshot-stats.svg"));
  std::ifstream Svg(Dir / "ringshot-stats.svg");
  std::string Head(200, '\0');
  Svg.read(Head.data(), 200);
  EXPECT_NE(Head.find("<svg"), std::string::npos);
  EXPECT_FALSE(fs::exists(Dir / "ringshot-stats.png.part"));
}

TEST_F(CommandTest, FilesAndFoldersNamedTogether) {
  Known().clear();
  Known()["one"] = Stats::TGameFacts{};
  Known()["one"].Score = 7;
  Write(Dir / "x" / "one", "one");
  Write(Dir / "y" / "one", "one");
  Write(Dir / "y" / "junk", "junk");
  EXPECT_EQ(Run({"x/one", "y"}), 0);
  EXPECT_EQ(Err.str(), "Skipped y/junk: not a recorded game\n");
  EXPECT_NE(Out.str().find("  All  2 games                 14 "), std::string::npos) << Out.str();
}

TEST_F(CommandTest, EmptyFolderSaysSoAndSucceeds) {
  fs::create_directories(Dir / "replays");
  EXPECT_EQ(Run({}), 0);
  EXPECT_EQ(Out.str(), "No recorded games in replays.\n");
  EXPECT_EQ(Err.str(), "");
  EXPECT_FALSE(fs::exists(Dir / "ringshot-stats.png"));
}

TEST_F(CommandTest, RefusedWithoutOutput) {
  Known().clear();
  Write(Dir / "replays" / "junk", "junk");
  const struct {
    std::vector<std::string> Paths;
    std::string Err;
  } Cases[] = {
      {{"nowhere"}, "No such file or folder: nowhere\n"},
      {{"replays", "gone.rsr"}, "No such file or folder: gone.rsr\n"},
      {{"replays"}, "Skipped replays/junk: not a recorded game\nNone of the 1 file is a recorded game.\n"},
  };
  for (const auto& C : Cases) {
    Out.str("");
    Err.str("");
    EXPECT_EQ(Run(C.Paths), 1) << C.Err;
    EXPECT_EQ(Err.str(), C.Err);
    EXPECT_EQ(Out.str(), "");
  }
  EXPECT_FALSE(fs::exists(Dir / "ringshot-stats.png"));
}

TEST_F(CommandTest, APictureThatCannotBeWrittenLeavesTheOldOne) {
  Known().clear();
  Known()["one"] = Stats::TGameFacts{};
  Write(Dir / "replays" / "one", "one");
  Write(Dir / "ringshot-stats.png", "the old picture");
  fs::create_directories(Dir / "ringshot-stats.png.part");  // stands in the way
  EXPECT_EQ(Run({}), 1);
  EXPECT_NE(Out.str().find("  All  1 game "), std::string::npos) << Out.str();
  EXPECT_EQ(Err.str().rfind("No picture: cannot write ringshot-stats.png.part: ", 0), 0u) << Err.str();
  std::ifstream Old(Dir / "ringshot-stats.png");
  std::string Text((std::istreambuf_iterator<char>(Old)), std::istreambuf_iterator<char>());
  EXPECT_EQ(Text, "the old picture");
}

}  // namespace
