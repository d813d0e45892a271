#include "platform/Graph.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "platform/Core.h"
#include "platform/CoreStateCodec.h"
#include "platform/Font8x8.h"
#include "platform/PlatformInternal.h"

namespace {

constexpr int W = Platform::ScreenWidth;
constexpr int H = Platform::ScreenHeight;

using Platform::FullScreen;
using Platform::TBox;
using Platform::TGraphState;

TGraphState& Gr() { return Platform::BoundCore().Graph; }

void SetDefaults(TGraphState& G) {
  G.DrawColour = Graph::White;
  G.BkColour = Graph::Black;
  G.FillColour = Graph::White;
  G.FillPattern = Graph::SolidFill;
  G.View = FullScreen;
  G.ViewClip = true;
}

// Drawing before InitGraph succeeded: the report goes to the screen's text
// output and the program ends.
[[noreturn]] void NotInitialized(const TGraphState& G) {
  if (!G.DisplayFailure.empty()) std::printf("%s\n", G.DisplayFailure.c_str());
  std::printf("BGI Error: Graphics not initialized (use InitGraph)\n");
  std::fflush(stdout);
  std::exit(1);
}

// The calling thread's graphics, which must be open.
TGraphState& NeedGraphics() {
  TGraphState& G = Gr();
  if (!G.Open) NotInitialized(G);
  return G;
}

uint8_t Colour(uint16_t C) { return static_cast<uint8_t>(C & 0x0F); }

// Where drawing may land: the viewport when it clips, else the whole screen.
TBox Clip(const TGraphState& G) { return G.ViewClip ? G.View : FullScreen; }

bool Inside(const TBox& B, int X, int Y) { return X >= B.X1 && X <= B.X2 && Y >= B.Y1 && Y <= B.Y2; }

// Screen coordinates from here on.
void Plot(uint8_t* Pixels, const TBox& B, int X, int Y, uint8_t C) {
  if (Inside(B, X, Y)) Pixels[Y * W + X] = C;
}

void Span(uint8_t* Pixels, const TBox& B, int Y, int X1, int X2, uint8_t C) {
  if (Y < B.Y1 || Y > B.Y2) return;
  X1 = std::max(X1, B.X1);
  X2 = std::min(X2, B.X2);
  if (X1 <= X2) std::memset(&Pixels[Y * W + X1], C, static_cast<size_t>(X2 - X1 + 1));
}

void FillBox(uint8_t* Pixels, const TBox& B, int X1, int Y1, int X2, int Y2, uint8_t C) {
  if (X1 > X2) std::swap(X1, X2);
  if (Y1 > Y2) std::swap(Y1, Y2);
  for (int Y = std::max(Y1, B.Y1); Y <= std::min(Y2, B.Y2); ++Y) Span(Pixels, B, Y, X1, X2, C);
}

// Bresenham, always run from the same end so that a line and its reverse
// cover the same pixels.
void DrawLine(uint8_t* Pixels, const TBox& B, int X1, int Y1, int X2, int Y2, uint8_t C) {
  const int DX = std::abs(X2 - X1);
  const int DY = std::abs(Y2 - Y1);
  if (DX >= DY) {
    if (X1 > X2) {
      std::swap(X1, X2);
      std::swap(Y1, Y2);
    }
    if (DY == 0) return Span(Pixels, B, Y1, X1, X2, C);
    const int SY = Y2 > Y1 ? 1 : -1;
    int E = 2 * DY - DX;
    for (int X = X1, Y = Y1; X <= X2; ++X) {
      Plot(Pixels, B, X, Y, C);
      if (E > 0) {
        Y += SY;
        E -= 2 * DX;
      }
      E += 2 * DY;
    }
  } else {
    if (Y1 > Y2) {
      std::swap(X1, X2);
      std::swap(Y1, Y2);
    }
    const int SX = X2 > X1 ? 1 : (X2 < X1 ? -1 : 0);
    int E = 2 * DX - DY;
    for (int Y = Y1, X = X1; Y <= Y2; ++Y) {
      Plot(Pixels, B, X, Y, C);
      if (E > 0) {
        X += SX;
        E -= 2 * DY;
      }
      E += 2 * DX;
    }
  }
}

__extension__ typedef unsigned __int128 TWide;

// The ellipse covers the pixels (DX, DY) off its centre with
// (DX / (A + 1/2))^2 + (DY / (B + 1/2))^2 <= 1; for a circle of radius R that
// is every pixel nearer than R + 1/2. Returns the largest DX >= 0 on row DY,
// or -1 when the row is outside.
int HalfWidth(uint32_t A, uint32_t B, uint32_t DY) {
  if (DY > B) return -1;
  const uint64_t A2 = (2ull * A + 1) * (2ull * A + 1);
  const uint64_t B2 = (2ull * B + 1) * (2ull * B + 1);
  // 4 DX^2 B2 <= A2 (B2 - 4 DY^2)
  const TWide Limit = static_cast<TWide>(A2) * (B2 - 4ull * DY * DY);
  auto Fits = [&](uint64_t DX) { return static_cast<TWide>(4ull * DX * DX) * B2 <= Limit; };
  auto DX = static_cast<uint64_t>(std::sqrt(static_cast<long double>(Limit) / (4.0L * B2)));
  DX = std::min<uint64_t>(DX, A);
  while (DX > 0 && !Fits(DX)) --DX;
  while (DX < A && Fits(DX + 1)) ++DX;
  return static_cast<int>(DX);
}

// Planar image block: width-1 and height-1 (16-bit little-endian), then per
// row bit planes 0..3 of (width + 7) / 8 bytes each, leftmost pixel in bit 7,
// then two spare bytes.
constexpr uint32_t ImageHeader = 4;
constexpr uint32_t ImageTrailer = 2;

uint32_t ImageBytes(int Width, int Height) {
  const auto Stride = static_cast<uint32_t>((Width + 7) / 8);
  return ImageHeader + static_cast<uint32_t>(Height) * 4u * Stride + ImageTrailer;
}

}  // namespace

