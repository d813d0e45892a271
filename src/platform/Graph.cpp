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

// The calling thread's core, whose graphics must be open: read once by a
// call that draws, which tells the core of the change too.
inline Platform::TCore& DrawingCore() {
  Platform::TCore& C = Platform::BoundCore();
  if (!C.Graph.Open) [[unlikely]]
    NotInitialized(C.Graph);
  return C;
}

// The calling thread's graphics, which must be open.
TGraphState& NeedGraphics() { return DrawingCore().Graph; }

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

constexpr TBox NoBox{0, 0, -1, -1};

constexpr bool IsEmpty(const TBox& B) { return B.X1 > B.X2 || B.Y1 > B.Y2; }

constexpr TBox Meet(const TBox& A, const TBox& B) {
  return {std::max(A.X1, B.X1), std::max(A.Y1, B.Y1), std::min(A.X2, B.X2), std::min(A.Y2, B.Y2)};
}

constexpr TBox Around(const TBox& A, const TBox& B) {
  return {std::min(A.X1, B.X1), std::min(A.Y1, B.Y1), std::max(A.X2, B.X2), std::max(A.Y2, B.Y2)};
}

constexpr bool Holds(const TBox& Outer, const TBox& Inner) {
  return Inner.X1 >= Outer.X1 && Inner.X2 <= Outer.X2 && Inner.Y1 >= Outer.Y1 && Inner.Y2 <= Outer.Y2;
}

constexpr int64_t AreaOf(const TBox& B) { return IsEmpty(B) ? 0 : int64_t{B.X2 - B.X1 + 1} * (B.Y2 - B.Y1 + 1); }

// Rows as short as a target's are written here sixteen bytes at a time (the
// last piece overlapping the one before), not by a library call each.
constexpr size_t ShortRow = 128;

void FillRow(uint8_t* Dst, uint8_t C, size_t N) {
  if (N < 16 || N > ShortRow) {
    std::memset(Dst, C, N);
    return;
  }
  uint8_t Sixteen[16];
  std::memset(Sixteen, C, sizeof Sixteen);
  for (size_t K = 0; K + 16 < N; K += 16) std::memcpy(Dst + K, Sixteen, 16);
  std::memcpy(Dst + N - 16, Sixteen, 16);
}

void CopyRow(uint8_t* Dst, const uint8_t* Src, size_t N) {
  if (N < 16 || N > ShortRow) {
    std::memcpy(Dst, Src, N);
    return;
  }
  for (size_t K = 0; K + 16 < N; K += 16) std::memcpy(Dst + K, Src + K, 16);
  std::memcpy(Dst + N - 16, Src + N - 16, 16);
}

// F lies on the screen; it may be empty.
void Paint(uint8_t* Pixels, const TBox& F, uint8_t C) {
  if (IsEmpty(F)) return;
  const auto Width = static_cast<size_t>(F.X2 - F.X1 + 1);
  if (Width == W) {
    std::memset(&Pixels[F.Y1 * W], C, Width * static_cast<size_t>(F.Y2 - F.Y1 + 1));
    return;
  }
  for (int Y = F.Y1; Y <= F.Y2; ++Y) FillRow(&Pixels[Y * W + F.X1], C, Width);
}

// Drew, when In (inside Blank) is not inside the last box drawn in, which
// is Drawn[0] (empty when there is none).
void DrewElsewhere(TGraphState& G, const TBox& In) {
  TBox* const D = G.Drawn;
  if (G.DrawnCount == 0) {
    D[0] = In;
    G.DrawnCount = 1;
    return;
  }
  // Drawing goes on where it was: right beside the last box, so that the
  // box grows by no more than what is added.
  const TBox Both = Around(D[0], In);
  if (AreaOf(Both) <= AreaOf(D[0]) + AreaOf(In)) {
    D[0] = Both;
    return;
  }
  for (int I = 1; I < G.DrawnCount; ++I) {
    if (Holds(D[I], In)) {
      std::swap(D[0], D[I]);
      return;
    }
  }
  if (G.DrawnCount < TGraphState::MaxDrawn) {
    D[G.DrawnCount++] = D[0];
    D[0] = In;
    return;
  }
  int Best = 0;
  int64_t BestGrowth = INT64_MAX;
  for (int I = 0; I < G.DrawnCount; ++I) {
    const int64_t Growth = AreaOf(Around(D[I], In)) - AreaOf(D[I]);
    if (Growth < BestGrowth) {
      BestGrowth = Growth;
      Best = I;
    }
  }
  D[Best] = Around(D[Best], In);
  std::swap(D[0], D[Best]);
}

