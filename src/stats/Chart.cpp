#include "Chart.h"

#include <plplot.h>

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace Stats {

namespace {

// Colour map 0 of the picture.
enum : PLINT { White, Black, Ring10, Ring5, Ring1, Miss, After, Grid, Bar, Trend, Colours };

void SetColours() {
  struct {
    PLINT R, G, B;
  } const Map[Colours] = {
      {255, 255, 255}, {0, 0, 0},       {213, 94, 0},    {230, 159, 0},   {0, 114, 178},
      {40, 40, 40},    {175, 175, 175}, {130, 130, 130}, {86, 180, 233}, {0, 0, 0},
  };
  plscmap0n(Colours);
  for (PLINT I = 0; I < Colours; ++I) plscol0(I, Map[I].R, Map[I].G, Map[I].B);
}

bool HasDevice(const char* Name) {
  PLCHAR_VECTOR MenuSpace[128], NameSpace[128];
  PLCHAR_VECTOR* Menus = MenuSpace;
  PLCHAR_VECTOR* Names = NameSpace;
  int Count = 128;
  plgDevs(&Menus, &Names, &Count);
  for (int I = 0; I < Count; ++I)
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

void Frame(const char* X, const char* Y, const char* Title, const std::string& Note1, const std::string& Note2) {
  plcol0(Black);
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
void Key(PLFLT X, PLFLT Y, PLINT Colour, const char* Text) {
  plcol0(Colour);
  plssym(0, 1.0);
  plpoin(1, &X, &Y, 17);
  plcol0(Black);
  plschr(0, NoteText);
  plptex(X + 3, Y, 1, 0, 0, Text);
}

void Dots(const TCharts& C, TDotFrame& Place) {
  plvpas(0.04, 0.32, 0.13, 0.80, 1.0);
  PLFLT X1 = 0, X2 = 0, Y1 = 0, Y2 = 0;
  plgvpd(&X1, &X2, &Y1, &Y2);
  Place.CentreX = (X1 + X2) / 2 * PictureWidth;
  Place.CentreY = (1 - (Y1 + Y2) / 2) * PictureHeight;
  Place.Scale = (X2 - X1) * PictureWidth / (2 * DotRange);
  // y grows downwards, as on the screen.
  plwind(-DotRange, DotRange, DotRange, -DotRange);
  plcol0(Grid);
  pljoin(-DotRange, 0, DotRange, 0);
  pljoin(0, -DotRange, 0, DotRange);
  const PLINT LayerColour[LayerCount] = {After, Miss, Ring1, Ring5, Ring10};
  const std::vector<std::vector<TPlace>> Places = DotPlaces(C);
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
    if (!Xs.empty()) plpoin(static_cast<PLINT>(Xs.size()), Xs.data(), Ys.data(), 17);
  }
  plcol0(Grid);
  plwidth(1.0);
  plschr(0, NoteText);
  for (int R : {10, 20, 30}) {
    plarc(0, 0, R, R, 0, 360, 0, false);
    char Label[8];
    std::snprintf(Label, sizeof Label, "%d", R);
    plptex(R * 0.7071 + 1.5, -R * 0.7071 - 1.5, 1, 0, 0, Label);
  }
    Key(-46, -45, Ring10, "10 points");
  Key(-46, -39, Ring5, "5 points");
  Key(-46, -33, Ring1, "1 point");
  Key(24, -45, Miss, "miss");
  Key(24, -39, After, "after a hit");
  Frame("right of the centre (px)", "below the centre (px)", "Where the presses land",
        "every press around one target, to scale: rings at 10, 20, 30 px",
        "y down as on the screen; presses beyond 50 px on the edge");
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
    plcol0(Bar);
    plfill(4, Xs, Ys);
    plcol0(Black);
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
  plcol0(Ring5);
  plwidth(1.5);
  if (N > 1 && N <= 200) plline(static_cast<PLINT>(N), Xs.data(), Ys.data());
  plcol0(Ring10);
  plssym(0, N <= 200 ? 1.0 : 0.5);
  plpoin(static_cast<PLINT>(N), Xs.data(), Ys.data(), 17);
  plssym(0, 1.0);
  if (C.Trend.Verdict != TVerdict::TooFew) {
    const PLFLT Lx[] = {1, static_cast<PLFLT>(N)};
    const PLFLT Ly[] = {C.Trend.Intercept + C.Trend.Slope, C.Trend.Intercept + C.Trend.Slope * static_cast<PLFLT>(N)};
    plcol0(Trend);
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

bool Draw(const TCharts& C, const char* Device, const std::string& File, std::string& Why, TDotFrame& Frame) {
  if (!HasDevice(Device)) {
    Why = std::string("the plotting library has no ") + Device + " output";
    return false;
  }
  {
    // PLplot itself would end the program on a file it cannot open.
    std::FILE* Probe = std::fopen(File.c_str(), "wb");
    if (Probe == nullptr) {
      Why = "cannot write " + File + ": " + std::strerror(errno);
      return false;
    }
    std::fclose(Probe);
  }
  plsdev(Device);
  plsfnam(File.c_str());
  plspage(0, 0, PictureWidth, PictureHeight, 0, 0);
  plscolbg(255, 255, 255);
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

}  // namespace

bool DrawCharts(const TCharts& Charts, const std::string& Base, std::vector<std::string>& Written,
                std::string& Why, TDotFrame* Frame) {
  for (const char* Kind : {"png", "svg"}) {
    const std::string Final = Base + "." + Kind, Part = Final + ".part";
    TDotFrame Drawn;
    if (!Draw(Charts, (std::string(Kind) + "cairo").c_str(), Part, Why, Drawn)) {
      std::error_code Ignored;
      std::filesystem::remove(Part, Ignored);
      // The SVG is a bonus; the PNG is the picture.
      if (std::string(Kind) == "svg" && Why.find("no svgcairo") != std::string::npos) return true;
      return false;
    }
    std::error_code Error;
    std::filesystem::rename(Part, Final, Error);
    if (Error) {
      Why = "cannot write " + Final + ": " + Error.message();
      std::filesystem::remove(Part, Error);
      return false;
    }
    Written.push_back(Final);
    if (Frame != nullptr && std::string(Kind) == "png") *Frame = Drawn;
  }
  return true;
}

}  // namespace Stats
