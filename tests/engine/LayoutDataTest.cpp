// The tests that look at the real program's screen (Python, JavaScript) take
// the main screen's layout from src/engine/Layout.json: it must say what
// the engine draws.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/Engine.h"

namespace {

class LayoutData : public ::testing::Test {
 protected:
  std::string Text;
  void SetUp() override {
    std::ifstream In(RINGSHOT_SOURCE_DIR "/src/engine/Layout.json");
    ASSERT_TRUE(In) << "no src/engine/Layout.json";
    Text.assign(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
  }

  // The numbers after "Key": up to the next key or the end.
  std::vector<int> Numbers(const std::string& Key) const {
    std::vector<int> Got;
    const size_t At = Text.find("\"" + Key + "\"");
    if (At == std::string::npos) return Got;
    const size_t End = Text.find_first_of("\"}", Text.find(':', At) + 1);
    for (size_t I = Text.find(':', At) + 1; I < End;) {
      if (Text[I] >= '0' && Text[I] <= '9') {
        int N = 0;
        while (Text[I] >= '0' && Text[I] <= '9') N = N * 10 + (Text[I++] - '0');
        Got.push_back(N);
      } else {
        ++I;
      }
    }
    return Got;
  }
  static std::vector<int> Of(const Engine::TRect& R) { return {R.X1, R.Y1, R.X2, R.Y2}; }
};

TEST_F(LayoutData, SaysWhatTheEngineDraws) {
  EXPECT_EQ(Numbers("field"), Of(Engine::FieldRect));
  EXPECT_EQ(Numbers("buttons"), Of(Engine::ButtonsRect));
  EXPECT_EQ(Numbers("state"), Of(Engine::StateRect));
  EXPECT_EQ(Numbers("buttonCellWidth"), std::vector<int>{Engine::ButtonCellWidth});
  EXPECT_EQ(Numbers("labelRow"), std::vector<int>{Engine::LabelRow});
  EXPECT_EQ(Numbers("labelInset"), std::vector<int>{Engine::LabelInset});
  EXPECT_NE(Text.find("\"title\": \"" + std::string(Engine::Title) + "\""), std::string::npos);
}

}  // namespace
