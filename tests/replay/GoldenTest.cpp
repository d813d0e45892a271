// Games recorded by driving the real programs, desktop and browser, kept as
// fixtures: each must play back to its recorded result and final picture in
// every build.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "replay/Replay.h"

namespace {

namespace fs = std::filesystem;

const fs::path Folder = fs::path(RINGSHOT_SOURCE_DIR) / "tests" / "replay" / "golden";

// Each fixture with the game it holds: a fixture lost, cut or swapped for
// another game fails here, not only one that plays back otherwise.
struct Fixture {
  const char* File;
  uint16_t Score, Hits;
  uint8_t Level;
};
void PrintTo(const Fixture& F, std::ostream* Os) { *Os << F.File; }

const std::vector<Fixture> Fixtures = {
    {"desktop-full-game.replay", 751, 90, 10},
    {"desktop-short-game.replay", 10, 1, 1},
    {"web-hit-and-quit.replay", 10, 1, 1},
    {"web-whole-game.replay", 1330, 133, 10},
};

class GoldenTest : public ::testing::TestWithParam<Fixture> {};

TEST_P(GoldenTest, PlaysBackToItsRecordedResult) {
  const Fixture& F = GetParam();
  Replay::TGame Game;
  std::string Why;
  ASSERT_TRUE(Replay::Load((Folder / F.File).string(), Game, Why)) << Why;
  EXPECT_EQ(Game.Recorded.Score, F.Score);
  EXPECT_EQ(Game.Recorded.Hits, F.Hits);
  EXPECT_EQ(Game.Recorded.Level, F.Level);
  Replay::TOutcome Out;
  ASSERT_TRUE(Replay::Run(Game, Out, Why)) << Why;
  EXPECT_EQ(Out.Result, Game.Recorded);
  EXPECT_EQ(Out.StepsUsed, Game.Steps.size());
}

INSTANTIATE_TEST_SUITE_P(Fixtures, GoldenTest, ::testing::ValuesIn(Fixtures),
                         [](const ::testing::TestParamInfo<Fixture>& I) {
                           std::string Name = fs::path(I.param.File).stem().string();
                           for (char& C : Name)
                             if (!std::isalnum(static_cast<unsigned char>(C))) C = '_';
                           return Name;
                         });

// A fixture added to the folder is played here too once it is listed above.
TEST(GoldenFolder, HoldsTheListedFixturesAndNoOthers) {
  std::set<std::string> There;
  std::error_code E;
  for (const auto& Entry : fs::directory_iterator(Folder, E))
    if (Entry.path().extension() == ".replay") There.insert(Entry.path().filename().string());
  ASSERT_FALSE(E) << Folder << ": " << E.message();
  std::set<std::string> Listed;
  for (const Fixture& F : Fixtures) Listed.insert(F.File);
  EXPECT_EQ(There, Listed);
}

}  // namespace
