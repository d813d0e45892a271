// Makes the game's icon from its own target sprite: draws the target with the
// engine's DrawTarget on the scripted backend, reads it out of the
// framebuffer, and writes it as PNGs of the usual icon sizes and as an SVG of
// one square per pixel. Run by the build, so the icon follows the sprite.
// Sizes of 32 pixels and less, where the ring values would be a blur, show
// the rings alone, drawn for the size.
//
// Usage: make_icons OUTDIR SIZE...
//   writes OUTDIR/<SIZE>x<SIZE>/ringshot.png for each SIZE and OUTDIR/ringshot.svg
#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/Engine.h"
#include "platform/Core.h"
#include "platform/Graph.h"
#include "platform/Heap.h"
#include "platform/Platform.h"
#include "platform/backends/scripted/ScriptedBackend.h"

namespace {

namespace fs = std::filesystem;

// DrawTarget draws into the square of the target's side at (0, 0).
constexpr int Side = Engine::TargetSide;

struct TRgba {
  double R = 0, G = 0, B = 0, A = 0;  // colour premultiplied by A
};

// A square of colour numbers, Width pixels a side; 0 is where nothing was drawn.
struct TDrawing {
  int Width = 0;
  std::vector<uint8_t> Colours;
};

// The drawings' platform core, one for the whole tool.
void BindToolCore() {
  static Platform::TCore Core;
  Platform::BindCore(&Core);
}

// What Draw puts in the top-left Width x Width pixels of a fresh screen.
template <class TDraw>
TDrawing Draw(int Width, TDraw&& DrawIt) {
  BindToolCore();
  Scripted::ScriptedBackend Backend;
  Platform::SetBackend(&Backend);
  Platform::Reset();
  Engine::TState Fresh;
  Engine::TState* Before = Engine::Bind(&Fresh);
  Heap::TMark Start = 0;
  Heap::Mark(Start);
  Graph::RegisterBGIdriver(&Graph::EGAVGADriver);
  int16_t Driver = Graph::VGA, Mode = Graph::VGAHi;
  Graph::InitGraph(Driver, Mode, "");
  DrawIt();
  TDrawing Out{Width, std::vector<uint8_t>(static_cast<size_t>(Width * Width))};
  const uint8_t* Frame = Platform::Framebuffer();
  for (int Y = 0; Y < Width; ++Y)
    for (int X = 0; X < Width; ++X)
      Out.Colours[static_cast<size_t>(Y * Width + X)] = Frame[Y * Platform::ScreenWidth + X];
  Graph::CloseGraph();
  Heap::Release(Start);
  Engine::Bind(Before);
  Platform::SetBackend(nullptr);
  return Out;
}

// The sprite as the game draws it.
TDrawing DrawSprite() {
  return Draw(Side, [] { Engine::DrawTarget(); });
}

// The largest size drawn as the rings alone.
constexpr int PlainUpTo = 32;

// The target of a small icon: its red, brown and red discs at the sprite's
// radii 30, 20 and 10, parted by white bands one icon pixel wide where the
// sprite has its outlines, filling the square; no ring values and no cross
// hair. Drawn as many screen pixels to an icon pixel as the screen holds,
// so the averaging down smooths the edges.
TDrawing DrawRings(int Size) {
  const int Scale = (Platform::ScreenHeight - 1) / Size;
  const int Centre = Scale * Size / 2;
  const double Outer = Scale * (Size / 2.0 - 0.25);
  const double Band = Scale;
  return Draw(Scale * Size, [&] {
    auto Disc = [&](double Radius, uint16_t Colour) {
      Graph::SetColor(Colour);  // the outline too
      Graph::SetFillStyle(Graph::SolidFill, Colour);
      const auto R = static_cast<uint16_t>(Radius + 0.5);
      Graph::FillEllipse(static_cast<int16_t>(Centre), static_cast<int16_t>(Centre), R, R);
    };
    Disc(Outer, Graph::Red);
    for (const auto& [Radius, Colour] : {std::pair{Outer * 2 / 3, Graph::Brown}, std::pair{Outer / 3, Graph::Red}}) {
      Disc(Radius + Band / 2, Graph::White);
      Disc(Radius - Band / 2, Colour);
    }
  });
}

// Each icon pixel is the average over the part of the drawing it covers, so
// small sizes keep the rings' colours and the large ones stay sharp.
std::vector<TRgba> Scaled(const TDrawing& From, int Size) {
  std::vector<TRgba> Out(static_cast<size_t>(Size * Size));
  const int Width = From.Width;
  const double Step = double(Width) / Size;
  for (int OY = 0; OY < Size; ++OY) {
    for (int OX = 0; OX < Size; ++OX) {
      const double X0 = OX * Step, X1 = (OX + 1) * Step, Y0 = OY * Step, Y1 = (OY + 1) * Step;
      TRgba Sum;
      for (int SY = int(Y0); SY < Width && SY < Y1; ++SY) {
        const double H = std::min<double>(SY + 1, Y1) - std::max<double>(SY, Y0);
        for (int SX = int(X0); SX < Width && SX < X1; ++SX) {
          const double W = std::min<double>(SX + 1, X1) - std::max<double>(SX, X0);
          const uint8_t C = From.Colours[static_cast<size_t>(SY * Width + SX)];
          if (C == 0 || W <= 0 || H <= 0) continue;
          const uint32_t Rgb = Platform::Palette[C];
          const double Area = W * H;
          Sum.R += Area * ((Rgb >> 16) & 0xFF);
          Sum.G += Area * ((Rgb >> 8) & 0xFF);
          Sum.B += Area * (Rgb & 0xFF);
          Sum.A += Area;
        }
      }
      const double Cover = Step * Step;
      Out[static_cast<size_t>(OY * Size + OX)] = {Sum.R / Cover, Sum.G / Cover, Sum.B / Cover, Sum.A / Cover};
    }
  }
  return Out;
}

uint8_t Byte(double V) { return static_cast<uint8_t>(std::clamp(V + 0.5, 0.0, 255.0)); }

bool WritePng(const fs::path& Path, const std::vector<TRgba>& Pixels, int Size, std::string& Why) {
  std::vector<uint8_t> Rows(static_cast<size_t>(Size * Size * 4));
  for (size_t K = 0; K < Pixels.size(); ++K) {
    const TRgba& P = Pixels[K];
    const double A = P.A;
    Rows[4 * K + 0] = A > 0 ? Byte(P.R / A) : 0;
    Rows[4 * K + 1] = A > 0 ? Byte(P.G / A) : 0;
    Rows[4 * K + 2] = A > 0 ? Byte(P.B / A) : 0;
    Rows[4 * K + 3] = Byte(255 * A);
  }
  png_image Image;
  std::memset(&Image, 0, sizeof Image);
  Image.version = PNG_IMAGE_VERSION;
  Image.width = static_cast<png_uint_32>(Size);
  Image.height = static_cast<png_uint_32>(Size);
  Image.format = PNG_FORMAT_RGBA;
  if (!png_image_write_to_file(&Image, Path.c_str(), 0, Rows.data(), Size * 4, nullptr)) {
    Why = Path.string() + ": " + Image.message;
    return false;
  }
  return true;
}

std::string Hex(uint32_t Rgb) {
  char Text[8];
  std::snprintf(Text, sizeof Text, "#%06x", Rgb & 0xFFFFFF);
  return Text;
}

// One path per colour, a unit square for each pixel run of a row.
std::string Svg(const std::vector<uint8_t>& Sprite) {
  std::ostringstream Out;
  Out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 " << Side << ' ' << Side
      << "\" shape-rendering=\"crispEdges\">\n"
      << "  <title>Ringshot</title>\n";
  for (int C = 1; C < Platform::ColourCount; ++C) {
    std::ostringstream D;
    for (int Y = 0; Y < Side; ++Y) {
      for (int X = 0; X < Side;) {
        if (Sprite[Y * Side + X] != C) {
          ++X;
          continue;
        }
        int End = X;
        while (End < Side && Sprite[Y * Side + End] == C) ++End;
        D << 'M' << X << ' ' << Y << 'h' << End - X << "v1h-" << End - X << 'z';
        X = End;
      }
    }
    if (!D.str().empty()) Out << "  <path fill=\"" << Hex(Platform::Palette[C]) << "\" d=\"" << D.str() << "\"/>\n";
  }
  Out << "</svg>\n";
  return Out.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: make_icons OUTDIR SIZE...\n");
    return 2;
  }
  const fs::path OutDir = argv[1];
  const TDrawing Sprite = DrawSprite();
  int Drawn = 0;
  for (uint8_t C : Sprite.Colours) Drawn += C != 0;
  if (Drawn == 0) {
    std::fprintf(stderr, "make_icons: the target drew nothing\n");
    return 1;
  }
  for (int K = 2; K < argc; ++K) {
    char* End = nullptr;
    const long Size = std::strtol(argv[K], &End, 10);
    if (End == argv[K] || *End != '\0' || Size < 1 || Size > 1024) {
      std::fprintf(stderr, "make_icons: not an icon size: %s\n", argv[K]);
      return 2;
    }
    const int S = static_cast<int>(Size);
    const fs::path Folder = OutDir / (std::to_string(S) + "x" + std::to_string(S));
    std::error_code Failed;
    fs::create_directories(Folder, Failed);
    std::string Why;
    const std::vector<TRgba> Icon = S <= PlainUpTo ? Scaled(DrawRings(S), S) : Scaled(Sprite, S);
    if (Failed || !WritePng(Folder / "ringshot.png", Icon, S, Why)) {
      if (Failed) Why = Folder.string() + ": " + Failed.message();
      std::fprintf(stderr, "make_icons: %s\n", Why.c_str());
      return 1;
    }
  }
  std::ofstream Out(OutDir / "ringshot.svg", std::ios::trunc);
  Out << Svg(Sprite.Colours);
  Out.close();
  if (!Out) {
    std::fprintf(stderr, "make_icons: %s: %s\n", (OutDir / "ringshot.svg").c_str(), std::strerror(errno));
    return 1;
  }
  return 0;
}
