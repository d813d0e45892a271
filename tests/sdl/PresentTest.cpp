// Presenting on the desktop: where a damaged rectangle lands in the window,
// and the window's pixels after presents of damage only, on each way to the
// screen, at several window sizes (SDL's dummy driver keeps the window
// surface readable).
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "FreshProgram.h"
#include "PrintRect.h"
#include "ScopedEnv.h"
#include "platform/Dos.h"
#include "platform/Graph.h"
#include "platform/Platform.h"
#include "platform/backends/sdl/RendererChoice.h"
#include "platform/backends/sdl/Scaling.h"
#include "platform/backends/sdl/SdlBackend.h"

namespace {

using Platform::Rect;

// Screen is in the picture's 640 x 480 pixels. In the 620 x 470 drawable the picture starts at
// (-10, -5), so columns 10 to 629 and rows 5 to 474 show: the 20 x 20 square at the origin loses
// 10 columns and 5 rows and lands at (0, 0), while a rectangle starting at column 630 is wholly
// outside.
TEST(ShowRect, ScalesAndPlacesARectangleInTheDrawable) {
  struct Case {
    int DrawableW, DrawableH;
    Rect Screen;
    bool Shows;
    Rect Visible, InDrawable;
  } Cases[] = {
      {640, 480, {10, 20, 30, 40}, true, {10, 20, 30, 40}, {10, 20, 30, 40}},
      {1280, 960, {10, 20, 30, 40}, true, {10, 20, 30, 40}, {20, 40, 60, 80}},
      // Scale 2 with bars: the picture at (110, 20).
      {1500, 1000, {0, 0, 640, 480}, true, {0, 0, 640, 480}, {110, 20, 1280, 960}},
      {1500, 1000, {639, 479, 1, 1}, true, {639, 479, 1, 1}, {110 + 1278, 20 + 958, 2, 2}},
      {1920, 1440, {403, 2, 41, 8}, true, {403, 2, 41, 8}, {1209, 6, 123, 24}},
      // A drawable smaller than the picture crops it, centred: (-10, -5).
      {620, 470, {0, 0, 20, 20}, true, {10, 5, 10, 15}, {0, 0, 10, 15}},
      {620, 470, {630, 470, 10, 10}, false, {}, {}},
      {620, 470, {620, 460, 20, 20}, true, {620, 460, 10, 15}, {610, 455, 10, 15}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.DrawableW << "x" << C.DrawableH << " " << C.Screen);
    Rect R = C.Screen, To;
    const SdlView::Placement P = SdlView::PlacePicture(C.DrawableW, C.DrawableH);
    // R goes in as the damaged rectangle and comes back cut to its visible part; To receives that
    // part's place in the drawable.
    ASSERT_EQ(SdlView::ShowRect(P, C.DrawableW, C.DrawableH, R, To), C.Shows);
    // When nothing shows, the two rectangles are left unchecked, so callers should go by the
    // result alone.
    if (!C.Shows) continue;
    EXPECT_EQ(R, C.Visible);
    EXPECT_EQ(To, C.InDrawable);
  }
}

// Words shared by both kinds decide nothing: LLVM stands in the names of llvmpipe and of a Radeon,
// Mesa in those of swrast and an Intel GPU. An empty or null name counts as hardware.
TEST(IsSoftwareRasterizer, KnowsTheCpuRasterizersFromTheirNames) {
  struct Case {
    const char* Name;
    bool Software;
  } Cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"Software Rasterizer", true},
      {"Mesa X11 swrast", true},
      {"Apple Software Renderer", true},
      {"GDI Generic", true},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"AMD Radeon RX 580 Series (polaris10, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
      {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
      {"", false},
      {nullptr, false},
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(SdlView::IsSoftwareRasterizer(C.Name), C.Software) << (C.Name ? C.Name : "(none)");
  }
}

using TestSupport::ScopedEnv;

// One way to the screen at one window size. Whole asks for whole-window presents, and Expected is
// the way the backend must then report, so a silent fallback to another way fails the test.
struct Setting {
  const char* Name;
  const char* RenderDriver;  // SDL_RENDER_DRIVER
  bool Whole;
  SdlBackend::Way Expected;
  int W, H;
};

