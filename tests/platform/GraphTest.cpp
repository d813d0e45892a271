// The graphics layer over the framebuffer: opening, clipping, the drawing
// primitives, images, text and the end of a program that draws too early.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ScriptedTest.h"
#include "platform/Font8x8.h"
#include "platform/Graph.h"
#include "platform/Platform.h"
#include "platform/PlatformInternal.h"

namespace {

using namespace Graph;
using namespace std::string_literals;

// Exercises the drawing calls and judges them by the raw framebuffer, one colour number per pixel,
// rather than by the layer's own read-back. Small helpers collect or compare pixels over the whole
// screen, so a stray pixel far from the shape also fails a test. One fixture starts with graphics
// closed, for opening, failure and program-exit cases; the other opens the screen first. Settings
// such as colour, fill style and viewport persist between calls, so tests that loop over cases
// restore what the next case depends on. Calls made without an open screen are run in child
// processes, because they end the program.
constexpr int W = Platform::ScreenWidth;
constexpr int H = Platform::ScreenHeight;

// Takes absolute screen coordinates and ignores the viewport. (100, 50) is at index 50 * 640 + 100
// = 32100. There is no bounds check, so callers must stay within the screen.
uint8_t Pixel(int X, int Y) { return Platform::Framebuffer()[Y * W + X]; }

// Pixels of colour C, in the whole screen.
std::set<std::pair<int, int>> PixelsOf(uint8_t C) {
  // Keeps (X, Y) pairs in a set, so two drawings can be compared whatever order their pixels were
  // drawn in.
  std::set<std::pair<int, int>> Found;
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X)
      if (Pixel(X, Y) == C) Found.insert({X, Y});
  return Found;
}

// Every pixel holds Inside within the inclusive box and Outside elsewhere.
::testing::AssertionResult ScreenIsBox(int X1, int Y1, int X2, int Y2, uint8_t Inside, uint8_t Outside) {
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      // With X2 < X1 or Y2 < Y1 no pixel counts as inside, which is how ScreenIsBlank asks for 0
      // everywhere.
      const uint8_t Want = (X >= X1 && X <= X2 && Y >= Y1 && Y <= Y2) ? Inside : Outside;
      if (Pixel(X, Y) != Want)
        return ::testing::AssertionFailure()
               << "pixel (" << X << ", " << Y << ") holds " << int(Pixel(X, Y)) << ", not " << int(Want);
    }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult ScreenIsBlank() { return ScreenIsBox(0, 0, -1, -1, 0, 0); }

// Says nothing about the inside of the box, so tests pair it with a check that something was drawn
// there.
bool NothingOutside(int X1, int Y1, int X2, int Y2) {
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X)
      if ((X < X1 || X > X2 || Y < Y1 || Y > Y2) && Pixel(X, Y) != 0) return false;
  return true;
}

// Registration has to come first, since InitGraph without it reports grFileNotFound. Driver and
// Mode are variables because InitGraph writes to them: the detected values, or an error code in
// Driver.
void Open() {
  RegisterBGIdriver(&EGAVGADriver);
  int16_t Driver = VGA, Mode = VGAHi;
  InitGraph(Driver, Mode, "");
}

// Leaves the fill style changed, and Bar is relative to the viewport, so this fills the whole
// screen only while the viewport covers it.
void FillScreen(uint8_t C) {
  SetFillStyle(SolidFill, C);
  Bar(0, 0, W - 1, H - 1);
}

// A deterministic scatter of all sixteen colours.
uint8_t Pattern(int X, int Y) { return static_cast<uint8_t>((X * 7 + Y * 13 + (X * Y) % 5) & 15); }

using GraphClosedTest = Harness::ScriptedTest;

// Starts each test with an open screen. The ASSERT in SetUp is fatal, so when opening fails the
// test body is skipped and its drawing calls cannot end the test program.
class GraphTest : public GraphClosedTest {
 protected:
  void SetUp() override {
    GraphClosedTest::SetUp();
    Open();
    ASSERT_TRUE(Platform::GraphicsOpen());
  }
};

// ---- Opening and closing ------------------------------------------------

TEST_F(GraphClosedTest, InitGraphOpensA640x480ScreenWithDefaults) {
  Open();
  EXPECT_EQ(GraphResult(), grOk);
  EXPECT_TRUE(Platform::GraphicsOpen());
  EXPECT_TRUE(Backend.DisplayOpen());
  EXPECT_EQ(GetMaxX(), 639);
  EXPECT_EQ(GetMaxY(), 479);
  EXPECT_EQ(GetColor(), White);
  EXPECT_EQ(GetBkColor(), Black);
  EXPECT_TRUE(ScreenIsBlank());

  // A second InitGraph puts every setting back and clears the screen.
  SetColor(LightGreen);
  SetBkColor(DarkGray);
  SetFillStyle(SolidFill, Red);
  SetViewPort(100, 100, 200, 200, ClipOn);
  Bar(0, 0, 10, 10);
  int16_t Driver = VGA, Mode = VGAHi;
  InitGraph(Driver, Mode, "");
  EXPECT_EQ(GraphResult(), grOk);
  EXPECT_EQ(GetColor(), White);
  EXPECT_EQ(GetBkColor(), Black);
  EXPECT_TRUE(ScreenIsBlank());
  // This one bar proves two resets: the old red style would give the wrong colour, and the old
  // viewport would limit the bar to 100..200.
  Bar(-5, -5, W + 5, H + 5);  // solid white, whole screen, clipped to it
  EXPECT_TRUE(ScreenIsBox(0, 0, W - 1, H - 1, White, 0));
}

