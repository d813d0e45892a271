// Games recorded by driving the real programs, desktop and browser, kept as
// fixtures: each must play back to its recorded result and final picture in
// every build.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "Replay.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> Fixtures() {
  std::vector<std::string> Files;
  for (const auto& E : fs::directory_iterator(fs::path(RINGSHOT_SOURCE_DIR) / "tests" / "replay" / "golden"))
    if (E.path().extension() == ".replay") Files.push_back(E.path().filename().string());
  std::sort(Files.begin(), Files.end());
  return Files;
}

class GoldenTest : public ::testing::TestWithParam<std::string> {};

TEST_P(GoldenTest, PlaysBackToItsRecordedResult) {
  const fs::path Path = fs::path(RINGSHOT_SOURCE_DIR) / "tests" / "replay" / "golden" / GetParam();
  Replay::TGame Game;
  std::string Why;
  ASSERT_TRUE(Replay::Load(Path.string(), Game, Why)) << Why;
  Replay::TOutcome Out;
  ASSERT_TRUE(Replay::Run(Game, Out, Why)) << Why;
  EXPECT_EQ(Out.Result, Game.Recorded);
  EXPECT_EQ(Out.StepsUsed, Game.Steps.size());
  EXPECT_GT(Game.Recorded.Score, 0) << "a fixture that scores nothing proves little";
}

INSTANTIATE_TEST_SUITE_P(Fixtures, GoldenTest, ::testing::ValuesIn(Fixtures()),
                         [](const ::testing::TestParamInfo<std::string>& I) {
                           std::string Name = fs::path(I.param).stem().string();
                           for (char& C : Name)
                             if (!std::isalnum(static_cast<unsigned char>(C))) C = '_';
                           return Name;
                         });

}  // namespace
