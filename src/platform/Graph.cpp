#include "Graph.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "Font8x8.h"
#include "CoreStateCodec.h"
#include "PlatformInternal.h"

namespace {

constexpr int W = Platform::ScreenWidth;
constexpr int H = Platform::ScreenHeight;

// Inclusive pixel rectangle in screen coordinates.
struct TBox {
  int X1, Y1, X2, Y2;
};

constexpr TBox FullScreen{0, 0, W - 1, H - 1};

uint8_t Pixels[W * H];
bool Registered = false;
bool Open = false;
int16_t Result = Graph::grOk;
// Why the display could not be opened; reported with the BGI error.
std::string DisplayFailure;

uint8_t DrawColour = Graph::White;
uint8_t BkColour = Graph::Black;
uint8_t FillColour = Graph::White;
uint16_t FillPattern = Graph::SolidFill;
TBox View = FullScreen;
bool ViewClip = true;

void SetDefaults() {
  DrawColour = Graph::White;
  BkColour = Graph::Black;
  FillColour = Graph::White;
  FillPattern = Graph::SolidFill;
  View = FullScreen;
  ViewClip = true;
}

// Drawing before InitGraph succeeded: the report goes to the screen's text
// output and the program ends.
[[noreturn]] void NotInitialized() {
  if (!DisplayFailure.empty()) std::printf("%s\n", DisplayFailure.c_str());
  std::printf("BGI Error: Graphics not initialized (use InitGraph)\n");
  std::fflush(stdout);
  std::exit(1);
}

void NeedGraphics() {
  if (!Open) NotInitialized();
}

uint8_t Colour(uint16_t C) { return static_cast<uint8_t>(C & 0x0F); }

// Where drawing may land: the viewport when it clips, else the whole screen.
TBox Clip() { return ViewClip ? View : FullScreen; }

bool Inside(const TBox& B, int X, int Y) { return X >= B.X1 && X <= B.X2 && Y >= B.Y1 && Y <= B.Y2; }

// Screen coordinates from here on.
void Plot(const TBox& B, int X, int Y, uint8_t C) {
  if (Inside(B, X, Y)) Pixels[Y * W + X] = C;
}

void Span(const TBox& B, int Y, int X1, int X2, uint8_t C) {
  if (Y < B.Y1 || Y > B.Y2) return;
  X1 = std::max(X1, B.X1);
  X2 = std::min(X2, B.X2);
  if (X1 <= X2) std::memset(&Pixels[Y * W + X1], C, static_cast<size_t>(X2 - X1 + 1));
}

void FillBox(const TBox& B, int X1, int Y1, int X2, int Y2, uint8_t C) {
  if (X1 > X2) std::swap(X1, X2);
  if (Y1 > Y2) std::swap(Y1, Y2);
  for (int Y = std::max(Y1, B.Y1); Y <= std::min(Y2, B.Y2); ++Y) Span(B, Y, X1, X2, C);
}

// Bresenham, always run from the same end so that a line and its reverse
// cover the same pixels.
void DrawLine(const TBox& B, int X1, int Y1, int X2, int Y2, uint8_t C) {
  const int DX = std::abs(X2 - X1);
  const int DY = std::abs(Y2 - Y1);
  if (DX >= DY) {
    if (X1 > X2) {
      std::swap(X1, X2);
      std::swap(Y1, Y2);
    }
    if (DY == 0) return Span(B, Y1, X1, X2, C);
    const int SY = Y2 > Y1 ? 1 : -1;
    int E = 2 * DY - DX;
    for (int X = X1, Y = Y1; X <= X2; ++X) {
      Plot(B, X, Y, C);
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
      Plot(B, X, Y, C);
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
  if (Driver != &EGAVGADriver) {
    Result = grInvalidDriver;
    return grInvalidDriver;
  }
  Registered = true;
  return VGA;
}

void InitGraph(int16_t& GraphDriver, int16_t& GraphMode, const std::string& /*PathToDriver*/) {
  auto Fail = [&](int16_t Code) {
    Result = Code;
    GraphDriver = Code;
  };
  if (GraphDriver == Detect) {
    GraphDriver = VGA;
    GraphMode = VGAHi;
  }
  if (GraphDriver != VGA) return Fail(grInvalidDriver);
  // The driver lives only in the program; there is no file to fall back on.
  if (!Registered) return Fail(grFileNotFound);
  if (GraphMode != VGAHi) return Fail(grInvalidMode);
  if (!Open) {
    std::string Why;
    if (!Platform::Internal::OpenDisplay(Why)) {
      DisplayFailure = Why;
      return Fail(grNotDetected);
    }
  }
  Open = true;
  DisplayFailure.clear();
  Result = grOk;
  SetDefaults();
  std::memset(Pixels, 0, sizeof Pixels);
  Platform::Internal::Touch();
}

int16_t GraphResult() { return std::exchange(Result, grOk); }

void CloseGraph() {
  if (!Open) return;
  Platform::Internal::CloseDisplay();
  Open = false;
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
  NeedGraphics();
  std::memset(Pixels, 0, sizeof Pixels);
  View = FullScreen;
  ViewClip = true;
  Platform::Internal::Touch();
}

void SetBkColor(uint16_t Color) {
  NeedGraphics();
  if (Colour(Color) == BkColour) return;
  BkColour = Colour(Color);
  Platform::Internal::Touch();
}

uint16_t GetBkColor() {
  NeedGraphics();
  return BkColour;
}

void SetColor(uint16_t Color) {
  NeedGraphics();
  DrawColour = Colour(Color);
}

uint16_t GetColor() {
  NeedGraphics();
  return DrawColour;
}

void SetFillStyle(uint16_t Pattern, uint16_t Color) {
  NeedGraphics();
  if (Pattern > UserFill) {
    Result = grError;
    return;
  }
  FillPattern = Pattern;
  FillColour = Colour(Color);
}

namespace {
uint8_t FillWith() { return FillPattern == EmptyFill ? uint8_t{0} : FillColour; }
}  // namespace

void Bar(int16_t X1, int16_t Y1, int16_t X2, int16_t Y2) {
  NeedGraphics();
  FillBox(Clip(), View.X1 + X1, View.Y1 + Y1, View.X1 + X2, View.Y1 + Y2, FillWith());
  Platform::Internal::Touch();
}

void Rectangle(int16_t X1, int16_t Y1, int16_t X2, int16_t Y2) {
  NeedGraphics();
  const TBox B = Clip();
  const int L = View.X1 + std::min(X1, X2), R = View.X1 + std::max(X1, X2);
  const int T = View.Y1 + std::min(Y1, Y2), D = View.Y1 + std::max(Y1, Y2);
  Span(B, T, L, R, DrawColour);
  Span(B, D, L, R, DrawColour);
  for (int Y = std::max(T, B.Y1); Y <= std::min(D, B.Y2); ++Y) {
    Plot(B, L, Y, DrawColour);
    Plot(B, R, Y, DrawColour);
  }
  Platform::Internal::Touch();
}

void Line(int16_t X1, int16_t Y1, int16_t X2, int16_t Y2) {
  NeedGraphics();
  DrawLine(Clip(), View.X1 + X1, View.Y1 + Y1, View.X1 + X2, View.Y1 + Y2, DrawColour);
  Platform::Internal::Touch();
}

void PutPixel(int16_t X, int16_t Y, uint16_t Color) {
  NeedGraphics();
  Plot(Clip(), View.X1 + X, View.Y1 + Y, Colour(Color));
  Platform::Internal::Touch();
}

uint16_t GetPixel(int16_t X, int16_t Y) {
  NeedGraphics();
  const int AX = View.X1 + X, AY = View.Y1 + Y;
  return Inside(FullScreen, AX, AY) ? Pixels[AY * W + AX] : 0;
}

void FillEllipse(int16_t X, int16_t Y, uint16_t XRadius, uint16_t YRadius) {
  NeedGraphics();
  const TBox B = Clip();
  const int CX = View.X1 + X, CY = View.Y1 + Y;
  const uint8_t Inner = FillWith();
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
      Span(B, Row, CX - Half, CX - Edge, DrawColour);
      Span(B, Row, CX + Edge, CX + Half, DrawColour);
      if (Edge > 0) Span(B, Row, CX - Edge + 1, CX + Edge - 1, Inner);
      if (K == 0) break;
    }
  }
  Platform::Internal::Touch();
}

void OutTextXY(int16_t X, int16_t Y, const std::string& TextString) {
  NeedGraphics();
  const TBox B = Clip();
  const int Top = View.Y1 + Y;
  int Left = View.X1 + X;
  for (const char Byte : TextString) {
    const auto Ch = static_cast<unsigned char>(Byte);
    if (Left > B.X2) break;
    if (Left + Font8x8::Width > B.X1) {
      const uint8_t* Glyph = Font8x8::Glyphs[Ch];
      for (int R = 0; R < Font8x8::Height; ++R)
        for (int C = 0; C < Font8x8::Width; ++C)
          if (Glyph[R] & (0x80 >> C)) Plot(B, Left + C, Top + R, DrawColour);
    }
    Left += Font8x8::Width;
  }
  Platform::Internal::Touch();
}

void SetViewPort(int16_t X1, int16_t Y1, int16_t X2, int16_t Y2, bool Clip) {
  NeedGraphics();
  if (X1 < 0 || Y1 < 0 || X2 >= W || Y2 >= H || X1 > X2 || Y1 > Y2) {
    Result = grError;
    return;
  }
  View = {X1, Y1, X2, Y2};
  ViewClip = Clip;
}

void ClearViewPort() {
  NeedGraphics();
  FillBox(View, View.X1, View.Y1, View.X2, View.Y2, 0);
  Platform::Internal::Touch();
}

uint16_t ImageSize(int16_t X1, int16_t Y1, int16_t X2, int16_t Y2) {
  const uint32_t Size = ImageBytes(std::abs(X2 - X1) + 1, std::abs(Y2 - Y1) + 1);
  // A block must fit in one 64 KB segment.
  if (Size >= 0xFFFF) {
    Result = grError;
    return 0xFFFF;
  }
  return static_cast<uint16_t>(Size);
}

void GetImage(int16_t X1, int16_t Y1, int16_t X2, int16_t Y2, void* BitMap) {
  NeedGraphics();
  if (X1 > X2) std::swap(X1, X2);
  if (Y1 > Y2) std::swap(Y1, Y2);
  const int Width = X2 - X1 + 1, Height = Y2 - Y1 + 1;
  if (BitMap == nullptr || ImageBytes(Width, Height) >= 0xFFFF) {
    Result = grError;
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
    const int AY = View.Y1 + Y1 + R;
    for (int C = 0; C < Width; ++C) {
      const int AX = View.X1 + X1 + C;
      if (!Inside(FullScreen, AX, AY)) continue;
      const uint8_t Pixel = Pixels[AY * W + AX];
      for (int Plane = 0; Plane < 4; ++Plane)
        if (Pixel & (1 << Plane)) Row[Plane * Stride + C / 8] |= static_cast<uint8_t>(0x80 >> (C % 8));
    }
  }
}

void PutImage(int16_t X, int16_t Y, const void* BitMap, uint16_t BitBlt) {
  NeedGraphics();
  if (BitMap == nullptr || BitBlt > NotPut) {
    Result = grError;
    return;
  }
  const auto* In = static_cast<const uint8_t*>(BitMap);
  const int Width = (In[0] | In[1] << 8) + 1, Height = (In[2] | In[3] << 8) + 1;
  const int Stride = (Width + 7) / 8;
  const TBox B = Clip();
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
  const int First = std::max(0, B.X1 - (View.X1 + X)), Last = std::min(Width - 1, B.X2 - (View.X1 + X));
  for (int R = 0; R < Height; ++R, Row += 4 * Stride) {
    const int AY = View.Y1 + Y + R;
    if (AY < B.Y1 || AY > B.Y2 || First > Last) continue;
    const int Line = AY * W + View.X1 + X;  // index of the image's column 0
    for (int Byte = First / 8; Byte <= Last / 8; ++Byte) {
      const uint64_t Eight = Spread[Row[Byte]] | Spread[Row[Stride + Byte]] << 1 |
                             Spread[Row[2 * Stride + Byte]] << 2 | Spread[Row[3 * Stride + Byte]] << 3;
      const int C0 = 8 * Byte;
      if (BitBlt == CopyPut && C0 >= First && C0 + 7 <= Last && std::endian::native == std::endian::little) {
        std::memcpy(Pixels + Line + C0, &Eight, 8);  // byte K is pixel K
        continue;
      }
      for (int C = std::max(C0, First); C <= std::min(C0 + 7, Last); ++C) {
        const auto Src = static_cast<uint8_t>(Eight >> (8 * (C - C0)) & 0x0F);
        uint8_t& Dst = Pixels[Line + C];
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

bool GraphicsOpen() { return Open; }
const uint8_t* Framebuffer() { return Pixels; }
uint8_t BackgroundColour() { return BkColour; }

namespace Internal {

void SaveGraphState(StateWriter& W) {
  W.U8(DrawColour);
  W.U8(BkColour);
  W.U8(FillColour);
  W.U16(FillPattern);
  W.U16(static_cast<uint32_t>(View.X1));
  W.U16(static_cast<uint32_t>(View.Y1));
  W.U16(static_cast<uint32_t>(View.X2));
  W.U16(static_cast<uint32_t>(View.Y2));
  W.U8(ViewClip);
}

bool RestoreGraphState(StateReader& R) {
  const uint8_t Draw = R.U8(), Bk = R.U8(), Fill = R.U8();
  const uint16_t Pattern = R.U16();
  const TBox Box{R.I16(), R.I16(), R.I16(), R.I16()};
  const bool Clip = R.Bool();
  if (!R.Ok || Draw > 15 || Bk > 15 || Fill > 15 || Pattern > Graph::UserFill) return false;
  if (Box.X1 < 0 || Box.Y1 < 0 || Box.X2 >= W || Box.Y2 >= H || Box.X1 > Box.X2 || Box.Y1 > Box.Y2) return false;
  if (Bk != BkColour) Touch();
  DrawColour = Draw;
  BkColour = Bk;
  FillColour = Fill;
  FillPattern = Pattern;
  View = Box;
  ViewClip = Clip;
  return true;
}

void ResetGraph() {
  Registered = false;
  Open = false;
  Result = Graph::grOk;
  DisplayFailure.clear();
  SetDefaults();
  std::memset(Pixels, 0, sizeof Pixels);
}

}  // namespace Internal
}  // namespace Platform