// Detect is an input value only: InitGraph replaces both variables with the driver and mode it
// chose.
TEST_F(GraphClosedTest, DetectChoosesVgaHi) {
  RegisterBGIdriver(&EGAVGADriver);
  int16_t Driver = Detect, Mode = 0;
  InitGraph(Driver, Mode, "");
  EXPECT_EQ(GraphResult(), grOk);
  EXPECT_EQ(Driver, VGA);
  EXPECT_EQ(Mode, VGAHi);
  EXPECT_TRUE(Platform::GraphicsOpen());
}

TEST_F(GraphClosedTest, InitGraphFailuresLeaveGraphicsClosed) {
  struct Case {
    const char* Name;
    bool Register;
    int16_t Driver, Mode;
    int16_t Result;
  };
  const Case Cases[] = {
      {"driver not registered", false, VGA, VGAHi, grFileNotFound},
      {"EGA driver", true, 3, 1, grInvalidDriver},
      {"VGA low resolution", true, VGA, 0, grInvalidMode},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Each case starts from a reset platform, so that a driver registered for one case does not
    // count for another.
    Platform::Reset();
    if (C.Register) {
      EXPECT_GE(RegisterBGIdriver(&EGAVGADriver), 0);
    }
    int16_t Driver = C.Driver, Mode = C.Mode;
    InitGraph(Driver, Mode, "");
    EXPECT_FALSE(Platform::GraphicsOpen());
    EXPECT_FALSE(Backend.DisplayOpen());
    // On failure the error code comes back twice: in the Driver variable and through GraphResult.
    EXPECT_EQ(Driver, C.Result);
    EXPECT_EQ(GraphResult(), C.Result);
    EXPECT_EQ(GraphResult(), grOk);  // reading the result resets it
  }
}

TEST_F(GraphClosedTest, InitGraphReportsADisplayThatWouldNotOpen) {
  RegisterBGIdriver(&EGAVGADriver);
  // The failure applies to one attempt. The second InitGraph below succeeds without anything being
  // cleared on the backend.
  Backend.FailDisplay("Cannot open a window: no video device");
  int16_t Driver = VGA, Mode = VGAHi;
  // Driver is set to VGA again before the retry because a failed InitGraph overwrites it with the
  // error code.
  InitGraph(Driver, Mode, "");
  EXPECT_EQ(GraphResult(), grNotDetected);
  EXPECT_FALSE(Platform::GraphicsOpen());
  // The next attempt may succeed.
  Driver = VGA;
  InitGraph(Driver, Mode, "");
  EXPECT_EQ(GraphResult(), grOk);
  EXPECT_TRUE(Platform::GraphicsOpen());
}

TEST_F(GraphTest, CloseGraphClosesTheDisplay) {
  CloseGraph();
  EXPECT_FALSE(Platform::GraphicsOpen());
  EXPECT_FALSE(Backend.DisplayOpen());
}

TEST_F(GraphClosedTest, RegisterBGIdriverAcceptsOnlyTheLinkedDriver) {
  // A refused driver gives a negative result and also leaves nothing registered, as the following
  // InitGraph shows with grFileNotFound.
  const TBGIDriver Other = {"OTHER"};
  EXPECT_LT(RegisterBGIdriver(&Other), 0);
  EXPECT_EQ(GraphResult(), grInvalidDriver);
  int16_t Driver = VGA, Mode = VGAHi;
  InitGraph(Driver, Mode, "");
  EXPECT_EQ(GraphResult(), grFileNotFound);
  EXPECT_GE(RegisterBGIdriver(&EGAVGADriver), 0);
}

// ---- Presentation ---------------------------------------------------------

TEST_F(GraphTest, BackgroundColourRecoloursZeroWithoutTouchingTheFramebuffer) {
  SetFillStyle(SolidFill, Red);
  Bar(10, 10, 20, 20);
  SetBkColor(DarkGray);
  EXPECT_EQ(GetBkColor(), DarkGray);
  EXPECT_EQ(Platform::BackgroundColour(), DarkGray);
  EXPECT_TRUE(ScreenIsBox(10, 10, 20, 20, Red, 0));

  // Colour 0 is replaced only when a frame is composed: Frame[0] holds a 0 pixel and takes the
  // palette entry of DarkGray, while the framebuffer still holds 0. Index 15 * W + 15 lies inside
  // the red bar.
  std::vector<uint32_t> Frame(W * H);
  Platform::ComposeFrame(Frame.data(), false);
  EXPECT_EQ(Frame[0], Platform::Palette[DarkGray]);
  EXPECT_EQ(Frame[15 * W + 15], Platform::Palette[Red]);
}

TEST_F(GraphTest, ChangesToThePictureAreFlaggedForPresentation) {
  // Presents what is pending, so that the flag is clear.
  auto Settle = [this] {
    Backend.Do([] {});
    Platform::Internal::Idle(false);
    ASSERT_FALSE(Platform::PictureChanged());
  };
  // Large enough for the 4 x 4 image taken below: 4 header bytes, 4 rows of 4 planes at 1 byte
  // each, and 2 spare bytes make 22.
  uint8_t Image[64] = {};
  // The cases share one screen and run in this order. CloseGraph has to stay last, because a
  // drawing call after it would end the program.
  const struct {
    const char* Name;
    std::function<void()> Run;
    bool Changes;
  } Cases[] = {
      {"PutPixel", [] { PutPixel(1, 1, Red); }, true},
      {"Bar", [] { Bar(1, 1, 2, 2); }, true},
      {"Rectangle", [] { Rectangle(1, 1, 5, 5); }, true},
      {"Line", [] { Line(1, 1, 5, 9); }, true},
      {"FillEllipse", [] { FillEllipse(50, 50, 5, 5); }, true},
      {"OutTextXY", [] { OutTextXY(0, 0, "A"); }, true},
      {"PutImage",
       [&Image] {
         GetImage(0, 0, 3, 3, Image);
         PutImage(9, 9, Image, CopyPut);
       },
       true},
      {"ClearViewPort", [] { ClearViewPort(); }, true},
      {"ClearDevice", [] { ClearDevice(); }, true},
      {"SetBkColor to a new colour", [] { SetBkColor(Blue); }, true},
      {"SetBkColor to the same colour", [] { SetBkColor(GetBkColor()); }, false},
      {"SetColor", [] { SetColor(Yellow); }, false},
      {"SetFillStyle", [] { SetFillStyle(SolidFill, Cyan); }, false},
      {"GetPixel", [] { GetPixel(1, 1); }, false},
      {"CloseGraph", [] { CloseGraph(); }, true},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Clears the flag before each case, so the value read afterwards comes from that case's call
    // alone.
    Settle();
    C.Run();
    EXPECT_EQ(Platform::PictureChanged(), C.Changes);
  }
}

