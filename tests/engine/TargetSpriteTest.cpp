// The target image: drawn once, captured, and put on the field.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "EngineFixture.h"
#include "platform/Font8x8.h"

namespace {

using namespace Engine;
using EngineTests::EngineTest;

using TargetSpriteTest = EngineTest;

// A pixel of the sprite, relative to its top-left corner on the screen.
uint8_t SpritePixel(int X, int Y) { return Platform::Framebuffer()[(State().TargetY + Y) * 640 + State().TargetX + X]; }

// Whether the sprite's labels cover the pixel: "10" at (32, 37), "5" at (27, 26), "1" at (19, 19).
bool LabelInk(int X, int Y) {
  struct TLabel {
    int X, Y;
    const char* Text;
  };
  // The positions are relative to the sprite's corner and must match where the labels are drawn,
  // since the other tests use this function to leave out or recolour label pixels.
  for (const TLabel L : {TLabel{32, 37, "10"}, TLabel{27, 26, "5"}, TLabel{19, 19, "1"}}) {
    const std::string S = L.Text;
    for (size_t K = 0; K < S.size(); ++K) {
      // Each letter sits 8 pixels after the one before. Pixel (45, 40) falls in the second letter
      // of "10": column 45 - 32 - 8 = 5, row 40 - 37 = 3.
      const int Col = X - L.X - 8 * static_cast<int>(K), Row = Y - L.Y;
      if (Col < 0 || Col > 7 || Row < 0 || Row > 7) continue;
      if ((Font8x8::Glyphs[static_cast<uint8_t>(S[K])][Row] >> (7 - Col)) & 1) return true;
    }
  }
  return false;
}

struct TPoint {
  // The place is relative to the sprite's corner, with the rings centred on (40, 40).
  int X, Y;
  // A colour number as stored in the framebuffer; 0 marks a pixel the drawing left unpainted.
  uint8_t Colour;
  const char* What;
};

void PrintTo(const TPoint& P, std::ostream* Os) { *Os << P.What << " (" << P.X << ", " << P.Y << ")"; }

class SpritePointTest : public EngineTest, public ::testing::WithParamInterface<TPoint> {};

TEST_P(SpritePointTest, KeyPoint) {
  StartGame();
  const TPoint P = GetParam();
  // Labels lie over the rings, so a point under their ink would read LightGreen and say nothing
  // about the ring.
  ASSERT_FALSE(LabelInk(P.X, P.Y)) << "the table should not pick label pixels";
  EXPECT_EQ(SpritePixel(P.X, P.Y), P.Colour) << P.What << " at (" << P.X << ", " << P.Y << ")";
}

// Just off the cross hair (column or row 41), one pixel inside, on and
// outside each circle.
INSTANTIATE_TEST_SUITE_P(
    Rings, SpritePointTest,
    ::testing::Values(TPoint{41, 49, Graph::Red, "bull's-eye"}, TPoint{41, 50, Graph::White, "radius 10 outline"},
                      TPoint{41, 51, Graph::Brown, "middle ring"}, TPoint{41, 59, Graph::Brown, "middle ring"},
                      TPoint{41, 60, Graph::White, "radius 20 outline"}, TPoint{41, 61, Graph::Red, "outer disc"},
                      TPoint{41, 69, Graph::Red, "outer disc"}, TPoint{41, 70, Graph::White, "radius 30 outline"},
                      TPoint{41, 71, 0, "outside"}, TPoint{49, 41, Graph::Red, "bull's-eye"},
                      TPoint{50, 41, Graph::White, "radius 10 outline"}, TPoint{59, 41, Graph::Brown, "middle ring"},
                      TPoint{60, 41, Graph::White, "radius 20 outline"},
                      TPoint{70, 41, Graph::White, "radius 30 outline"}, TPoint{71, 41, 0, "outside"},
                      TPoint{39, 10, Graph::White, "radius 30 outline, top"},
                      TPoint{10, 39, Graph::White, "radius 30 outline, left"}, TPoint{0, 0, 0, "corner"},
                      TPoint{80, 0, 0, "corner"}, TPoint{0, 80, 0, "corner"}, TPoint{80, 80, 0, "corner"},
                      TPoint{12, 12, 0, "outside the disc"}, TPoint{68, 68, 0, "outside the disc"}));

TEST_F(TargetSpriteTest, CrossHairRunsEdgeToEdgeUnderTheLabels) {
  StartGame();
  // The sprite spans 0 to 80 inclusive, so the lines must reach both edges. The label "10" covers
  // rows 37 to 44 and columns 32 to 47, so its ink may interrupt both lines.
  for (int I = 0; I <= 80; ++I) {
    EXPECT_EQ(SpritePixel(I, 40), LabelInk(I, 40) ? Graph::LightGreen : Graph::White) << "row 40, x " << I;
    EXPECT_EQ(SpritePixel(40, I), LabelInk(40, I) ? Graph::LightGreen : Graph::White) << "column 40, y " << I;
  }
}

TEST_F(TargetSpriteTest, LabelsAreDrawnOverTheRings) {
  StartGame();
  // The labels are looked for at the target's place on the field, so they must have been captured
  // with the image.
  EXPECT_TRUE(TextAt(State().TargetX + 32, State().TargetY + 37, "10", Graph::LightGreen));
  EXPECT_TRUE(TextAt(State().TargetX + 27, State().TargetY + 26, "5", Graph::LightGreen));
  EXPECT_TRUE(TextAt(State().TargetX + 19, State().TargetY + 19, "1", Graph::LightGreen));
}

TEST_F(TargetSpriteTest, UncoveredPixelsShowTheFieldBackground) {
  StartGame();
  EXPECT_EQ(Platform::BackgroundColour(), Graph::DarkGray);
  EXPECT_EQ(SpritePixel(0, 0), 0);
  // The stored 0 becomes DarkGray through the background colour, unlike a restored button cell,
  // which stores DarkGray itself.
  EXPECT_EQ(Shown(State().TargetX, State().TargetY), Graph::DarkGray);
  EXPECT_EQ(Shown(State().TargetX + 80, State().TargetY + 80), Graph::DarkGray);
}

TEST_F(TargetSpriteTest, SpriteIsSymmetricAwayFromTheLabels) {
  StartGame();
  // The four quadrants mirror each other wherever no label is drawn.
  for (int Y = 0; Y <= 80; ++Y)
    for (int X = 0; X <= 80; ++X) {
      // The mirror runs through the centre at 40, so column 10 pairs with column 70 and column 40
      // with itself.
      const int MX = 80 - X, MY = 80 - Y;
      // All four mirror places are skipped together. Comparing each remaining pixel across both
      // axes therefore covers the diagonal pair too.
      if (LabelInk(X, Y) || LabelInk(MX, Y) || LabelInk(X, MY) || LabelInk(MX, MY)) continue;
      ASSERT_EQ(SpritePixel(X, Y), SpritePixel(MX, Y)) << "(" << X << ", " << Y << ")";
      ASSERT_EQ(SpritePixel(X, Y), SpritePixel(X, MY)) << "(" << X << ", " << Y << ")";
    }
}

TEST_F(TargetSpriteTest, DrawingColourIsWhiteAfterwards) {
  // Opening the graphics is enough here: the drawing does not depend on a started program or a
  // game.
  Harness::GameTest::OpenGraphics();
  DrawTarget();
  EXPECT_EQ(Graph::GetColor(), Graph::White);
  // The drawing is left at the top-left corner of the screen.
  EXPECT_EQ(Pixel(41, 70), Graph::White);
  EXPECT_EQ(Pixel(41, 49), Graph::Red);
}

}  // namespace
