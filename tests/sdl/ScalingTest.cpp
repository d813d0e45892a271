#include "platform/backends/sdl/Scaling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace {

using SdlView::PlacePicture;
using SdlView::WindowToScreen;

struct PlaceCase {
  int DrawableW, DrawableH;
  int Scale, X, Y;
};

TEST(PlacePicture, LargestWholeFactorCentredWithBars) {
  const PlaceCase Cases[] = {
      {640, 480, 1, 0, 0},
      {1279, 959, 1, 319, 239},
      {1280, 960, 2, 0, 0},
      {1920, 1080, 2, 320, 60},
      {1920, 1440, 3, 0, 0},
      {2560, 1440, 3, 320, 0},
      {2560, 1920, 4, 0, 0},
      {3840, 2160, 4, 640, 120},
      {1281, 961, 2, 0, 0},
      {2000, 500, 1, 680, 10},
      {700, 2000, 1, 30, 760},
      // Smaller than the picture: still whole pixels, centred and cropped.
      {320, 240, 1, -160, -120},
  };
  for (const PlaceCase& C : Cases) {
    const SdlView::Placement P = PlacePicture(C.DrawableW, C.DrawableH);
    EXPECT_EQ(P.Scale, C.Scale) << C.DrawableW << "x" << C.DrawableH;
    EXPECT_EQ(P.X, C.X) << C.DrawableW << "x" << C.DrawableH;
    EXPECT_EQ(P.Y, C.Y) << C.DrawableW << "x" << C.DrawableH;
  }
}

// A window in points over a drawable in pixels.
struct WindowCase {
  int WindowW, WindowH;
  int DrawableW, DrawableH;
  std::string Name() const {
    return std::to_string(WindowW) + "x" + std::to_string(WindowH) + " points, " + std::to_string(DrawableW) + "x" +
           std::to_string(DrawableH) + " pixels";
  }
};

void PrintTo(const WindowCase& C, std::ostream* Os) { *Os << C.Name(); }

std::vector<WindowCase> AllWindows() {
  std::vector<WindowCase> Cases;
  for (int Scale = 1; Scale <= 4; ++Scale) {
    // Exactly the picture, and with bars on both axes (odd ones too).
    Cases.push_back({640 * Scale, 480 * Scale, 640 * Scale, 480 * Scale});
    Cases.push_back({640 * Scale + 101, 480 * Scale + 37, 640 * Scale + 101, 480 * Scale + 37});
  }
  // HiDPI with twice as many pixels as points.
  Cases.push_back({640, 480, 1280, 960});
  Cases.push_back({800, 600, 1600, 1200});
  Cases.push_back({1000, 700, 2000, 1400});
  Cases.push_back({1280, 960, 2560, 1920});
  return Cases;
}

class WindowMapping : public testing::TestWithParam<WindowCase> {};

// Every screen pixel is under some window point, exactly those points whose
// pixels overlap it land on it, and nothing beyond the picture lands inside.
TEST_P(WindowMapping, EveryScreenPixelReachableAndNoneMisplaced) {
  const WindowCase& C = GetParam();
  const SdlView::Placement P = PlacePicture(C.DrawableW, C.DrawableH);
  // Points cover whole drawable pixels in these cases.
  ASSERT_EQ(C.DrawableW % C.WindowW, 0);
  const int Density = C.DrawableW / C.WindowW;
  ASSERT_EQ(C.DrawableH, C.WindowH * Density);

  std::vector<int> HitsX(640, 0), HitsY(480, 0);
  for (int Px = -3; Px < C.WindowW + 3; ++Px) {
    int X = 0, Y = 0;
    WindowToScreen(Px, 0, C.WindowW, C.WindowH, C.DrawableW, C.DrawableH, X, Y);
    // The point's first pixel must lie in screen pixel X as drawn.
    const int Pixel = Px * Density;
    const int Left = P.X + X * P.Scale;
    ASSERT_TRUE(Pixel >= Left && Pixel < Left + P.Scale) << "point x " << Px;
    if (X >= 0 && X < 640) ++HitsX[X];
    if (Px < 0 || Pixel < P.X) {
      EXPECT_LT(X, 0) << "point x " << Px;
    }
    if (Pixel >= P.X + 640 * P.Scale) {
      EXPECT_GT(X, 639) << "point x " << Px;
    }
  }
  for (int Py = -3; Py < C.WindowH + 3; ++Py) {
    int X = 0, Y = 0;
    WindowToScreen(0, Py, C.WindowW, C.WindowH, C.DrawableW, C.DrawableH, X, Y);
    const int Pixel = Py * Density;
    const int Top = P.Y + Y * P.Scale;
    ASSERT_TRUE(Pixel >= Top && Pixel < Top + P.Scale) << "point y " << Py;
    if (Y >= 0 && Y < 480) ++HitsY[Y];
    if (Py < 0 || Pixel < P.Y) {
      EXPECT_LT(Y, 0) << "point y " << Py;
    }
    if (Pixel >= P.Y + 480 * P.Scale) {
      EXPECT_GT(Y, 479) << "point y " << Py;
    }
  }
  // Each screen pixel is hit by the same number of points: no gaps, and no
  // pixel hit by a whole extra scale's worth.
  const int PerPixel = P.Scale / Density;
  for (int X = 0; X < 640; ++X) ASSERT_EQ(HitsX[X], PerPixel) << "screen x " << X;
  for (int Y = 0; Y < 480; ++Y) ASSERT_EQ(HitsY[Y], PerPixel) << "screen y " << Y;
}