// ---- Viewport and clipping -------------------------------------------------

TEST_F(GraphTest, ViewportMakesCoordinatesRelativeAndClips) {
  // Corners are inclusive, so this viewport is 100 x 100 pixels and its last column is relative X
  // = 99. Relative X = 100 is screen column 200, the first one outside.
  SetViewPort(100, 50, 199, 149, ClipOn);
  PutPixel(0, 0, Red);
  EXPECT_EQ(Pixel(100, 50), Red);
  EXPECT_EQ(GetPixel(0, 0), Red);
  PutPixel(-1, 5, Red);   // left of the viewport: clipped
  PutPixel(100, 5, Red);  // right of it
  EXPECT_TRUE(ScreenIsBox(100, 50, 100, 50, Red, 0));

  SetFillStyle(SolidFill, Blue);
  Bar(-20, -20, 300, 300);
  EXPECT_TRUE(ScreenIsBox(100, 50, 199, 149, Blue, 0));

  ClearViewPort();
  // Runs from screen column 50 to 600 on row 60. Columns 100 to 199 survive, hence 100 pixels.
  Line(-50, 10, 500, 10);
  EXPECT_EQ(PixelsOf(White).size(), 100u);
  for (int X = 100; X <= 199; ++X) EXPECT_EQ(Pixel(X, 60), White) << X;

  ClearViewPort();
  // On the screen this is (90, 40) to (150, 100). The right side shows rows 50 to 100 and the
  // bottom side columns 100 to 150, 51 pixels each with the corner shared, so 101 in all.
  Rectangle(-10, -10, 50, 50);  // only its right and bottom sides show
  EXPECT_EQ(PixelsOf(White).size(), 51u + 51u - 1u);
  EXPECT_EQ(Pixel(150, 100), White);
  EXPECT_EQ(Pixel(100, 100), White);

  ClearViewPort();
  // The centre is the viewport's top left corner, so a quarter of the disc is inside. The text
  // starts at relative (96, 96), which leaves a 4 x 4 piece of the first letter.
  FillEllipse(0, 0, 20, 20);
  OutTextXY(96, 96, "AB");
  EXPECT_TRUE(NothingOutside(100, 50, 199, 149));
  EXPECT_NE(Pixel(100, 50), 0);  // the quarter disc inside shows
}

TEST_F(GraphTest, WithoutClippingDrawingLeavesTheViewportButNotTheScreen) {
  // ClipOff still moves the origin: relative (-10, -10) is screen pixel (90, 40). Only the limit
  // changes, from the viewport to the screen.
  SetViewPort(100, 50, 199, 149, ClipOff);
  PutPixel(-10, -10, Red);
  EXPECT_EQ(Pixel(90, 40), Red);
  EXPECT_EQ(GetPixel(-10, -10), Red);
  SetFillStyle(SolidFill, Blue);
  // Becomes (250, 50) to (300, 55) on the screen, so column 301 is the first one left untouched.
  Bar(150, 0, 200, 5);
  EXPECT_EQ(Pixel(250, 50), Blue);
  EXPECT_EQ(Pixel(300, 55), Blue);
  EXPECT_EQ(Pixel(301, 55), 0);
  Bar(-30000, -30000, 30000, 30000);
  EXPECT_TRUE(ScreenIsBox(0, 0, W - 1, H - 1, Blue, 0));
  EXPECT_EQ(GetPixel(-1000, 0), 0);  // off the screen reads as 0
}

TEST_F(GraphTest, ClearViewPortTouchesOnlyTheViewport) {
  for (bool Clip : {ClipOn, ClipOff}) {
    SCOPED_TRACE(Clip ? "clipped" : "not clipped");
    // Needed on every pass: the small viewport of the previous pass would otherwise confine the
    // grey fill.
    SetViewPort(0, 0, W - 1, H - 1, ClipOn);
    FillScreen(LightGray);
    SetViewPort(10, 20, 30, 40, Clip);
    ClearViewPort();
    EXPECT_TRUE(ScreenIsBox(10, 20, 30, 40, 0, LightGray));
  }
}

TEST_F(GraphTest, ClearDeviceClearsEverythingAndResetsTheViewport) {
  FillScreen(Green);
  SetViewPort(10, 20, 30, 40, ClipOn);
  ClearDevice();
  EXPECT_TRUE(ScreenIsBlank());
  // These two pixels show that the viewport was reset. Under the old one, (0, 0) would land on
  // (10, 20) and (639, 479) would be clipped away.
  PutPixel(0, 0, Red);
  PutPixel(639, 479, Red);
  EXPECT_EQ(Pixel(0, 0), Red);
  EXPECT_EQ(Pixel(639, 479), Red);
}