// The pixels of Box (on the screen) may not be 0 any more.
inline void Drew(TGraphState& G, const TBox& Box) {
  const TBox In = Meet(Box, G.Blank);
  if (IsEmpty(In) || Holds(G.Drawn[0], In)) return;
  DrewElsewhere(G, In);
}

// Drew for the pixel (X, Y) on the screen, before it is written: the
// bookkeeping read before the write need not be read again after it.
inline void DrewPixel(TGraphState& G, int X, int Y) {
  const auto In = [X, Y](const TBox& B) { return X >= B.X1 && X <= B.X2 && Y >= B.Y1 && Y <= B.Y2; };
  // Most often drawing goes on inside the box it was in.
  if (In(G.Drawn[0]) || !In(G.Blank)) return;
  DrewElsewhere(G, {X, Y, X, Y});
}

// Nothing drawn in Blank.
void NoneDrawn(TGraphState& G) {
  G.DrawnCount = 0;
  G.Drawn[0] = NoBox;
}

// Fills F (on the screen, not empty) with colour 0, writing only what may
// not hold 0 already: after a target's first clear, each next one rewrites
// the last target's box and not the whole field.
void Clear(TGraphState& G, const TBox& F) {
  if (!G.Shortcuts) return Paint(G.Pixels, F, 0);
  const TBox In = Meet(F, G.Blank);
  if (IsEmpty(In)) {
    Paint(G.Pixels, F, 0);
  } else {
    // The bands of F above and below the blank box, then beside it.
    Paint(G.Pixels, {F.X1, F.Y1, F.X2, In.Y1 - 1}, 0);
    Paint(G.Pixels, {F.X1, In.Y2 + 1, F.X2, F.Y2}, 0);
    Paint(G.Pixels, {F.X1, In.Y1, In.X1 - 1, In.Y2}, 0);
    Paint(G.Pixels, {In.X2 + 1, In.Y1, F.X2, In.Y2}, 0);
    for (int I = 0; I < G.DrawnCount; ++I) Paint(G.Pixels, Meet(G.Drawn[I], In), 0);
  }
  // All of F holds 0 now: the box that vouches for more pixels is kept.
  int64_t Vouched = AreaOf(G.Blank);
  for (int I = 0; I < G.DrawnCount; ++I) Vouched -= AreaOf(G.Drawn[I]);
  if (AreaOf(F) >= Vouched) {
    G.Blank = F;
    return NoneDrawn(G);
  }
  int Kept = 0;
  for (int I = 0; I < G.DrawnCount; ++I)
    if (!Holds(F, G.Drawn[I])) G.Drawn[Kept++] = G.Drawn[I];
  G.DrawnCount = Kept;
  if (Kept == 0) NoneDrawn(G);
}

// Drawing in the clip box B, the corners in any order.
void FillBox(TGraphState& G, const TBox& B, int X1, int Y1, int X2, int Y2, uint8_t C) {
  if (X1 > X2) std::swap(X1, X2);
  if (Y1 > Y2) std::swap(Y1, Y2);
  const TBox F = Meet({X1, Y1, X2, Y2}, B);
  if (IsEmpty(F)) return;
  if (C == 0) return Clear(G, F);
  Paint(G.Pixels, F, C);
  Drew(G, F);
}

// Each byte of a plane spread to bit 0 of eight bytes, the leftmost pixel
// (bit 7) in the lowest byte.
constexpr auto Spread = [] {
  std::array<uint64_t, 256> T{};
  for (int V = 0; V < 256; ++V)
    for (int K = 0; K < 8; ++K)
      if (V & (0x80 >> K)) T[static_cast<size_t>(V)] |= uint64_t{1} << (8 * K);
  return T;
}();

