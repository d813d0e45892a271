// The drawing's fast paths (clears that rewrite only what was drawn since,
// an image put again from its colours kept, text and image taking eight
// pixels at once) leave every pixel as the general paths do: two cores take
// the same long random run of drawing calls, one with the fast paths and one
// without, and their screens and images are compared after every call.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/Core.h"
#include "platform/Graph.h"
#include "platform/Platform.h"
#include "platform/PlatformInternal.h"
#include "platform/backends/scripted/ScriptedBackend.h"

namespace {

using namespace Graph;

constexpr int W = Platform::ScreenWidth;
constexpr int H = Platform::ScreenHeight;

// A core of its own with its graphics open.
struct Side {
  Scripted::ScriptedBackend Backend;
  std::unique_ptr<Platform::TCore> Core = std::make_unique<Platform::TCore>();
  // The image blocks taken, each as this side's GetImage wrote it.
  std::vector<std::vector<uint8_t>> Images;

  explicit Side(bool Shortcuts) {
    Platform::BindCore(Core.get());
    Platform::SetBackend(&Backend);
    RegisterBGIdriver(&EGAVGADriver);
    int16_t Driver = VGA, Mode = VGAHi;
    InitGraph(Driver, Mode, "");
    if (!Shortcuts) Platform::Internal::SetDrawingShortcuts(false);
  }
};

class ShortcutsTest : public ::testing::TestWithParam<uint32_t> {
 protected:
  Platform::TCore* Before = Platform::BindCore(nullptr);
  Side Fast{true};
  Side Plain{false};

  ~ShortcutsTest() override { Platform::BindCore(Before); }