TEST_F(GraphTest, SetViewPortRejectsRectanglesOffTheScreenOrInsideOut) {
  SetViewPort(10, 10, 20, 20, ClipOn);
  // Each entry breaks one rule: a negative left or top, a right edge of 640 or bottom of 480, both
  // one past the last pixel, and a left edge greater than the right.
  const std::array<std::array<int16_t, 4>, 5> Bad = {
      {{-1, 0, 10, 10}, {0, -1, 10, 10}, {0, 0, 640, 10}, {0, 0, 10, 480}, {20, 0, 10, 10}}};
  for (const auto& B : Bad) {
    SetViewPort(B[0], B[1], B[2], B[3], ClipOn);
    EXPECT_EQ(GraphResult(), grError);
  }
  // The earlier viewport must survive the refused calls: (0, 0) lands on (10, 10), and (11, 0)
  // would be column 21, just outside, so it is clipped.
  PutPixel(0, 0, Red);
  PutPixel(11, 0, Red);
  EXPECT_TRUE(ScreenIsBox(10, 10, 10, 10, Red, 0));
}

// ---- Bar, Rectangle, Line --------------------------------------------------

TEST_F(GraphTest, BarAndRectangleIncludeBothCornersInAnyOrder) {
  const std::array<std::array<int16_t, 4>, 4> Orders = {
      {{10, 20, 40, 30}, {40, 30, 10, 20}, {40, 20, 10, 30}, {10, 30, 40, 20}}};
  SetColor(White);
  SetFillStyle(SolidFill, Red);
  for (const auto& O : Orders) {
    SCOPED_TRACE(::testing::Message() << O[0] << "," << O[1] << "," << O[2] << "," << O[3]);
    ClearDevice();
    Bar(O[0], O[1], O[2], O[3]);
    EXPECT_TRUE(ScreenIsBox(10, 20, 40, 30, Red, 0));  // no outline

    ClearDevice();
    Rectangle(O[0], O[1], O[2], O[3]);
    for (int Y = 0; Y < 50; ++Y)
      for (int X = 0; X < 50; ++X) {
        const bool Edge = ((X == 10 || X == 40) && Y >= 20 && Y <= 30) || ((Y == 20 || Y == 30) && X >= 10 && X <= 40);
        ASSERT_EQ(Pixel(X, Y), Edge ? White : 0) << X << "," << Y;
      }
    // Counts over the whole screen, so it also covers what the 50 x 50 scan does not reach. Two
    // sides of 31 pixels plus two of 11 less their corners, 9 each, make 80.
    EXPECT_EQ(PixelsOf(White).size(), 2u * 31 + 2u * 9);
  }
}

TEST_F(GraphTest, DegenerateBarsAndRectanglesAreLinesAndPoints) {
  Rectangle(5, 5, 5, 5);
  EXPECT_TRUE(ScreenIsBox(5, 5, 5, 5, White, 0));
  ClearDevice();
  // Zero width with swapped rows: both vertical sides fall on column 5 and give one line of 5
  // pixels.
  Rectangle(5, 9, 5, 5);
  EXPECT_TRUE(ScreenIsBox(5, 5, 5, 9, White, 0));
  ClearDevice();
  SetFillStyle(SolidFill, Red);
  Bar(7, 3, 7, 3);
  EXPECT_TRUE(ScreenIsBox(7, 3, 7, 3, Red, 0));
}

TEST_F(GraphTest, FillStyleChoosesTheBarColour) {
  FillScreen(White);
  SetFillStyle(EmptyFill, Red);  // the empty pattern fills with colour 0
  Bar(10, 10, 20, 20);
  EXPECT_TRUE(ScreenIsBox(10, 10, 20, 20, 0, White));
  SetFillStyle(SolidFill, Brown);
  // The call is refused as a whole: the bar stays Brown, so neither the pattern nor the Red passed
  // with it was taken over.
  SetFillStyle(UserFill + 1, Red);  // no such pattern: the style stays
  EXPECT_EQ(GraphResult(), grError);
  Bar(10, 10, 20, 20);
  EXPECT_TRUE(ScreenIsBox(10, 10, 20, 20, Brown, White));
}

TEST_F(GraphTest, LinesAreOnePixelPerStepWithInclusiveEndsEitherWay) {
  const std::array<std::array<int16_t, 4>, 9> Lines = {{
      {10, 10, 10, 10},
      {5, 7, 25, 7},
      {5, 7, 5, 30},
      {0, 0, 20, 20},
      {30, 5, 3, 17},
      {8, 40, 14, 2},
      {0, 40, 80, 40},
      {100, 100, 0, 60},
      {600, 400, 639, 479},
  }};
  for (const auto& L : Lines) {
    SCOPED_TRACE(::testing::Message() << L[0] << "," << L[1] << " - " << L[2] << "," << L[3]);
    ClearDevice();
    Line(L[0], L[1], L[2], L[3]);
    const auto Drawn = PixelsOf(White);
    ClearDevice();
    Line(L[2], L[3], L[0], L[1]);
    EXPECT_EQ(PixelsOf(White), Drawn);  // the same pixels backwards

    const int DX = L[2] - L[0], DY = L[3] - L[1];
    // The longer axis sets the pixel count. From (30, 5) to (3, 17) the differences are -27 and
    // 12, so there are 27 steps and 28 pixels.
    const int Steps = std::max(std::abs(DX), std::abs(DY));
    EXPECT_EQ(Drawn.size(), static_cast<size_t>(Steps) + 1);
    EXPECT_TRUE(Drawn.count({L[0], L[1]}));
    EXPECT_TRUE(Drawn.count({L[2], L[3]}));
    // Each pixel is the nearest one to the true line along the minor axis.
    for (const auto& [X, Y] : Drawn) {
      // Chooses the axis that advances by one per pixel. DX can be zero here only when DY is too,
      // the single point case, which the Steps test keeps from dividing by zero. In the other
      // branch DY is never zero.
      if (std::abs(DX) >= std::abs(DY)) {
        const double Ideal = L[1] + (Steps == 0 ? 0.0 : double(DY) * (X - L[0]) / DX);
        EXPECT_LE(std::abs(Y - Ideal), 0.5) << X << "," << Y;
      } else {
        const double Ideal = L[0] + double(DX) * (Y - L[1]) / DY;
        EXPECT_LE(std::abs(X - Ideal), 0.5) << X << "," << Y;
      }
    }
  }
}