constexpr bool LittleEndian = std::endian::native == std::endian::little;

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
  Clear(G, FullScreen);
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
  Platform::TCore& Core = DrawingCore();
  TGraphState& G = Core.Graph;
  Clear(G, FullScreen);
  G.View = FullScreen;
  G.ViewClip = true;
  Core.Changed = true;
}

void SetBkColor(uint16_t Color) {
  Platform::TCore& Core = DrawingCore();
  TGraphState& G = Core.Graph;
  if (Colour(Color) == G.BkColour) return;
  G.BkColour = Colour(Color);
  Core.Changed = true;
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
  Platform::TCore& Core = DrawingCore();
  TGraphState& G = Core.Graph;
  FillBox(G, Clip(G), G.View.X1 + X1, G.View.Y1 + Y1, G.View.X1 + X2, G.View.Y1 + Y2, FillWith(G));
  Core.Changed = true;
}

void Rectangle(int16_t X1, int16_t Y1, int16_t X2, int16_t Y2) {
  Platform::TCore& Core = DrawingCore();
  TGraphState& G = Core.Graph;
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
  for (const TBox& Side : {TBox{L, T, R, T}, TBox{L, D, R, D}, TBox{L, T, L, D}, TBox{R, T, R, D}})
    Drew(G, Meet(Side, B));
  Core.Changed = true;
}

void Line(int16_t X1, int16_t Y1, int16_t X2, int16_t Y2) {
  Platform::TCore& Core = DrawingCore();
  TGraphState& G = Core.Graph;
  const TBox B = Clip(G);
  const int AX1 = G.View.X1 + X1, AY1 = G.View.Y1 + Y1, AX2 = G.View.X1 + X2, AY2 = G.View.Y1 + Y2;
  DrawLine(G.Pixels, B, AX1, AY1, AX2, AY2, G.DrawColour);
  Drew(G, Meet(Around({AX1, AY1, AX1, AY1}, {AX2, AY2, AX2, AY2}), B));
  Core.Changed = true;
}

void PutPixel(int16_t X, int16_t Y, uint16_t Color) {
  Platform::TCore& Core = DrawingCore();
  TGraphState& G = Core.Graph;
  const TBox B = Clip(G);
  const int AX = G.View.X1 + X, AY = G.View.Y1 + Y;
  if (Inside(B, AX, AY)) {
    DrewPixel(G, AX, AY);
    G.Pixels[AY * W + AX] = Colour(Color);
  }
  Core.Changed = true;
}

uint16_t GetPixel(int16_t X, int16_t Y) {
  TGraphState& G = NeedGraphics();
  const int AX = G.View.X1 + X, AY = G.View.Y1 + Y;
  return Inside(FullScreen, AX, AY) ? G.Pixels[AY * W + AX] : 0;
}

void FillEllipse(int16_t X, int16_t Y, uint16_t XRadius, uint16_t YRadius) {
  Platform::TCore& Core = DrawingCore();
  TGraphState& G = Core.Graph;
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
  Drew(G, Meet({CX - XRadius, CY - YRadius, CX + XRadius, CY + YRadius}, B));
  Core.Changed = true;
}

