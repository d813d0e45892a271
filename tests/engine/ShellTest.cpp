// Start-up, shut-down, command dispatch and the main screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "platform/Font8x8.h"

namespace {

using namespace Engine;
using EngineTests::EngineTest;

using ShellTest = EngineTest;

// The main screen drawn pixel by pixel from its layout, independently of
// the drawing code.
std::vector<uint8_t> ExpectedMainScreen() {
  // Zero is the unpainted pixel; it appears DarkGray through the background colour, not through
  // its own value.
  std::vector<uint8_t> Px(Platform::ScreenWidth * Platform::ScreenHeight, 0);
  // There is no bounds check, so what is drawn below must lie within the screen.
  auto Set = [&](int X, int Y) { Px[Y * Platform::ScreenWidth + X] = Graph::LightGreen; };
  // Both ends are included, as with the engine's rectangles, and the corners are simply set twice.
  auto Frame = [&](int X1, int Y1, int X2, int Y2) {
    for (int X = X1; X <= X2; ++X) Set(X, Y1), Set(X, Y2);
    for (int Y = Y1; Y <= Y2; ++Y) Set(X1, Y), Set(X2, Y);
  };
  // Just the ink is set, leaving the ground at 0. Letters advance by 8 pixels, and the highest bit
  // of a glyph row is the leftmost pixel.
  auto Text = [&](int X, int Y, const std::string& S) {
    for (size_t K = 0; K < S.size(); ++K)
      for (int Row = 0; Row < 8; ++Row)
        for (int Col = 0; Col < 8; ++Col)
          if ((Font8x8::Glyphs[static_cast<uint8_t>(S[K])][Row] >> (7 - Col)) & 1)
            Set(X + 8 * static_cast<int>(K) + Col, Y + Row);
  };
  // The three frames share edges: row 468 belongs to field and bar, row 12 to field and status
  // box.
  Frame(6, 12, 624, 468);
  Frame(0, 468, 639, 479);
  Frame(401, 0, 624, 12);
  // Nine separators divide the bar into ten cells; the frame closes the outer two.
  for (int I = 1; I <= 9; ++I)
    for (int Y = 469; Y <= 479; ++Y) Set(Engine::ButtonCellWidth * I, Y);
  // The seven-blank cells show nothing.
  Text(Engine::LabelInset, Engine::LabelRow, "StartF1");
  // The texts are written out instead of taken from Buttons and Title, so a changed label shows up
  // as differing pixels.
  Text(3 * Engine::ButtonCellWidth + Engine::LabelInset, Engine::LabelRow, "Top  F4");
  Text(9 * Engine::ButtonCellWidth + Engine::LabelInset, Engine::LabelRow, "ExitF10");
  Text(1, 1, "Ringshot 1.0 (c) 2026 the Ringshot authors");
  return Px;
}

::testing::AssertionResult IsMainScreen() {
  const std::vector<uint8_t> Want = ExpectedMainScreen();
  const uint8_t* Got = Platform::Framebuffer();
  int Wrong = 0;
  std::string First;
  for (int I = 0; I < Platform::ScreenWidth * Platform::ScreenHeight; ++I) {
    if (Got[I] == Want[I]) continue;
    // The first difference is kept for the message and the rest are counted. With 640 pixels to a
    // row, index 1285 reads as (5, 2).
    if (Wrong++ == 0)
      First = "(" + std::to_string(I % Platform::ScreenWidth) + ", " + std::to_string(I / Platform::ScreenWidth) +
              ") holds " + std::to_string(Got[I]) + ", wants " + std::to_string(Want[I]);
  }
  // Unpainted pixels hold 0 whatever the background is, so a wrong background would pass the pixel
  // comparison and needs its own check.
  if (Platform::BackgroundColour() != Graph::DarkGray)
    return ::testing::AssertionFailure() << "background " << int(Platform::BackgroundColour());
  if (Wrong == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << Wrong << " pixels differ, first " << First;
}

TEST_F(ShellTest, TitleFitsLeftOfTheStatusBox) {
  EXPECT_LE(std::strlen(Title), 48u);
  // The title starts at X 1, so 48 letters end at 384, while 49 would end at 392 and break the
  // limit.
  EXPECT_LE(1 + 8 * static_cast<int>(std::strlen(Title)) - 1, 385);
}

TEST_F(ShellTest, StartUpShowsTheMainScreen) {
  Start();
  EXPECT_TRUE(IsMainScreen());
  EXPECT_EQ(Graph::GetColor(), Graph::LightGreen);
}

TEST_F(ShellTest, FullRedrawWipesAGameInProgress) {
  StartGame();
  PressAndRelease(Engine::ButtonCellWidth * 4 + 10, 472);
  CheckMouse();  // a pressed cell leaves DarkGray behind
  FullRedraw();
  EXPECT_TRUE(IsMainScreen());
}

TEST_F(ShellTest, StartUpState) {
  // The flag is set beforehand so that the test shows start-up clearing it.
  State().bExit = true;
  Start();
  EXPECT_FALSE(State().bExit);
  EXPECT_FALSE(State().bRan);
  EXPECT_TRUE(F_Mouse::State().MousePresent);
  EXPECT_TRUE(Platform::PointerShown());
  int MinX = 0, MinY = 0, MaxX = 0, MaxY = 0;
  Platform::PointerLimits(MinX, MinY, MaxX, MaxY);
  // The limits join field and bar: left, top and right come from the field, the bottom from the
  // bar's last row.
  EXPECT_EQ(MinX, 6);
  EXPECT_EQ(MinY, 12);
  EXPECT_EQ(MaxX, 624);
  EXPECT_EQ(MaxY, 479);
  // The top list is loaded and its file open.
  EXPECT_GE(State().TopFile, 0);
  EXPECT_EQ(TopName(State().Toplist[0]), "Alice");
  EXPECT_EQ(State().Toplist[4].Score, 100);
  // The target image is the only allocation since the mark.
  ASSERT_NE(State().TargetImg, nullptr);
  // Corners are inclusive, so 0 to 80 makes an image of 81 by 81 pixels.
  EXPECT_EQ(State().TargetSize, Graph::ImageSize(0, 0, 80, 80));
  EXPECT_GE(Heap::InUse(), State().FirstState + State().TargetSize);
}

TEST_F(ShellTest, CleanUpRestoresTextModeAndReleasesEverything) {
  Start();
  NewGame();
  CleanUp();
  ExpectCleanedUp();
  EXPECT_FALSE(F_Mouse::State().MouseVisible);
}

// ---- Commands ------------------------------------------------------------------

class IdleButtonTest : public EngineTest, public ::testing::WithParamInterface<int> {};

TEST_P(IdleButtonTest, DoesNothing) {
  StartGame();
  // The 10 points make an unwanted restart visible, since a new game would set them to 0.
  HitTarget();
  const std::vector<uint8_t> Before(Platform::Framebuffer(),
                                    Platform::Framebuffer() + Platform::ScreenWidth * Platform::ScreenHeight);
  const TCounter Start = State().GameStart;
  // The command is called directly, without a press on the bar, so no cell is highlighted or
  // restored and the whole screen must stay as it was.
  PushButton(static_cast<uint8_t>(GetParam()));
  EXPECT_TRUE(State().bRan);
  EXPECT_FALSE(State().bExit);
  EXPECT_EQ(State().GameStart, Start);
  EXPECT_EQ(State().Points, 10);
  EXPECT_TRUE(std::equal(Before.begin(), Before.end(), Platform::Framebuffer()));
}

INSTANTIATE_TEST_SUITE_P(BlankCells, IdleButtonTest, ::testing::Values(1, 2, 4, 5, 6, 7, 8));

TEST_F(ShellTest, StartButtonStartsAGame) {
  Start();
  PushButton(0);
  EXPECT_TRUE(State().bRan);
  EXPECT_TRUE(TextAt(403, 2, "02:00", Graph::LightGreen));
}

TEST_F(ShellTest, TopButtonEndsTheGameAndShowsTheList) {
  StartGame();
  // The list waits for an answer, so the key has to be in the script before the button is pushed;
  // ScriptDone then shows that it was used.
  Backend.Key(' ');
  PushButton(3);
  EXPECT_FALSE(State().bRan);
  EXPECT_TRUE(IsMainScreen());  // the list was answered and the main screen is back
  EXPECT_TRUE(Backend.ScriptDone());
}

TEST_F(ShellTest, ExitButtonSetsTheExitFlagOnly) {
  StartGame();
  PushButton(9);
  // The command raises the flag and returns; it does not end the game or clean up.
  EXPECT_TRUE(State().bExit);
  EXPECT_TRUE(State().bRan);  // a running game is simply abandoned
}

}  // namespace