// ---- FillEllipse ------------------------------------------------------------
//
// Shape guaranteed for a circle of radius r centred on (x, y), with d the
// distance of a pixel from the centre:
// - d >= r + 1/2: untouched; d < r - 1/2: fill colour;
// - outline pixels (drawing colour) have r - 1/2 < d < r + 1/2, and include
//   (x +- r, y) and (x, y +- r);
// - the picture is the same under all eight reflections of the octants;
// - the outline is one 8-connected ring that closes: the inside cannot be
//   left by 4-connected steps without crossing it.
// For an ellipse the same holds with the distance measured in units of the
// radii (r + 1/2 becomes the ellipse with half-axes xr + 1/2, yr + 1/2).

// Flood fill from the centre through non-outline pixels; true when it never
// gets outside the ellipse.
bool OutlineCloses(int CX, int CY, int XR, int YR) {
  std::set<std::pair<int, int>> Seen;
  std::vector<std::pair<int, int>> Todo = {{CX, CY}};
  while (!Todo.empty()) {
    auto [X, Y] = Todo.back();
    Todo.pop_back();
    if (Pixel(X, Y) == White || !Seen.insert({X, Y}).second) continue;
    // Adding 0.5 puts the limit half a pixel beyond the radius and keeps the divisor above zero
    // when a radius is 0.
    const double U = (X - CX) / (XR + 0.5), V = (Y - CY) / (YR + 0.5);
    if (U * U + V * V >= 1.0) return false;
    for (auto [NX, NY] : {std::pair{X + 1, Y}, {X - 1, Y}, {X, Y + 1}, {X, Y - 1}}) Todo.push_back({NX, NY});
  }
  return true;
}

// Spreads from one outline pixel to its eight neighbours. If it reaches as many pixels as the set
// holds, the outline is one piece. An empty set counts as not connected, which also keeps begin()
// from being dereferenced.
bool OutlineConnected(const std::set<std::pair<int, int>>& Outline) {
  if (Outline.empty()) return false;
  std::set<std::pair<int, int>> Seen;
  std::vector<std::pair<int, int>> Todo = {*Outline.begin()};
  while (!Todo.empty()) {
    auto P = Todo.back();
    Todo.pop_back();
    if (!Outline.count(P) || !Seen.insert(P).second) continue;
    for (int DY = -1; DY <= 1; ++DY)
      for (int DX = -1; DX <= 1; ++DX) Todo.push_back({P.first + DX, P.second + DY});
  }
  return Seen.size() == Outline.size();
}

TEST_F(GraphTest, FilledCirclesHaveTheirOutlineOnTheRadius) {
  const int CX = 320, CY = 240;
  for (int R : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 15, 20, 25, 30, 45, 100}) {
    SCOPED_TRACE(::testing::Message() << "r = " << R);
    ClearDevice();
    SetColor(White);
    SetFillStyle(SolidFill, Red);
    FillEllipse(CX, CY, static_cast<uint16_t>(R), static_cast<uint16_t>(R));
    // Scans two pixels past the radius on each side, so overshoot is reported with its offset.
    // NothingOutside covers the rest of the screen.
    for (int DY = -R - 2; DY <= R + 2; ++DY)
      for (int DX = -R - 2; DX <= R + 2; ++DX) {
        const double D = std::hypot(DX, DY);
        const uint8_t P = Pixel(CX + DX, CY + DY);
        // No pixel falls exactly on a limit: DX * DX + DY * DY is a whole number, while (R + 0.5)
        // squared always ends in .25. With R = 1, the pixel (1, 1) is at 1.41, below 1.5, so it
        // may belong to the outline.
        if (D >= R + 0.5) {
          ASSERT_EQ(P, 0) << DX << "," << DY;
        }
        if (D < R - 0.5) {
          ASSERT_EQ(P, Red) << DX << "," << DY;
        }
        if (P == White) {
          ASSERT_GT(D, R - 0.5) << DX << "," << DY;
        }
        ASSERT_TRUE(P == 0 || P == Red || P == White);
        // Two mirrorings and the two diagonal swaps are enough for all eight reflections, because
        // the loop applies them to every pixel of a symmetric square.
        for (auto [SX, SY] : {std::pair{-DX, DY}, {DX, -DY}, {DY, DX}, {-DY, -DX}})
          ASSERT_EQ(Pixel(CX + SX, CY + SY), P) << DX << "," << DY << " vs " << SX << "," << SY;
      }
    for (auto [X, Y] : {std::pair{CX + R, CY}, {CX - R, CY}, {CX, CY + R}, {CX, CY - R}})
      EXPECT_EQ(Pixel(X, Y), White) << X << "," << Y;
    EXPECT_TRUE(OutlineConnected(PixelsOf(White)));
    EXPECT_TRUE(OutlineCloses(CX, CY, R, R));
    EXPECT_TRUE(NothingOutside(CX - R, CY - R, CX + R, CY + R));
  }
}