namespace Graph {

const TBGIDriver EGAVGADriver = {"EGAVGA"};

int16_t RegisterBGIdriver(const TBGIDriver* Driver) {
  TGraphState& G = Gr();
  if (Driver != &EGAVGADriver) {
    G.Result = grInvalidDriver;
    return grInvalidDriver;
  }
  G.Registered = true;
  return VGA;
}

void InitGraph(int16_t& GraphDriver, int16_t& GraphMode, const std::string& /*PathToDriver*/) {
  TGraphState& G = Gr();
  auto Fail = [&](int16_t Code) {
    G.Result = Code;
    GraphDriver = Code;
  };
  if (GraphDriver == Detect) {
    GraphDriver = VGA;
    GraphMode = VGAHi;
  }
  if (GraphDriver != VGA) return Fail(grInvalidDriver);
  // The driver lives only in the program; there is no file to fall back on.
  if (!G.Registered) return Fail(grFileNotFound);
  if (GraphMode != VGAHi) return Fail(grInvalidMode);
  if (!G.Open) {
    std::string Why;
    if (!Platform::Internal::OpenDisplay(Why)) {
      G.DisplayFailure = Why;
      return Fail(grNotDetected);
    }
  }
  G.Open = true;
  G.DisplayFailure.clear();
  G.Result = grOk;
  SetDefaults(G);
  std::memset(G.Pixels, 0, sizeof G.Pixels);
  Platform::Internal::Touch();
}

int16_t GraphResult() { return std::exchange(Gr().Result, grOk); }

void CloseGraph() {
  TGraphState& G = Gr();
  if (!G.Open) return;
  Platform::Internal::CloseDisplay();
  G.Open = false;
  Platform::Internal::Touch();
}

int16_t GetMaxX() {
  NeedGraphics();
  return W - 1;
}

int16_t GetMaxY() {
  NeedGraphics();
  return H - 1;
}

void ClearDevice() {
  TGraphState& G = NeedGraphics();
  std::memset(G.Pixels, 0, sizeof G.Pixels);
  G.View = FullScreen;
  G.ViewClip = true;
  Platform::Internal::Touch();
}

void SetBkColor(uint16_t Color) {
  TGraphState& G = NeedGraphics();
  if (Colour(Color) == G.BkColour) return;
  G.BkColour = Colour(Color);
  Platform::Internal::Touch();
}

uint16_t GetBkColor() {
  TGraphState& G = NeedGraphics();
  return G.BkColour;
}

void SetColor(uint16_t Color) {
  TGraphState& G = NeedGraphics();
  G.DrawColour = Colour(Color);
}

uint16_t GetColor() {
  TGraphState& G = NeedGraphics();
  return G.DrawColour;
}

void SetFillStyle(uint16_t Pattern, uint16_t Color) {
  TGraphState& G = NeedGraphics();
  if (Pattern > UserFill) {
    G.Result = grError;
    return;
  }
  G.FillPattern = Pattern;
  G.FillColour = Colour(Color);
}

namespace {
uint8_t FillWith(const TGraphState& G) { return G.FillPattern == EmptyFill ? uint8_t{0} : G.FillColour; }
}  // namespace

void Bar(int16_t X1, int16_t Y1, int16_t X2, int16_t Y2) {
  TGraphState& G = NeedGraphics();
  FillBox(G.Pixels, Clip(G), G.View.X1 + X1, G.View.Y1 + Y1, G.View.X1 + X2, G.View.Y1 + Y2, FillWith(G));
  Platform::Internal::Touch();
}

void Rectangle(int16_t X1, int16_t Y1, int16_t X2, int16_t Y2) {
  TGraphState& G = NeedGraphics();
  const TBox B = Clip(G);
  const int L = G.View.X1 + std::min(X1, X2), R = G.View.X1 + std::max(X1, X2);
  const int T = G.View.Y1 + std::min(Y1, Y2), D = G.View.Y1 + std::max(Y1, Y2);
  // Read once: to the compiler, any pixel written might be the colour.
  const uint8_t Ink = G.DrawColour;
  Span(G.Pixels, B, T, L, R, Ink);
  Span(G.Pixels, B, D, L, R, Ink);
  for (int Y = std::max(T, B.Y1); Y <= std::min(D, B.Y2); ++Y) {
    Plot(G.Pixels, B, L, Y, Ink);
    Plot(G.Pixels, B, R, Y, Ink);
  }
  Platform::Internal::Touch();
}

void Line(int16_t X1, int16_t Y1, int16_t X2, int16_t Y2) {
  TGraphState& G = NeedGraphics();
  DrawLine(G.Pixels, Clip(G), G.View.X1 + X1, G.View.Y1 + Y1, G.View.X1 + X2, G.View.Y1 + Y2, G.DrawColour);
  Platform::Internal::Touch();
}

void PutPixel(int16_t X, int16_t Y, uint16_t Color) {
  TGraphState& G = NeedGraphics();
  Plot(G.Pixels, Clip(G), G.View.X1 + X, G.View.Y1 + Y, Colour(Color));
  Platform::Internal::Touch();
}

uint16_t GetPixel(int16_t X, int16_t Y) {
  TGraphState& G = NeedGraphics();
  const int AX = G.View.X1 + X, AY = G.View.Y1 + Y;
  return Inside(FullScreen, AX, AY) ? G.Pixels[AY * W + AX] : 0;
}

void FillEllipse(int16_t X, int16_t Y, uint16_t XRadius, uint16_t YRadius) {
  TGraphState& G = NeedGraphics();
  const TBox B = Clip(G);
  const int CX = G.View.X1 + X, CY = G.View.Y1 + Y;
  const uint8_t Inner = FillWith(G), Ink = G.DrawColour;
  // A pixel is outline when it is covered and a pixel beside, above or below
  // it is not: a one-pixel, 8-connected closed curve, and for circles the
  // same in all eight octants.
  for (uint32_t K = 0; K <= YRadius; ++K) {
    const int Up = CY - static_cast<int>(K), Down = CY + static_cast<int>(K);
    const bool UpShown = Up >= B.Y1 && Up <= B.Y2, DownShown = Down >= B.Y1 && Down <= B.Y2;
    if (!UpShown && !DownShown) continue;
    const int Half = HalfWidth(XRadius, YRadius, K);
    const int Edge = std::min(Half, HalfWidth(XRadius, YRadius, K + 1) + 1);
    for (int Row : {Up, Down}) {
      Span(G.Pixels, B, Row, CX - Half, CX - Edge, Ink);
      Span(G.Pixels, B, Row, CX + Edge, CX + Half, Ink);
      if (Edge > 0) Span(G.Pixels, B, Row, CX - Edge + 1, CX + Edge - 1, Inner);
      if (K == 0) break;
    }
  }
  Platform::Internal::Touch();
}

void OutTextXY(int16_t X, int16_t Y, const std::string& TextString) {
  TGraphState& G = NeedGraphics();
  const TBox B = Clip(G);
  const int Top = G.View.Y1 + Y;
  int Left = G.View.X1 + X;
  const uint8_t Ink = G.DrawColour;
  for (const char Byte : TextString) {
    const auto Ch = static_cast<unsigned char>(Byte);
    if (Left > B.X2) break;
    if (Left + Font8x8::Width > B.X1) {
      const uint8_t* Glyph = Font8x8::Glyphs[Ch];
      for (int R = 0; R < Font8x8::Height; ++R)
        for (int C = 0; C < Font8x8::Width; ++C)
          if (Glyph[R] & (0x80 >> C)) Plot(G.Pixels, B, Left + C, Top + R, Ink);
    }
    Left += Font8x8::Width;
  }
  Platform::Internal::Touch();
}

void SetViewPort(int16_t X1, int16_t Y1, int16_t X2, int16_t Y2, bool Clip) {
  TGraphState& G = NeedGraphics();
  if (X1 < 0 || Y1 < 0 || X2 >= W || Y2 >= H || X1 > X2 || Y1 > Y2) {
    G.Result = grError;
    return;
  }
  G.View = {X1, Y1, X2, Y2};
  G.ViewClip = Clip;
}

void ClearViewPort() {
  TGraphState& G = NeedGraphics();
  FillBox(G.Pixels, G.View, G.View.X1, G.View.Y1, G.View.X2, G.View.Y2, 0);
  Platform::Internal::Touch();
}

uint16_t ImageSize(int16_t X1, int16_t Y1, int16_t X2, int16_t Y2) {
  const uint32_t Size = ImageBytes(std::abs(X2 - X1) + 1, std::abs(Y2 - Y1) + 1);
  // A block must fit in one 64 KB segment.
  if (Size >= 0xFFFF) {
    Gr().Result = grError;
    return 0xFFFF;
  }
  return static_cast<uint16_t>(Size);
}

void GetImage(int16_t X1, int16_t Y1, int16_t X2, int16_t Y2, void* BitMap) {
  TGraphState& G = NeedGraphics();
  if (X1 > X2) std::swap(X1, X2);
  if (Y1 > Y2) std::swap(Y1, Y2);
  const int Width = X2 - X1 + 1, Height = Y2 - Y1 + 1;
  if (BitMap == nullptr || ImageBytes(Width, Height) >= 0xFFFF) {
    G.Result = grError;
    return;
  }
  auto* Out = static_cast<uint8_t*>(BitMap);
  const int Stride = (Width + 7) / 8;
  Out[0] = static_cast<uint8_t>(Width - 1);
  Out[1] = static_cast<uint8_t>((Width - 1) >> 8);
  Out[2] = static_cast<uint8_t>(Height - 1);
  Out[3] = static_cast<uint8_t>((Height - 1) >> 8);
  uint8_t* Row = Out + ImageHeader;
  std::memset(Row, 0, static_cast<size_t>(Height) * 4 * static_cast<size_t>(Stride) + ImageTrailer);
  for (int R = 0; R < Height; ++R, Row += 4 * Stride) {
    const int AY = G.View.Y1 + Y1 + R;
    for (int C = 0; C < Width; ++C) {
      const int AX = G.View.X1 + X1 + C;
      if (!Inside(FullScreen, AX, AY)) continue;
      const uint8_t Pixel = G.Pixels[AY * W + AX];
      for (int Plane = 0; Plane < 4; ++Plane)
        if (Pixel & (1 << Plane)) Row[Plane * Stride + C / 8] |= static_cast<uint8_t>(0x80 >> (C % 8));
    }
  }
}

void PutImage(int16_t X, int16_t Y, const void* BitMap, uint16_t BitBlt) {
  TGraphState& G = NeedGraphics();
  if (BitMap == nullptr || BitBlt > NotPut) {
    G.Result = grError;
    return;
  }
  const auto* In = static_cast<const uint8_t*>(BitMap);
  const int Width = (In[0] | In[1] << 8) + 1, Height = (In[2] | In[3] << 8) + 1;
  const int Stride = (Width + 7) / 8;
  const TBox B = Clip(G);
  const uint8_t* Row = In + ImageHeader;
  // Eight pixels at a time: each plane byte spread to one bit in each of
  // eight bytes, the four planes shifted into place.
  static const auto Spread = [] {
    std::array<uint64_t, 256> T{};
    for (int V = 0; V < 256; ++V)
      for (int K = 0; K < 8; ++K)
        if (V & (0x80 >> K)) T[static_cast<size_t>(V)] |= uint64_t{1} << (8 * K);
    return T;
  }();
  // The columns of the image that land inside the clip box.
  const int First = std::max(0, B.X1 - (G.View.X1 + X)), Last = std::min(Width - 1, B.X2 - (G.View.X1 + X));
  for (int R = 0; R < Height; ++R, Row += 4 * Stride) {
    const int AY = G.View.Y1 + Y + R;
    if (AY < B.Y1 || AY > B.Y2 || First > Last) continue;
    const int Line = AY * W + G.View.X1 + X;  // index of the image's column 0
    for (int Byte = First / 8; Byte <= Last / 8; ++Byte) {
      const uint64_t Eight = Spread[Row[Byte]] | Spread[Row[Stride + Byte]] << 1 | Spread[Row[2 * Stride + Byte]] << 2 |
                             Spread[Row[3 * Stride + Byte]] << 3;
      const int C0 = 8 * Byte;
      if (BitBlt == CopyPut && C0 >= First && C0 + 7 <= Last && std::endian::native == std::endian::little) {
        std::memcpy(G.Pixels + Line + C0, &Eight, 8);  // byte K is pixel K
        continue;
      }
      for (int C = std::max(C0, First); C <= std::min(C0 + 7, Last); ++C) {
        const auto Src = static_cast<uint8_t>(Eight >> (8 * (C - C0)) & 0x0F);
        uint8_t& Dst = G.Pixels[Line + C];
        switch (BitBlt) {
          case XorPut: Dst ^= Src; break;
          case OrPut: Dst |= Src; break;
          case AndPut: Dst &= Src; break;
          case NotPut: Dst = static_cast<uint8_t>(~Src & 0x0F); break;
          default: Dst = Src; break;
        }
      }
    }
  }
  Platform::Internal::Touch();
}

}  // namespace Graph