// The pointer's limits in the game: x 6..624, y up to 479. Moving the
// pointer to the middle of a screen pixel's points lands on that pixel.
TEST_P(WindowMapping, CornersOfThePointerLimitsReachable) {
  const WindowCase& C = GetParam();
  const SdlView::Placement P = PlacePicture(C.DrawableW, C.DrawableH);
  const int Density = C.DrawableW / C.WindowW;
  const auto PointOf = [&](int Offset, int Screen) { return (Offset + Screen * P.Scale + P.Scale / 2) / Density; };
  for (const int Want : {0, 6, 624, 639}) {
    int X = 0, Y = 0;
    WindowToScreen(PointOf(P.X, Want), PointOf(P.Y, 240), C.WindowW, C.WindowH, C.DrawableW, C.DrawableH, X, Y);
    EXPECT_EQ(X, Want);
    EXPECT_EQ(Y, 240);
  }
  for (const int Want : {0, 12, 479}) {
    int X = 0, Y = 0;
    WindowToScreen(PointOf(P.X, 320), PointOf(P.Y, Want), C.WindowW, C.WindowH, C.DrawableW, C.DrawableH, X, Y);
    EXPECT_EQ(X, 320);
    EXPECT_EQ(Y, Want);
  }
}

// Clamped to the driver's limits, the bars and the space beyond the window
// (a pointer dragged outside with a button held) land on the limits.
TEST_P(WindowMapping, BarsAndOutsideClampToTheLimits) {
  const WindowCase& C = GetParam();
  const auto Clamped = [&](int Px, int Py) {
    int X = 0, Y = 0;
    WindowToScreen(Px, Py, C.WindowW, C.WindowH, C.DrawableW, C.DrawableH, X, Y);
    return std::pair{std::clamp(X, 6, 624), std::clamp(Y, 12, 479)};
  };
  EXPECT_EQ(Clamped(0, 0), std::pair(6, 12));
  EXPECT_EQ(Clamped(C.WindowW - 1, C.WindowH - 1), std::pair(624, 479));
  EXPECT_EQ(Clamped(-500, C.WindowH + 500), std::pair(6, 479));
  EXPECT_EQ(Clamped(C.WindowW + 500, -500), std::pair(624, 12));
}

INSTANTIATE_TEST_SUITE_P(EveryScaleAndHiDpi, WindowMapping, testing::ValuesIn(AllWindows()),
                         [](const testing::TestParamInfo<WindowCase>& I) {
                           std::string Name = I.param.Name();
                           for (char& Ch : Name) {
                             if (!isalnum(static_cast<unsigned char>(Ch))) Ch = '_';
                           }
                           return Name;
                         });

TEST(WindowToScreen, HiDpiWindowOfOnePictureSizeMapsPointForPixel) {
  // 640 x 480 points over 1280 x 960 pixels: scale 2, one point per screen
  // pixel; a mapping that forgot the density would halve the positions.
  for (const int Point : {0, 6, 100, 319, 320, 479, 624, 639}) {
    int X = 0, Y = 0;
    WindowToScreen(Point, std::min(Point, 479), 640, 480, 1280, 960, X, Y);
    EXPECT_EQ(X, Point);
    EXPECT_EQ(Y, std::min(Point, 479));
  }
}

TEST(FirstWindowScale, LargestMultipleThatFitsWithDecorations) {
  struct Case {
    int UsableW, UsableH, Scale;
  };
  const Case Cases[] = {
      {1920, 1080, 2}, {1920, 1053, 2}, {1366, 740, 1}, {2560, 1440, 2}, {2560, 1600, 3}, {3840, 2160, 4},
      {3840, 2100, 4}, {1280, 1024, 1}, {800, 600, 1},  {320, 200, 1},   {5120, 2880, 5},
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(SdlView::FirstWindowScale(C.UsableW, C.UsableH), C.Scale) << C.UsableW << "x" << C.UsableH;
  }
}

}  // namespace