TEST_F(GraphTest, FilledEllipsesKeepTheirAxesAndMirrorSymmetry) {
  const int CX = 300, CY = 200;
  // Radii of 0 are valid: {0, 5} is a vertical line of 11 pixels, {5, 0} a horizontal one, and {0,
  // 0} a single pixel in the drawing colour.
  const std::array<std::pair<int, int>, 7> Radii = {{{40, 10}, {10, 40}, {1, 20}, {25, 3}, {0, 5}, {5, 0}, {0, 0}}};
  for (auto [XR, YR] : Radii) {
    SCOPED_TRACE(::testing::Message() << "radii " << XR << ", " << YR);
    ClearDevice();
    SetFillStyle(SolidFill, Brown);
    FillEllipse(CX, CY, static_cast<uint16_t>(XR), static_cast<uint16_t>(YR));
    for (int DY = -YR - 2; DY <= YR + 2; ++DY)
      for (int DX = -XR - 2; DX <= XR + 2; ++DX) {
        // Distance in units of the enlarged radii. With XR = 0, the neighbour at DX = 1 gives U =
        // 2, so it has to stay empty.
        const double U = DX / (XR + 0.5), V = DY / (YR + 0.5);
        const uint8_t P = Pixel(CX + DX, CY + DY);
        if (U * U + V * V > 1.0) {
          ASSERT_EQ(P, 0) << DX << "," << DY;
        }
        ASSERT_EQ(Pixel(CX - DX, CY + DY), P) << DX << "," << DY;
        ASSERT_EQ(Pixel(CX + DX, CY - DY), P) << DX << "," << DY;
      }
    for (auto [X, Y] : {std::pair{CX + XR, CY}, {CX - XR, CY}, {CX, CY + YR}, {CX, CY - YR}})
      EXPECT_EQ(Pixel(X, Y), White) << X << "," << Y;
    EXPECT_TRUE(OutlineConnected(PixelsOf(White)));
    EXPECT_TRUE(OutlineCloses(CX, CY, XR, YR));
    EXPECT_TRUE(NothingOutside(CX - XR, CY - YR, CX + XR, CY + YR));
  }
}

TEST_F(GraphTest, NestedDiscsShowRingsAsTheTargetDrawsThem) {
  // Ordered from large to small, because each disc paints over the middle of the one before it.
  const std::array<std::pair<int, uint8_t>, 3> Discs = {{{30, Red}, {20, Brown}, {10, Red}}};
  for (auto [R, C] : Discs) {
    SetFillStyle(SolidFill, C);
    FillEllipse(40, 40, static_cast<uint16_t>(R), static_cast<uint16_t>(R));
  }
  for (int Y = 0; Y <= 80; ++Y)
    for (int X = 0; X <= 80; ++X) {
      const double D = std::hypot(X - 40, Y - 40);
      const uint8_t P = Pixel(X, Y);
      if (D < 9.5 || (D > 20.5 && D < 29.5)) {
        EXPECT_EQ(P, Red) << X << "," << Y;
      }
      if (D > 10.5 && D < 19.5) {
        EXPECT_EQ(P, Brown) << X << "," << Y;
      }
      if (D > 30.5) {
        EXPECT_EQ(P, 0) << X << "," << Y;
      }
      // On the ring borders any of the three colours is accepted, but never 0: a smaller disc must
      // leave no gap to the ring around it. The exact outline is checked only at the points on the
      // axis below.
      if (std::abs(D - 10) < 0.5 || std::abs(D - 20) < 0.5 || std::abs(D - 30) < 0.5) {
        EXPECT_TRUE(P == White || P == Red || P == Brown) << X << "," << Y;
      }
    }
  for (int R : {10, 20, 30}) EXPECT_EQ(Pixel(40 + R, 40), White) << R;
}

TEST_F(GraphTest, HugeEllipsesClipToTheScreen) {
  SetFillStyle(SolidFill, Red);
  // The largest radius a uint16_t can hold. Its square, 4294836225, no longer fits a 32-bit int,
  // and the outline lies entirely off the screen, so only fill colour may show.
  FillEllipse(320, 240, 65535, 65535);
  EXPECT_TRUE(ScreenIsBox(0, 0, W - 1, H - 1, Red, 0));
  ClearDevice();
  // The rightmost point is -20000 + 20100 = 100, so on the centre row column 100 is outline, 99 is
  // fill and 101 is empty.
  FillEllipse(-20000, 240, 20100, 20000);  // only its right edge shows
  EXPECT_EQ(Pixel(100, 240), White);
  EXPECT_EQ(Pixel(99, 240), Red);
  EXPECT_EQ(Pixel(101, 240), 0);
}

// ---- Text ---------------------------------------------------------------

TEST_F(GraphTest, TextSetsOnlyGlyphPixelsInEightPixelCells) {
  SetFillStyle(SolidFill, Blue);
  Bar(90, 90, 150, 120);
  SetColor(Yellow);
  // The s suffix keeps the embedded NUL, so the string has 6 characters. They take 48 pixels,
  // columns 100 to 147, which stay within the blue bar.
  const std::string Text = "A\xDB\x81 \0g"s;
  OutTextXY(100, 100, Text);
  for (size_t K = 0; K < Text.size(); ++K)
    for (int Row = 0; Row < 8; ++Row)
      for (int Col = 0; Col < 8; ++Col) {
        const int X = 100 + 8 * static_cast<int>(K) + Col, Y = 100 + Row;
        // The cast to uint8_t matters where char is signed: 0xDB would otherwise become a negative
        // index.
        const bool Ink = Font8x8::Glyphs[static_cast<uint8_t>(Text[K])][Row] & (0x80 >> Col);
        ASSERT_EQ(Pixel(X, Y), Ink ? Yellow : Blue) << "char " << K << " at " << X << "," << Y;
      }
  // Outside the blue area nothing changed.
  SetFillStyle(SolidFill, 0);
  Bar(90, 90, 150, 120);
  EXPECT_TRUE(ScreenIsBlank());
}

