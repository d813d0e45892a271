// A fresh program in one process for each test: a scripted backend, every
// unit back at its start values, and a temporary current folder holding a
// valid "Toplist.tpl".
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "FreshProgram.h"
#include "Records.h"
#include "ScriptedTest.h"
#include "TestFiles.h"
#include "engine/Engine.h"
#include "f_mouse/F_Mouse.h"
#include "platform/Files.h"
#include "platform/Font8x8.h"
#include "platform/Graph.h"
#include "platform/Heap.h"
#include "platform/Platform.h"
#include "platform/backends/scripted/ScriptedBackend.h"

namespace Harness {

class GameTest : public ScriptedTest {
 protected:
  std::filesystem::path Dir;

  void SetUp() override {
    Folder = std::make_unique<TestSupport::TempFolder>();
    Dir = Folder->Path();
    TestSupport::WriteFile(Dir / "Toplist.tpl", TestSupport::ToplistBytes(TestSupport::DefaultRecords()));
    ScriptedTest::SetUp();
    TestSupport::ResetProgram();
    Heap::Mark(HeapAtStart);
  }

  void TearDown() override {
    if (Engine::State().TopFile >= 0) {
      Platform::FileError Ignored;
      Platform::Files().Close(Engine::State().TopFile, Ignored);
      Engine::State().TopFile = -1;
    }
    Heap::Release(HeapAtStart);
    Folder.reset();
    ScriptedTest::TearDown();
  }

  static uint8_t Pixel(int X, int Y) { return Platform::Framebuffer()[Y * Platform::ScreenWidth + X]; }

  // The colour a pixel shows: colour number 0 shows the background colour.
  static uint8_t Shown(int X, int Y) {
    const uint8_t P = Pixel(X, Y);
    return P == 0 ? Platform::BackgroundColour() : P;
  }

  // The text's glyph pixels at (X, Y) all hold Colour, and every other pixel
  // of its cells holds something else.
  static ::testing::AssertionResult TextAt(int X, int Y, const std::string& Text, uint8_t Colour) {
    for (size_t K = 0; K < Text.size(); ++K) {
      const uint8_t Code = static_cast<uint8_t>(Text[K]);
      for (int Row = 0; Row < Font8x8::Height; ++Row) {
        for (int Col = 0; Col < Font8x8::Width; ++Col) {
          const int Px = X + 8 * static_cast<int>(K) + Col, Py = Y + Row;
          const bool Ink = (Font8x8::Glyphs[Code][Row] >> (7 - Col)) & 1;
          if (Ink != (Pixel(Px, Py) == Colour))
            return ::testing::AssertionFailure()
                   << "\"" << Text << "\" at (" << X << ", " << Y << "): pixel (" << Px << ", " << Py << ") holds "
                   << int(Pixel(Px, Py)) << (Ink ? ", glyph wants " : ", off-glyph, not ") << int(Colour);
        }
      }
    }
    return ::testing::AssertionSuccess();
  }

  // After CleanUp: graphics closed, pointer hidden with the text mode's
  // limits, the list closed, the heap back at its start-up mark.
  static void ExpectCleanedUp() {
    EXPECT_FALSE(Platform::GraphicsOpen());
    EXPECT_FALSE(Platform::PointerShown());
    int MinX = -1, MinY = -1, MaxX = -1, MaxY = -1;
    Platform::PointerLimits(MinX, MinY, MaxX, MaxY);
    EXPECT_EQ(MinX, 0);
    EXPECT_EQ(MinY, 0);
    EXPECT_EQ(MaxX, 639);
    EXPECT_EQ(MaxY, 199);
    EXPECT_EQ(Engine::State().TopFile, -1);
    EXPECT_EQ(Heap::InUse(), Engine::State().FirstState);
  }

  // Every pixel of the inclusive rectangle holds Colour.
  static ::testing::AssertionResult AreaIs(int X1, int Y1, int X2, int Y2, uint8_t Colour) {
    for (int Y = Y1; Y <= Y2; ++Y)
      for (int X = X1; X <= X2; ++X)
        if (Pixel(X, Y) != Colour)
          return ::testing::AssertionFailure()
                 << "pixel (" << X << ", " << Y << ") holds " << int(Pixel(X, Y)) << ", not " << int(Colour);
    return ::testing::AssertionSuccess();
  }

 private:
  std::unique_ptr<TestSupport::TempFolder> Folder;
  Heap::TMark HeapAtStart = 0;
};

}  // namespace Harness