std::ostream& operator<<(std::ostream& Out, const Setting& S) { return Out << S.Name << " " << S.W << "x" << S.H; }

// Runs the backend on a real SDL window and compares that window with a frame composed afresh, so
// a present of partial damage must leave the same pixels as a full redraw.
class WindowPixels : public testing::TestWithParam<Setting> {
 protected:
  void SetUp() override { TestSupport::BindOwnCore(); }
  // This runs before the fixture's members are destroyed: graphics close while the backend is
  // still set, and the platform lets go of it before it is gone.
  void TearDown() override {
    if (Platform::GraphicsOpen()) Graph::CloseGraph();
    Platform::SetBackend(nullptr);
  }

  // Every window pixel: black bars, and the full redraw scaled by whole factors.
  testing::AssertionResult WindowShowsThePicture() {
    // Fetched anew at each check, because SDL invalidates a window's surface when the window is
    // resized. SDL's software renderer draws into this surface too, so the check serves that way
    // as well.
    SDL_Surface* S = SDL_GetWindowSurface(Backend.GetWindow());
    if (S == nullptr) return testing::AssertionFailure() << SDL_GetError();
    std::vector<uint32_t> Frame(640 * 480);
    Platform::ComposeFrame(Frame.data(), true);
    const SdlView::Placement P = SdlView::PlacePicture(S->w, S->h);
    if (SDL_MUSTLOCK(S)) SDL_LockSurface(S);
    testing::AssertionResult Result = testing::AssertionSuccess();
    // A mismatch ends both loops without returning, so that the surface is still unlocked below.
    for (int Y = 0; Y < S->h && Result; ++Y) {
      // The pitch is in bytes and may exceed the visible width, so rows are stepped in bytes; the
      // cast takes pixels to be 32 bits wide.
      const auto* Row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(S->pixels) + Y * S->pitch);
      for (int X = 0; X < S->w; ++X) {
        const int Sx = (X - P.X) / P.Scale, Sy = (Y - P.Y) / P.Scale;
        // Division rounds toward zero, so Sx and Sy alone cannot reject the left and top bars:
        // with the picture at 110 and scale 2, column 109 also gives Sx 0.
        const bool Inside = X >= P.X && Y >= P.Y && Sx < 640 && Sy < 480;
        const uint32_t Want = Inside ? Frame[Sy * 640 + Sx] : 0;
        uint8_t R = 0, G = 0, B = 0;
        // Decoding through the surface's format makes the comparison independent of its channel
        // order; the frame's pixels are 0xRRGGBB.
        SDL_GetRGB(Row[X], S->format, &R, &G, &B);
        const uint32_t Got = uint32_t{R} << 16 | uint32_t{G} << 8 | B;
        if (Got != Want) {
          Result = testing::AssertionFailure()
                   << "window pixel (" << X << ", " << Y << ") is " << std::hex << Got << ", not " << Want;
          break;
        }
      }
    }
    if (SDL_MUSTLOCK(S)) SDL_UnlockSurface(S);
    return Result;
  }

  // The environment comes before Backend because members are built in order and destroyed in
  // reverse: the settings hold for the backend's whole life.
  ScopedEnv Driver{"SDL_VIDEODRIVER", "dummy"};
  ScopedEnv Renderer{"SDL_RENDER_DRIVER", GetParam().RenderDriver};
  ScopedEnv Acceleration{"SDL_FRAMEBUFFER_ACCELERATION", nullptr};
  SdlBackend Backend;
};