TEST_F(GraphTest, TextIsClippedPixelByPixel) {
  // The viewport ends at column 103 and row 200. The first text shows 4 columns of its first
  // letter and nothing of the second, and the lower one shows rows 197 to 200.
  SetViewPort(0, 0, 103, 200, ClipOn);
  OutTextXY(100, 100, "AA");
  OutTextXY(0, 197, "A");
  for (int Row = 0; Row < 8; ++Row)
    for (int Col = 0; Col < 8; ++Col) {
      const bool Ink = Font8x8::Glyphs['A'][Row] & (0x80 >> Col);
      EXPECT_EQ(Pixel(100 + Col, 100 + Row), Ink && Col < 4 ? White : 0) << Col << "," << Row;
      EXPECT_EQ(Pixel(Col, 197 + Row), Ink && Row < 4 ? White : 0) << Col << "," << Row;
    }
  EXPECT_TRUE(NothingOutside(0, 0, 103, 200));
  OutTextXY(-32000, -32000, std::string(255, 'A'));      // far off: nothing, no harm
  // The last of the 255 characters starts at -2036 + 8 * 254 = -4, so its solid block covers
  // columns -4 to 3 and column 4 stays empty.
  OutTextXY(-8 * 255 + 4, 0, std::string(255, '\xDB'));  // the last character's right half
  EXPECT_EQ(Pixel(3, 0), White);
  EXPECT_EQ(Pixel(4, 0), 0);
}

// ---- Images -----------------------------------------------------------------

TEST_F(GraphClosedTest, ImageSizeCountsPlanarRowsAndWorksWithoutGraphics) {
  // The size is 4 header bytes, then 4 planes per row with the width rounded up to whole bytes,
  // then 2 spare bytes. For 81 x 81 pixels that is 4 + 81 * 4 * 11 + 2 = 3570. Going from 8 to 9
  // pixels in width adds a byte to each plane, so 10 becomes 14.
  const struct {
    int16_t X1, Y1, X2, Y2;
    uint16_t Size;
  } Cases[] = {
      {0, 0, 80, 80, 3570}, {80, 80, 0, 0, 3570}, {0, 0, 0, 0, 10},
      {0, 0, 7, 0, 10},     {0, 0, 8, 0, 14},     {5, 5, 20, 6, 22},
  };
  for (const auto& C : Cases) EXPECT_EQ(ImageSize(C.X1, C.Y1, C.X2, C.Y2), C.Size) << C.X1 << "," << C.X2;
  EXPECT_EQ(GraphResult(), grOk);
  // A full screen would need 480 * 4 * 80 + 6 = 153606 bytes, more than the 16-bit result can
  // hold, so the call returns 0xFFFF and sets an error.
  EXPECT_EQ(ImageSize(0, 0, 639, 479), 0xFFFF);  // more than one 64 KB block
  EXPECT_EQ(GraphResult(), grError);
}

TEST_F(GraphTest, GetImageStoresFourBitPlanesPerRow) {
  PutPixel(10, 10, 5);   // planes 0 and 2
  PutPixel(18, 10, 8);   // plane 3, second byte
  PutPixel(13, 11, 15);  // all planes
  // The 0xAA filling exposes writes past the end, and also shows that GetImage itself writes the
  // two spare bytes as 0.
  std::vector<uint8_t> Image(ImageSize(10, 10, 18, 11) + 4, 0xAA);
  ASSERT_EQ(Image.size(), 22u + 4);
  GetImage(10, 10, 18, 11, Image.data());
  // Nine pixels need 2 bytes per plane, with the leftmost pixel in bit 7. X = 18 is column 8, the
  // top bit of the second byte, and X = 13 is column 3, 0x80 >> 3 = 0x10.
  const std::vector<uint8_t> Want = {
      8,    0,    1,    0,                             // width - 1, height - 1
      0x80, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x80,  // row 0, planes 0..3
      0x10, 0x00, 0x10, 0x00, 0x10, 0x00, 0x10, 0x00,  // row 1
      0,    0,                                         // spare
      0xAA, 0xAA, 0xAA, 0xAA,                          // past the block: untouched
  };
  EXPECT_EQ(Image, Want);
}

TEST_F(GraphTest, ImagesRoundTripAnywhere) {
  for (int Y = 0; Y <= 80; ++Y)
    for (int X = 0; X <= 80; ++X) PutPixel(static_cast<int16_t>(X), static_cast<int16_t>(Y), Pattern(X, Y));
  const uint16_t Size = ImageSize(0, 0, 80, 80);
  ASSERT_EQ(Size, 3570);
  std::vector<uint8_t> Image(Size);
  GetImage(0, 0, 80, 80, Image.data());
  ClearDevice();
  PutImage(300, 200, Image.data(), CopyPut);
  for (int Y = 0; Y <= 80; ++Y)
    for (int X = 0; X <= 80; ++X) ASSERT_EQ(Pixel(300 + X, 200 + Y), Pattern(X, Y)) << X << "," << Y;
  EXPECT_TRUE(NothingOutside(300, 200, 380, 280));

  // Relative to the viewport and clipped to it.
  ClearDevice();
  SetViewPort(100, 100, 149, 149, ClipOn);
  // Lands on (130, 130), so 20 columns and 20 rows of the image fit before the viewport ends at
  // 149.
  PutImage(30, 30, Image.data(), CopyPut);
  for (int Y = 130; Y <= 149; ++Y)
    for (int X = 130; X <= 149; ++X) ASSERT_EQ(Pixel(X, Y), Pattern(X - 130, Y - 130)) << X << "," << Y;
  EXPECT_TRUE(NothingOutside(130, 130, 149, 149));

  // Half off the screen.
  ClearDevice();
  // ClearDevice has reset the viewport, so these positions are absolute. Image pixel (39, 29)
  // falls on the last screen pixel, and (40, 40) of the second copy on the first.
  PutImage(600, 450, Image.data(), CopyPut);
  PutImage(-40, -40, Image.data(), CopyPut);
  EXPECT_EQ(Pixel(639, 479), Pattern(39, 29));
  EXPECT_EQ(Pixel(0, 0), Pattern(40, 40));
}