void OutTextXY(int16_t X, int16_t Y, const std::string& TextString) {
  Platform::TCore& Core = DrawingCore();
  TGraphState& G = Core.Graph;
  const TBox B = Clip(G);
  const int Top = G.View.Y1 + Y;
  int Left = G.View.X1 + X;
  const int First = Left;
  const uint8_t Ink = G.DrawColour;
  static_assert(Font8x8::Width == 8);
  const uint64_t Inks = Ink * uint64_t{0x0101010101010101};
  // The glyph's rows on the screen; a cell whose columns all are can take
  // each row eight pixels at once.
  const int R1 = std::max(0, B.Y1 - Top), R2 = std::min(Font8x8::Height - 1, B.Y2 - Top);
  for (const char Byte : TextString) {
    const auto Ch = static_cast<unsigned char>(Byte);
    if (Left > B.X2) break;
    if (Left + Font8x8::Width > B.X1) {
      const uint8_t* Glyph = Font8x8::Glyphs[Ch];
      if (G.Shortcuts && LittleEndian && Left >= B.X1 && Left + Font8x8::Width - 1 <= B.X2) {
        for (int R = R1; R <= R2; ++R) {
          const uint64_t Mask = Spread[Glyph[R]] * 0xFF;
          uint8_t* Cell = G.Pixels + (Top + R) * W + Left;
          uint64_t Eight;
          std::memcpy(&Eight, Cell, 8);
          Eight = (Eight & ~Mask) | (Inks & Mask);
          std::memcpy(Cell, &Eight, 8);
        }
      } else {
        for (int R = 0; R < Font8x8::Height; ++R)
          for (int C = 0; C < Font8x8::Width; ++C)
            if (Glyph[R] & (0x80 >> C)) Plot(G.Pixels, B, Left + C, Top + R, Ink);
      }
    }
    Left += Font8x8::Width;
  }
  Drew(G, Meet({First, Top, Left - 1, Top + Font8x8::Height - 1}, B));
  Core.Changed = true;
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
  Platform::TCore& Core = DrawingCore();
  TGraphState& G = Core.Graph;
  FillBox(G, G.View, G.View.X1, G.View.Y1, G.View.X2, G.View.Y2, 0);
  Core.Changed = true;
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
  const int Left = G.View.X1 + X1;
  for (int R = 0; R < Height; ++R, Row += 4 * Stride) {
    const int AY = G.View.Y1 + Y1 + R;
    if (AY < 0 || AY >= H) continue;
    for (int C8 = 0; C8 < Width; C8 += 8) {
      const int N = std::min(8, Width - C8);
      if (G.Shortcuts && LittleEndian && N == 8 && Left + C8 >= 0 && Left + C8 + 8 <= W) {
        // Eight pixels at once: bit P of each byte gathered into plane P's
        // byte, the first pixel in bit 7.
        uint64_t Eight;
        std::memcpy(&Eight, &G.Pixels[AY * W + Left + C8], 8);
        for (int Plane = 0; Plane < 4; ++Plane)
          Row[Plane * Stride + C8 / 8] =
              static_cast<uint8_t>(((Eight >> Plane) & 0x0101010101010101) * 0x8040201008040201 >> 56);
        continue;
      }
      for (int C = C8; C < C8 + N; ++C) {
        const int AX = Left + C;
        if (!Inside(FullScreen, AX, AY)) continue;
        const uint8_t Pixel = G.Pixels[AY * W + AX];
        for (int Plane = 0; Plane < 4; ++Plane)
          if (Pixel & (1 << Plane)) Row[Plane * Stride + C / 8] |= static_cast<uint8_t>(0x80 >> (C % 8));
      }
    }
  }
}

namespace {

// The colours of the eight pixels of byte Byte of an image row (pixel K in
// byte K): each plane byte spread to one bit in each of eight bytes, the
// four planes shifted into place.
inline uint64_t EightPixels(const uint8_t* Row, int Stride, int Byte) {
  return Spread[Row[Byte]] | Spread[Row[Stride + Byte]] << 1 | Spread[Row[2 * Stride + Byte]] << 2 |
         Spread[Row[3 * Stride + Byte]] << 3;
}

inline void PutPixel(uint8_t& Dst, uint8_t Src, uint16_t BitBlt) {
  switch (BitBlt) {
    case XorPut: Dst ^= Src; break;
    case OrPut: Dst |= Src; break;
    case AndPut: Dst &= Src; break;
    case NotPut: Dst = static_cast<uint8_t>(~Src & 0x0F); break;
    default: Dst = Src; break;
  }
}

// The image's Width x Height pixels land whole on the screen at (X0, Y0).
// Its colours come from the last block's when the bytes are the same.
void PutWhole(TGraphState& G, const uint8_t* In, size_t Block, int Width, int Height, int Stride, int X0, int Y0,
              uint16_t BitBlt) {
  if (G.PutBlock.size() != Block || std::memcmp(G.PutBlock.data(), In, Block) != 0) {
    G.PutBlock.assign(In, In + Block);
    G.PutPitch = 8 * Stride;
    G.PutColours.resize(static_cast<size_t>(Height) * static_cast<size_t>(G.PutPitch));
    const uint8_t* Row = In + ImageHeader;
    for (int R = 0; R < Height; ++R, Row += 4 * Stride) {
      uint8_t* Out = &G.PutColours[static_cast<size_t>(R) * static_cast<size_t>(G.PutPitch)];
      for (int Byte = 0; Byte < Stride; ++Byte) {
        const uint64_t Eight = EightPixels(Row, Stride, Byte);
        for (int K = 0; K < 8; ++K) Out[8 * Byte + K] = static_cast<uint8_t>(Eight >> (8 * K));
      }
    }
  }
  for (int R = 0; R < Height; ++R) {
    const uint8_t* Src = &G.PutColours[static_cast<size_t>(R) * static_cast<size_t>(G.PutPitch)];
    uint8_t* Dst = G.Pixels + (Y0 + R) * W + X0;
    if (BitBlt == CopyPut) {
      CopyRow(Dst, Src, static_cast<size_t>(Width));
      continue;
    }
    for (int C = 0; C < Width; ++C) PutPixel(Dst[C], Src[C], BitBlt);
  }
}

}  // namespace