// Opens graphics, resizes the window, presents a first picture, then makes small changes one at a
// time, checking the whole window after each.
TEST_P(WindowPixels, DamagedPresentsLeaveTheWholePictureRight) {
  const Setting& S = GetParam();
  Backend.SetWholeWindowPresents(S.Whole);
  Platform::SetBackend(&Backend);
  Platform::Reset();
  Graph::RegisterBGIdriver(&Graph::EGAVGADriver);
  int16_t GraphDriver = Graph::VGA, Mode = Graph::VGAHi;
  Graph::InitGraph(GraphDriver, Mode, "");
  ASSERT_TRUE(Platform::GraphicsOpen());
  // Checked before any drawing, so that the pixel checks below are known to exercise the way the
  // setting names.
  EXPECT_EQ(Backend.PresentWay(), S.Expected);
  SDL_SetWindowSize(Backend.GetWindow(), S.W, S.H);
  Backend.WaitEvents(0);

  Dos::Registers R{};
  R.AX = 1;
  Dos::Intr(0x33, R);  // the pointer shown
  Graph::SetBkColor(Graph::DarkGray);
  Graph::SetFillStyle(Graph::SolidFill, Graph::Blue);
  Graph::Bar(6, 12, 624, 467);
  // Whatever the window surface held before, bars included, is drawn over.
  if (S.Expected == SdlBackend::Way::Surface) {
    SDL_Surface* Old = SDL_GetWindowSurface(Backend.GetWindow());
    ASSERT_NE(Old, nullptr) << SDL_GetError();
    // Magenta differs from the black wanted in the bars, so a bar left undrawn fails at 1500 x
    // 1000, the surface size that has bars.
    SDL_FillRect(Old, nullptr, SDL_MapRGB(Old->format, 0xFF, 0x00, 0xFF));
  }
  Backend.Present(Platform::TakeDamage());
  ASSERT_TRUE(WindowShowsThePicture()) << "after the first present";

  // The steps build on one another, so their order matters: the pointer goes to (100, 50) first,
  // and the red bar is then drawn across that spot, where the pointer must stay on top. At (635,
  // 475) its image can run past the picture's edge, where damage has to be cut.
  struct Step {
    const char* What;
    void (*Do)();
  } Steps[] = {
      {"a pixel at the corner", [] { Graph::PutPixel(639, 479, Graph::White); }},
      {"text",
       [] {
         Graph::SetColor(Graph::LightGreen);
         Graph::OutTextXY(403, 2, "01:59");
       }},
      {"the pointer moved", [] { Platform::Post(Platform::Event::MakeMove(100, 50)); }},
      {"the pointer under a bar",
       [] {
         Graph::SetFillStyle(Graph::SolidFill, Graph::Red);
         Graph::Bar(90, 40, 200, 60);
       }},
      {"the pointer off the corner", [] { Platform::Post(Platform::Event::MakeMove(635, 475)); }},
      {"the background colour", [] { Graph::SetBkColor(Graph::Black); }},
  };
  for (const Step& Each : Steps) {
    Each.Do();
    const Platform::Damage D = Platform::TakeDamage();
    // Each change must be reported as damage by now, including a posted pointer move.
    ASSERT_FALSE(D.Empty()) << Each.What;
    Backend.Present(D);
    // Only the step's damage was presented but every pixel is compared, so damage reported too
    // small shows up as stale pixels.
    ASSERT_TRUE(WindowShowsThePicture()) << "after " << Each.What;
  }
}

INSTANTIATE_TEST_SUITE_P(
    EveryWayAndSize, WindowPixels,
    testing::Values(Setting{"surface", nullptr, false, SdlBackend::Way::Surface, 640, 480},
                    Setting{"surface", nullptr, false, SdlBackend::Way::Surface, 1280, 960},
                    Setting{"surface", nullptr, false, SdlBackend::Way::Surface, 1500, 1000},
                    Setting{"surface", nullptr, false, SdlBackend::Way::Surface, 1920, 1440},
                    Setting{"software_renderer", "software", false, SdlBackend::Way::Renderer, 640, 480},
                    Setting{"software_renderer", "software", false, SdlBackend::Way::Renderer, 1500, 1000},
                    Setting{"whole_window", "software", true, SdlBackend::Way::Whole, 1280, 960}),
    [](const testing::TestParamInfo<Setting>& I) {
      // Setting names repeat across sizes, so the size is added to keep the test names unique, as
      // in surface_1500x1000.
      return std::string(I.param.Name) + "_" + std::to_string(I.param.W) + "x" + std::to_string(I.param.H);
    });

}  // namespace