TEST_F(GraphTest, PutImageOperators) {
  // The image pixel is 0110 and the screen pixel 1010. XOR gives 1100, OR 1110 and AND 0010, while
  // NotPut stores the inverted image pixel, 1001, whatever was on the screen.
  const struct {
    uint16_t Op;
    uint8_t Result;
  } Cases[] = {{CopyPut, 0b0110}, {XorPut, 0b1100}, {OrPut, 0b1110}, {AndPut, 0b0010}, {NotPut, 0b1001}};
  PutPixel(0, 0, 0b0110);
  uint8_t Image[10];
  GetImage(0, 0, 0, 0, Image);
  for (const auto& C : Cases) {
    // Restored for each operator, because PutImage has overwritten the pixel with the previous
    // result.
    PutPixel(5, 5, 0b1010);
    PutImage(5, 5, Image, C.Op);
    EXPECT_EQ(Pixel(5, 5), C.Result) << "operator " << C.Op;
  }
}

// ---- Drawing without graphics ---------------------------------------------

// Death tests see the child's standard error; the message goes to standard
// output, so the child sends that there too.
void StdoutToStderr() {
  // Flushes first, so that text already buffered goes to the old standard output and does not end
  // up in the matched message.
  std::fflush(stdout);
  dup2(STDERR_FILENO, STDOUT_FILENO);
}

// Used as a regular expression, hence the escaped parentheses. The tests add ^ and $ so that no
// further output is accepted.
constexpr const char* BgiMessage = "BGI Error: Graphics not initialized \\(use InitGraph\\)\n";

using GraphDeathTest = GraphClosedTest;

// GoogleTest runs suites whose names end in DeathTest before the others.
TEST_F(GraphDeathTest, EveryDrawingCallEndsTheProgramBeforeInitGraph) {
  uint8_t Image[16] = {};
  const std::pair<const char*, std::function<void()>> Calls[] = {
      {"GetMaxX", [] { GetMaxX(); }},
      {"GetMaxY", [] { GetMaxY(); }},
      {"ClearDevice", [] { ClearDevice(); }},
      {"SetBkColor", [] { SetBkColor(Blue); }},
      {"GetBkColor", [] { GetBkColor(); }},
      {"SetColor", [] { SetColor(Blue); }},
      {"GetColor", [] { GetColor(); }},
      {"SetFillStyle", [] { SetFillStyle(SolidFill, Red); }},
      {"Bar", [] { Bar(0, 0, 1, 1); }},
      {"Rectangle", [] { Rectangle(0, 0, 1, 1); }},
      {"Line", [] { Line(0, 0, 1, 1); }},
      {"PutPixel", [] { PutPixel(0, 0, 1); }},
      {"GetPixel", [] { GetPixel(0, 0); }},
      {"FillEllipse", [] { FillEllipse(9, 9, 3, 3); }},
      {"OutTextXY", [] { OutTextXY(0, 0, "x"); }},
      {"SetViewPort", [] { SetViewPort(0, 0, 9, 9, ClipOn); }},
      {"ClearViewPort", [] { ClearViewPort(); }},
      {"GetImage", [&Image] { GetImage(0, 0, 1, 1, Image); }},
      {"PutImage", [&Image] { PutImage(0, 0, Image, CopyPut); }},
  };
  for (const auto& [Name, Run] : Calls) {
    SCOPED_TRACE(Name);
    // The comma expression runs in a child process, so neither the redirection nor the exit
    // affects this one, and the loop can go on to the next call.
    EXPECT_EXIT((StdoutToStderr(), Run()), ::testing::ExitedWithCode(1), std::string("^") + BgiMessage + "$");
  }
}

TEST_F(GraphDeathTest, DrawingAfterAFailedInitGraphEndsTheProgram) {
  int16_t Driver = VGA, Mode = VGAHi;
  // Runs in the test itself and not in the EXPECT_EXIT statement: a failed InitGraph returns
  // normally, and the program ends only at the drawing call that follows.
  InitGraph(Driver, Mode, "");  // no driver registered
  EXPECT_EXIT((StdoutToStderr(), SetColor(White)), ::testing::ExitedWithCode(1), std::string("^") + BgiMessage + "$");
}

TEST_F(GraphDeathTest, TheReasonTheDisplayFailedComesFirst) {
  RegisterBGIdriver(&EGAVGADriver);
  Backend.FailDisplay("Cannot open a window: no video device");
  int16_t Driver = VGA, Mode = VGAHi;
  InitGraph(Driver, Mode, "");
  // The backend's message is printed by the drawing call, on a line of its own before the BGI
  // error. InitGraph itself only records the failure.
  EXPECT_EXIT((StdoutToStderr(), ClearDevice()), ::testing::ExitedWithCode(1),
              std::string("^Cannot open a window: no video device\n") + BgiMessage + "$");
}

TEST_F(GraphDeathTest, DrawingAfterCloseGraphEndsTheProgram) {
  // Opens and closes first, so this covers a screen that did exist, unlike the cases where
  // InitGraph was never called or failed.
  Open();
  CloseGraph();
  EXPECT_EXIT((StdoutToStderr(), Bar(0, 0, 5, 5)), ::testing::ExitedWithCode(1), std::string("^") + BgiMessage + "$");
}

}  // namespace