void PutImage(int16_t X, int16_t Y, const void* BitMap, uint16_t BitBlt) {
  Platform::TCore& Core = DrawingCore();
  TGraphState& G = Core.Graph;
  if (BitMap == nullptr || BitBlt > NotPut) {
    G.Result = grError;
    return;
  }
  const auto* In = static_cast<const uint8_t*>(BitMap);
  const int Width = (In[0] | In[1] << 8) + 1, Height = (In[2] | In[3] << 8) + 1;
  const int Stride = (Width + 7) / 8;
  const TBox B = Clip(G);
  const int X0 = G.View.X1 + X, Y0 = G.View.Y1 + Y;
  // The columns of the image that land inside the clip box.
  const int First = std::max(0, B.X1 - X0), Last = std::min(Width - 1, B.X2 - X0);
  const size_t Block = ImageBytes(Width, Height) - ImageTrailer;
  if (G.Shortcuts && First == 0 && Last == Width - 1 && Y0 >= B.Y1 && Y0 + Height - 1 <= B.Y2 && Block < 0xFFFF) {
    PutWhole(G, In, Block, Width, Height, Stride, X0, Y0, BitBlt);
  } else {
    const uint8_t* Row = In + ImageHeader;
    for (int R = 0; R < Height; ++R, Row += 4 * Stride) {
      const int AY = Y0 + R;
      if (AY < B.Y1 || AY > B.Y2 || First > Last) continue;
      const int Line = AY * W + X0;  // index of the image's column 0
      // Eight pixels at a time.
      for (int Byte = First / 8; Byte <= Last / 8; ++Byte) {
        const uint64_t Eight = EightPixels(Row, Stride, Byte);
        const int C0 = 8 * Byte;
        if (BitBlt == CopyPut && C0 >= First && C0 + 7 <= Last && LittleEndian) {
          std::memcpy(G.Pixels + Line + C0, &Eight, 8);  // byte K is pixel K
          continue;
        }
        for (int C = std::max(C0, First); C <= std::min(C0 + 7, Last); ++C)
          PutPixel(G.Pixels[Line + C], static_cast<uint8_t>(Eight >> (8 * (C - C0)) & 0x0F), BitBlt);
      }
    }
  }
  Drew(G, Meet({X0 + First, Y0, X0 + Last, Y0 + Height - 1}, B));
  Core.Changed = true;
}

}  // namespace Graph

namespace Platform {

bool GraphicsOpen() { return Gr().Open; }
const uint8_t* Framebuffer() { return Gr().Pixels; }
uint8_t BackgroundColour() { return Gr().BkColour; }

namespace Internal {

void SetDrawingShortcuts(bool On) {
  TGraphState& G = Gr();
  G.Shortcuts = On;
  // Nothing vouched for: the next clear starts the bookkeeping again.
  G.Blank = NoBox;
  NoneDrawn(G);
  G.PutBlock.clear();
}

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