  // Call on each side in turn; then both screens, and what the call
  // reported, must agree.
  ::testing::AssertionResult Both(const std::function<void(Side&)>& Call) {
    int16_t Result[2];
    for (Side* S : {&Fast, &Plain}) {
      Platform::BindCore(S->Core.get());
      Call(*S);
      Result[S == &Plain] = GraphResult();
    }
    Platform::BindCore(nullptr);
    if (Result[0] != Result[1]) return ::testing::AssertionFailure() << "results " << Result[0] << ", " << Result[1];
    const uint8_t* A = Fast.Core->Graph.Pixels;
    const uint8_t* B = Plain.Core->Graph.Pixels;
    if (std::memcmp(A, B, W * H) != 0)
      for (int I = 0; I < W * H; ++I)
        if (A[I] != B[I])
          return ::testing::AssertionFailure() << "pixel (" << I % W << ", " << I / W << "): " << int(A[I])
                                               << " with the fast paths, " << int(B[I]) << " without";
    if (Fast.Images != Plain.Images) return ::testing::AssertionFailure() << "the images taken differ";
    return ::testing::AssertionSuccess();
  }
};

TEST_P(ShortcutsTest, RandomDrawingLeavesTheSamePixels) {
  std::mt19937 Rng(GetParam());
  auto Int = [&Rng](int Lo, int Hi) { return std::uniform_int_distribution<int>(Lo, Hi)(Rng); };
  auto I16 = [&Int](int Lo, int Hi) { return static_cast<int16_t>(Int(Lo, Hi)); };
  auto U16 = [&Int](int Lo, int Hi) { return static_cast<uint16_t>(Int(Lo, Hi)); };
  // Colour 0 half the time: its fills are the ones the clears spare.
  auto Colour = [&] { return U16(0, 1) == 0 ? uint16_t{0} : U16(0, 15); };
  // Mostly on the screen, sometimes beyond any edge.
  auto X = [&] { return I16(-60, W + 60); };
  auto Y = [&] { return I16(-60, H + 60); };

  for (int Step = 0; Step < 2500; ++Step) {
    std::string What;
    std::function<void(Side&)> Call;
    switch (Int(0, 14)) {
      case 0: {
        // The field as the game sets it, the whole screen, or any box.
        const int Kind = Int(0, 2);
        int16_t X1 = 7, Y1 = 13, X2 = 623, Y2 = 467;
        if (Kind == 1) X1 = 0, Y1 = 0, X2 = W - 1, Y2 = H - 1;
        if (Kind == 2) X1 = I16(-5, W), Y1 = I16(-5, H), X2 = I16(-5, W), Y2 = I16(-5, H);
        const bool Clip = Int(0, 3) != 0;
        What = "SetViewPort";
        Call = [=](Side&) { SetViewPort(X1, Y1, X2, Y2, Clip); };
        break;
      }
      case 1: {
        const uint16_t Pattern = Int(0, 4) == 0 ? EmptyFill : U16(SolidFill, UserFill);
        const uint16_t C = Colour();
        What = "SetFillStyle";
        Call = [=](Side&) { SetFillStyle(Pattern, C); };
        break;
      }
      case 2:
      case 3: {
        const int16_t X1 = X(), Y1 = Y(), X2 = X(), Y2 = Y();
        What = "Bar";
        Call = [=](Side&) { Bar(X1, Y1, X2, Y2); };
        break;
      }
      case 4:
        What = "ClearViewPort";
        Call = [](Side&) { ClearViewPort(); };
        break;
      case 5:
        if (Int(0, 9) != 0) continue;
        What = "ClearDevice";
        Call = [](Side&) { ClearDevice(); };
        break;
      case 6: {
        // A run of pixels, as a line of them is drawn.
        const int16_t X0 = X(), Y0 = Y();
        const int N = Int(1, 40);
        const uint16_t C = Colour();
        What = "PutPixel";
        Call = [=](Side&) {
          for (int K = 0; K < N; ++K) PutPixel(static_cast<int16_t>(X0 + K), Y0, static_cast<uint16_t>(C + K));
        };
        break;
      }
      case 7: {
        const int16_t X1 = X(), Y1 = Y(), X2 = X(), Y2 = Y();
        const uint16_t C = Colour();
        What = Int(0, 1) == 0 ? "Line" : "Rectangle";
        const bool IsLine = What == "Line";
        Call = [=](Side&) {
          SetColor(C);
          IsLine ? Line(X1, Y1, X2, Y2) : Rectangle(X1, Y1, X2, Y2);
        };
        break;
      }
      case 8: {
        const int16_t CX = X(), CY = Y();
        const uint16_t RX = U16(0, 60), RY = U16(0, 60), C = Colour();
        What = "FillEllipse";
        Call = [=](Side&) {
          SetColor(C);
          FillEllipse(CX, CY, RX, RY);
        };
        break;
      }
      case 9: {
        std::string Text(static_cast<size_t>(Int(0, 12)), ' ');
        for (char& Ch : Text) Ch = static_cast<char>(Int(0, 255));
        const int16_t TX = X(), TY = Y();
        const uint16_t C = Colour();
        What = "OutTextXY";
        Call = [=](Side&) {
          SetColor(C);
          OutTextXY(TX, TY, Text);
        };
        break;
      }
      case 10: {
        const int16_t X1 = X(), Y1 = Y();
        const int16_t X2 = static_cast<int16_t>(X1 + Int(-90, 90)), Y2 = static_cast<int16_t>(Y1 + Int(-90, 90));
        What = "GetImage";
        Call = [=](Side& S) {
          std::vector<uint8_t> Image(ImageSize(X1, Y1, X2, Y2));
          GetImage(X1, Y1, X2, Y2, Image.data());
          if (S.Images.size() == 3) S.Images.erase(S.Images.begin());
          S.Images.push_back(std::move(Image));
        };
        break;
      }
      case 11:
      case 12:
      case 13: {
        if (Fast.Images.empty()) continue;
        const size_t Which = static_cast<size_t>(Int(0, static_cast<int>(Fast.Images.size()) - 1));
        const int16_t PX = X(), PY = Y();
        const uint16_t Op = Int(0, 2) == 0 ? U16(CopyPut, NotPut) : CopyPut;
        // Now and then a byte of the block changes between two puts.
        const bool Change = Int(0, 4) == 0;
        const size_t Byte = static_cast<size_t>(Int(4, static_cast<int>(Fast.Images[Which].size()) - 3));
        const auto Bits = static_cast<uint8_t>(Int(1, 255));
        What = "PutImage";
        Call = [=](Side& S) {
          std::vector<uint8_t>& Image = S.Images[Which];
          PutImage(PX, PY, Image.data(), Op);
          if (Change) Image[Byte] ^= Bits;
          PutImage(static_cast<int16_t>(PX + 3), static_cast<int16_t>(PY + 1), Image.data(), Op);
        };
        break;
      }
      case 14: {
        // A target's replacement: the field cleared, an image put inside it.
        if (Fast.Images.empty()) continue;
        const int16_t PX = I16(7, 560), PY = I16(13, 400);
        What = "a target's replacement";
        Call = [=](Side& S) {
          SetViewPort(7, 13, 623, 467, ClipOn);
          ClearViewPort();
          SetViewPort(0, 0, W - 1, H - 1, ClipOn);
          PutImage(PX, PY, S.Images.back().data(), CopyPut);
        };
        break;
      }
    }
    ASSERT_TRUE(Both(Call)) << "after step " << Step << ", " << What;
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, ShortcutsTest, ::testing::Values(1u, 2u, 3u));

}  // namespace
