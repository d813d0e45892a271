#include "stats/Chart.h"

#include <fcntl.h>
#include <plplot.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "stats/ChartColours.h"

namespace Stats {

namespace {

// The picture's colour map 0 holds the charts' colours, in their order.
namespace Colour = ChartColour;

// One more entry after the charts' colours: the density's shade, whose
// opacity each cell sets.
constexpr PLINT Shade = Colour::Count;

void SetColours() {
  plscmap0n(Colour::Count + 1);
  for (PLINT I = 0; I < Colour::Count; ++I) plscol0(I, ChartColours[I].R, ChartColours[I].G, ChartColours[I].B);
  plscol0(Shade, ChartColours[Colour::Bar].R, ChartColours[Colour::Bar].G, ChartColours[Colour::Bar].B);
}

// Where the presses pile up: each cell's shade grows with its share of the
// fullest cell's count, so one stray press leaves its cell nearly clear.
void Density(const TCharts& C) {
  const std::vector<TCell> Cells = DensityCells(C);
  uint32_t Most = 0;
  for (const TCell& Cell : Cells) Most = std::max(Most, Cell.Count);
  for (const TCell& Cell : Cells) {
    const PLFLT X0 = Cell.X0, Y0 = Cell.Y0;
    const PLFLT Xs[] = {X0, X0 + DensityCell, X0 + DensityCell, X0};
    const PLFLT Ys[] = {Y0, Y0, Y0 + DensityCell, Y0 + DensityCell};
    const TChartColour& B = ChartColours[Colour::Bar];
    plscol0a(Shade, B.R, B.G, B.B, 0.08 + 0.62 * Cell.Count / Most);
    plcol0(Shade);
    plfill(4, Xs, Ys);
  }
}

// Presses beyond DotRange, as crosses in the margin.
void FarPresses(const TCharts& C) {
  std::vector<PLFLT> Xs, Ys;
  for (const TPlace& P : FarPlaces(C)) {
    Xs.push_back(P.DX);
    Ys.push_back(P.DY);
  }
  if (Xs.empty()) return;
  plcol0(Colour::Miss);
  plwidth(2.0);
  plssym(0, 1.2);
  plpoin(static_cast<PLINT>(Xs.size()), Xs.data(), Ys.data(), 5);
  plwidth(1.0);
}

bool HasDevice(const char* Name) {
  PLCHAR_VECTOR MenuSpace[128], NameSpace[128];
  PLCHAR_VECTOR* Menus = MenuSpace;
  PLCHAR_VECTOR* Names = NameSpace;
  int Devices = 128;
  plgDevs(&Menus, &Names, &Devices);
  for (int I = 0; I < Devices; ++I)
    if (std::string(Names[I]) == Name) return true;
  return false;
}

std::string DateText(const TDate& D) {
  char Text[32];
  std::snprintf(Text, sizeof Text, "%04u-%02u-%02u", unsigned{D.Year}, unsigned{D.Month}, unsigned{D.Day});
  return Text;
}

// Character heights, as factors of the library's default.
constexpr PLFLT TickText = 0.62, LabelText = 0.7, TitleText = 0.85, NoteText = 0.55;

// "10, 20, 30": the target's ring radii.
std::string RingList() {
  std::string List;
  for (int R = 0; R < Engine::RingCount; ++R) List += (R == 0 ? "" : ", ") + std::to_string(Engine::RingRadius[R]);
  return List;
}

void Frame(const char* X, const char* Y, const char* Title, const std::string& Note1, const std::string& Note2) {
  plcol0(Colour::Ink);
  plwidth(1.0);
  plschr(0, TickText);
  plbox("bcnst", 0, 0, "bcnstv", 0, 0);
  plschr(0, LabelText);
  plmtex("b", 3.2, 0.5, 0.5, X);
  plmtex("l", 4.6, 0.5, 0.5, Y);
  plschr(0, TitleText);
  plmtex("t", 4.0, 0.5, 0.5, Title);
  plschr(0, NoteText);
  plmtex("t", 2.4, 0.5, 0.5, Note1.c_str());
  plmtex("t", 1.0, 0.5, 0.5, Note2.c_str());
}

// A legend entry in the dot chart: a dot and its words.
void Key(PLFLT X, PLFLT Y, PLINT Dot, const char* Text) {
  plcol0(Dot);
  plssym(0, 1.0);
  plpoin(1, &X, &Y, 17);
  plcol0(Colour::Ink);
  plschr(0, NoteText);
  plptex(X + 3, Y, 1, 0, 0, Text);
}

void Dots(const TCharts& C, TDotFrame& Place) {
  plvpas(0.04, 0.32, 0.13, 0.80, 1.0);
  PLFLT X1 = 0, X2 = 0, Y1 = 0, Y2 = 0;
  plgvpd(&X1, &X2, &Y1, &Y2);
  Place.CentreX = (X1 + X2) / 2 * PictureWidth;
  Place.CentreY = (1 - (Y1 + Y2) / 2) * PictureHeight;
  Place.Scale = (X2 - X1) * PictureWidth / (2 * FarEdge);
  // y grows downwards, as on the screen.
  plwind(-FarEdge, FarEdge, FarEdge, -FarEdge);
  Density(C);
  plcol0(Colour::Grid);
  pljoin(-FarEdge, 0, FarEdge, 0);
  pljoin(0, -FarEdge, 0, FarEdge);
  // The edge of the dots' range: beyond it only the far presses' crosses.
  const PLFLT EdgeXs[] = {-DotRange, DotRange, DotRange, -DotRange, -DotRange};
  const PLFLT EdgeYs[] = {-DotRange, -DotRange, DotRange, DotRange, -DotRange};
  plline(5, EdgeXs, EdgeYs);
  const PLINT LayerColour[LayerCount] = {Colour::After, Colour::Miss, Colour::Ring1, Colour::Ring5, Colour::Ring10};
  // The far presses are drawn as crosses in the margin instead.
  const std::vector<std::vector<TPlace>> Places = NearPlaces(C);
  std::vector<PLFLT> Xs, Ys;
  plssym(0, 0.6);
  for (int L = 0; L < LayerCount; ++L) {
    Xs.clear();
    Ys.clear();
    for (const TPlace& P : Places[static_cast<size_t>(L)]) {
      Xs.push_back(P.DX);
      Ys.push_back(P.DY);
    }
    plcol0(LayerColour[L]);
    plcol0(LayerColour[L]);
    if (!Xs.empty()) plpoin(static_cast<PLINT>(Xs.size()), Xs.data(), Ys.data(), 17);
  }
  FarPresses(C);
  plcol0(Colour::Grid);
  plwidth(1.0);
  plschr(0, NoteText);
  for (int R : Engine::RingRadius) {
    plarc(0, 0, R, R, 0, 360, 0, false);
    char Label[8];
    std::snprintf(Label, sizeof Label, "%d", R);
    plptex(R * 0.7071 + 1.5, -R * 0.7071 - 1.5, 1, 0, 0, Label);
  }
  Key(-46, -45, Colour::Ring10, "10 points");
  Key(-46, -39, Colour::Ring5, "5 points");
  Key(-46, -33, Colour::Ring1, "1 point");
  Key(24, -45, Colour::Miss, "miss");
  Key(24, -39, Colour::After, "after a hit");
  Frame("right of the centre (px)", "below the centre (px)", "Where the presses land",
        "every press around one target, to scale: rings at " + RingList() + " px",
        "y down as on the screen; shaded where they pile up; x beyond " + std::to_string(DotRange) + " px");
}

void Reactions(const TCharts& C) {
  plvpor(0.405, 0.655, 0.13, 0.80);
  uint32_t Most = 1;
  for (uint32_t N : C.Bins) Most = std::max(Most, N);
  plwind(0, BinCount * BinSeconds, 0, Most * 1.1);
  for (int I = 0; I < BinCount; ++I) {
    if (C.Bins[I] == 0) continue;
    const PLFLT X0 = I * BinSeconds, X1 = X0 + BinSeconds, Y = C.Bins[I];
    const PLFLT Xs[] = {X0, X1, X1, X0}, Ys[] = {0, 0, Y, Y};
    plcol0(Colour::Bar);
    plfill(4, Xs, Ys);
    plcol0(Colour::Ink);
    plline(4, Xs, Ys);
  }
  Frame("time from a target's appearance to its hit (s)", "hits", "Reaction times",
        "from a target's appearance to the press that hit it", "bins of 0.1 s; the last one holds 1.9 s and longer");
}

void Scores(const TCharts& C) {
  plvpor(0.725, 0.975, 0.13, 0.80);
  const size_t N = C.Scores.size();
  uint32_t Most = 10;
  for (uint32_t S : C.Scores) Most = std::max(Most, S);
  plwind(0.5, std::max<PLFLT>(static_cast<PLFLT>(N), 1) + 0.5, 0, Most * 1.12);
  std::vector<PLFLT> Xs(N), Ys(N);
  for (size_t I = 0; I < N; ++I) {
    Xs[I] = static_cast<PLFLT>(I + 1);
    Ys[I] = C.Scores[I];
  }
  plcol0(Colour::Ring5);
  plwidth(1.5);
  if (N > 1 && N <= 200) plline(static_cast<PLINT>(N), Xs.data(), Ys.data());
  plcol0(Colour::Ring10);
  plssym(0, N <= 200 ? 1.0 : 0.5);
  plpoin(static_cast<PLINT>(N), Xs.data(), Ys.data(), 17);
  plssym(0, 1.0);
  if (C.Trend.Verdict != TVerdict::TooFew) {
    const PLFLT Lx[] = {1, static_cast<PLFLT>(N)};
    const PLFLT Ly[] = {C.Trend.Intercept + C.Trend.Slope, C.Trend.Intercept + C.Trend.Slope * static_cast<PLFLT>(N)};
    plcol0(Colour::Trend);
    plwidth(3.0);
    pllsty(2);
    plline(2, Lx, Ly);
    pllsty(1);
  }
  const std::string Dates = N == 0 ? std::string() : "played " + DateText(C.First) + " to " + DateText(C.Last);
  char Line[160];
  if (C.Trend.Verdict == TVerdict::TooFew)
    std::snprintf(Line, sizeof Line, "%s", VerdictText(C.Trend.Verdict));
  else
    std::snprintf(Line, sizeof Line, "trend (dashed): %+.2f points per game, %s", C.Trend.Slope,
                  VerdictText(C.Trend.Verdict));
  Frame("game, in the order played", "score (points)", "Score per game", Dates, Line);
}

// Draws into the open file Fd. PLplot gets a stream of its own on it and
// closes that at the end; Fd stays open for the checks after.
bool Draw(const TCharts& C, const char* Device, int Fd, TDotFrame& Frame) {
  const int Own = ::fcntl(Fd, F_DUPFD_CLOEXEC, 0);
  std::FILE* Stream = Own < 0 ? nullptr : ::fdopen(Own, "wb");
  if (Stream == nullptr) {
    if (Own >= 0) ::close(Own);
    return false;
  }
  plsdev(Device);
  plsfile(Stream);
  plspage(0, 0, PictureWidth, PictureHeight, 0, 0);
  plscolbg(ChartColours[Colour::Paper].R, ChartColours[Colour::Paper].G, ChartColours[Colour::Paper].B);
  SetColours();
  plinit();
  plfontld(1);
  pladv(0);
  Dots(C, Frame);
  Reactions(C);
  Scores(C);
  plend1();
  return true;
}

bool ReadAt(int Fd, std::vector<unsigned char>& Bytes, off_t At, size_t Size) {
  Bytes.resize(Size);
  size_t Done = 0;
  while (Done < Size) {
    const ssize_t N = ::pread(Fd, Bytes.data() + Done, Size - Done, At + static_cast<off_t>(Done));
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) return false;
    Done += static_cast<size_t>(N);
  }
  return true;
}

uint32_t Crc32(const unsigned char* Bytes, size_t Size) {
  uint32_t Crc = 0xFFFFFFFFu;
  for (size_t I = 0; I < Size; ++I) {
    Crc ^= Bytes[I];
    for (int K = 0; K < 8; ++K) Crc = Crc >> 1 ^ (0xEDB88320u & (0u - (Crc & 1u)));
  }
  return ~Crc;
}

uint32_t BigEndian(const unsigned char* P) {
  return uint32_t{P[0]} << 24 | uint32_t{P[1]} << 16 | uint32_t{P[2]} << 8 | P[3];
}

// The library reports none of its write errors, so what reached the file
// is read back: a PNG whole to its end chunk, every chunk's checksum right,
// of the picture's size; an SVG to its closing tag.
bool WrittenWhole(int Fd, const std::string& Kind) {
  struct stat St;
  if (::fstat(Fd, &St) != 0 || St.st_size <= 0) return false;
  std::vector<unsigned char> Bytes;
  if (!ReadAt(Fd, Bytes, 0, static_cast<size_t>(St.st_size))) return false;
  if (Kind == "svg") {
    const std::string End = "</svg>";
    std::string Tail(Bytes.end() - static_cast<std::ptrdiff_t>(std::min<size_t>(Bytes.size(), 64)), Bytes.end());
    while (!Tail.empty() && std::isspace(static_cast<unsigned char>(Tail.back()))) Tail.pop_back();
    return Tail.ends_with(End);
  }
  const unsigned char Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (Bytes.size() < 8 || std::memcmp(Bytes.data(), Signature, 8) != 0) return false;
  size_t At = 8;
  bool SizeRight = false;
  while (Bytes.size() - At >= 12) {
    const uint32_t Length = BigEndian(&Bytes[At]);
    if (Length > Bytes.size() - At - 12) return false;
    const unsigned char* Type = &Bytes[At + 4];
    if (Crc32(Type, Length + 4) != BigEndian(Type + 4 + Length)) return false;
    if (std::memcmp(Type, "IHDR", 4) == 0 && Length >= 8)
      SizeRight = BigEndian(Type + 4) == PictureWidth && BigEndian(Type + 8) == PictureHeight;
    At += 12 + Length;
    if (std::memcmp(Type, "IEND", 4) == 0) return SizeRight && At == Bytes.size();
  }
  return false;
}

// The SVG's width and height in pixels, as drawn, where the library says
// points: the same number of bytes, rewritten in place.
bool InPixels(int Fd) {
  std::vector<unsigned char> Head;
  struct stat St;
  if (::fstat(Fd, &St) != 0 || !ReadAt(Fd, Head, 0, std::min<size_t>(static_cast<size_t>(St.st_size), 1024)))
    return false;
  const std::string Text(Head.begin(), Head.end());
  const size_t Tag = Text.find("<svg");
  for (const std::string& Attribute :
       {"width=\"" + std::to_string(PictureWidth) + "pt\"", "height=\"" + std::to_string(PictureHeight) + "pt\""}) {
    const size_t At = Text.find(Attribute, Tag == std::string::npos ? Text.size() : Tag);
    if (At == std::string::npos) return false;
    const off_t Unit = static_cast<off_t>(At + Attribute.size() - 3);
    if (::pwrite(Fd, "px", 2, Unit) != 2) return false;
  }
  return true;
}

// Base.Kind through a temporary file of its own, made new here (never one
// whose name someone could have linked elsewhere), renamed only when all
// of it was written and reached the disk.
bool WriteOne(const TCharts& C, const std::string& Kind, const std::string& Final, std::string& Why, TDotFrame& Frame) {
  // The library's own SVG keeps the words as text; cairo's draws them.
  const std::string Device = Kind == "svg" ? "svg" : Kind + "cairo";
  if (!HasDevice(Device.c_str())) {
    Why = "the plotting library has no " + Device + " output";
    return false;
  }
  const std::filesystem::path FinalPath(Final);
  std::string Temp = (FinalPath.parent_path() / ("." + FinalPath.filename().string() + ".XXXXXX.part")).string();
  int Fd;
  do Fd = ::mkostemps(Temp.data(), 5, O_CLOEXEC);
  while (Fd < 0 && errno == EINTR);
  if (Fd < 0) {
    Why = "cannot write " + Final + ": " + std::strerror(errno);
    return false;
  }
  // As readable as any other file made here, not private as a temporary.
  const mode_t Mask = ::umask(0);
  ::umask(Mask);
  int Err = 0;
  if (::fchmod(Fd, 0666 & ~Mask) != 0) Err = errno;
  if (Err == 0 && !Draw(C, Device.c_str(), Fd, Frame)) Err = errno != 0 ? errno : EIO;
  if (Err == 0 && Kind == "svg" && !InPixels(Fd)) Err = EIO;
  if (Err == 0 && ::fsync(Fd) != 0) Err = errno;
  // Cut short by a full disk or a size limit: one more byte at its end
  // meets the same refusal, which names the cause.
  if (Err == 0 && !WrittenWhole(Fd, Kind)) {
    const off_t End = ::lseek(Fd, 0, SEEK_END);
    Err = End >= 0 && ::pwrite(Fd, "", 1, End) < 0 ? errno : EIO;
  }
  if (::close(Fd) != 0 && Err == 0 && errno != EINTR) Err = errno;
  if (Err == 0 && ::rename(Temp.c_str(), Final.c_str()) != 0) Err = errno;
  if (Err != 0) {
    ::unlink(Temp.c_str());
    Why = "cannot write " + Final + ": " + std::strerror(Err);
    return false;
  }
  return true;
}

}  // namespace

bool DrawCharts(const TCharts& Charts, const std::string& Base, std::vector<std::string>& Written, std::string& Why,
                TDotFrame* Frame) {
  for (const char* Kind : {"png", "svg"}) {
    const std::string Final = Base + "." + Kind;
    TDotFrame Drawn;
    if (!WriteOne(Charts, Kind, Final, Why, Drawn)) {
      // The SVG is a bonus; the PNG is the picture.
      if (std::string(Kind) == "svg" && Why.find("no svg output") != std::string::npos) return true;
      return false;
    }
    Written.push_back(Final);
    if (Frame != nullptr && std::string(Kind) == "png") *Frame = Drawn;
  }
  return true;
}

}  // namespace Stats