namespace Platform {

bool GraphicsOpen() { return Gr().Open; }
const uint8_t* Framebuffer() { return Gr().Pixels; }
uint8_t BackgroundColour() { return Gr().BkColour; }

namespace Internal {

void SaveGraphState(StateWriter& W) {
  const TGraphState& G = Gr();
  W.U8(G.DrawColour);
  W.U8(G.BkColour);
  W.U8(G.FillColour);
  W.U16(G.FillPattern);
  W.U16(static_cast<uint32_t>(G.View.X1));
  W.U16(static_cast<uint32_t>(G.View.Y1));
  W.U16(static_cast<uint32_t>(G.View.X2));
  W.U16(static_cast<uint32_t>(G.View.Y2));
  W.U8(G.ViewClip);
}

bool RestoreGraphState(StateReader& R) {
  TGraphState& G = Gr();
  const uint8_t Draw = R.U8(), Bk = R.U8(), Fill = R.U8();
  const uint16_t Pattern = R.U16();
  const TBox Box{R.I16(), R.I16(), R.I16(), R.I16()};
  const bool Clip = R.Bool();
  if (!R.Ok || Draw > 15 || Bk > 15 || Fill > 15 || Pattern > Graph::UserFill) return false;
  if (Box.X1 < 0 || Box.Y1 < 0 || Box.X2 >= W || Box.Y2 >= H || Box.X1 > Box.X2 || Box.Y1 > Box.Y2) return false;
  if (Bk != G.BkColour) Touch();
  G.DrawColour = Draw;
  G.BkColour = Bk;
  G.FillColour = Fill;
  G.FillPattern = Pattern;
  G.View = Box;
  G.ViewClip = Clip;
  return true;
}

}  // namespace Internal
}  // namespace Platform
