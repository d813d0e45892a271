// The text table: aligned columns, the unit beside each figure, "-" where a
// figure does not exist (no aims, no hits).
#include <cstdio>
#include <ostream>
#include <string>

#include "stats/Stats.h"

namespace Stats {

namespace {

// The columns after the game's number and date, and their widths.
constexpr const char* RowFormat = "%5s  %-19s %6s %5s %4s %4s %7s %9s %10s %10s %6s\n";

// Cuts the text at 255 characters without a sign, so it suits short lines: a RowFormat line at its
// set widths takes 97 with the newline. Arguments go to C varargs, so strings must come as
// c_str().
std::string Printf(const char* Format, auto... Args) {
  char Buffer[256];
  std::snprintf(Buffer, sizeof Buffer, Format, Args...);
  return Buffer;
}

// A line without the blanks of empty columns at its end.
std::string Trimmed(std::string Text) {
  // The newline counts as a blank here and is put back at the end, so text of blanks alone comes
  // out as a bare newline.
  const size_t End = Text.find_last_not_of(" \n");
  Text.erase(End == std::string::npos ? 0 : End + 1);
  return Text + "\n";
}

// Format must hold exactly one conversion, for a double.
std::string Figure(const std::optional<double>& Value, const char* Format) {
  return Value ? Printf(Format, *Value) : std::string("-");
}

// Zero padding makes a date with a four-digit year 19 characters, the width of RowFormat's second
// column.
std::string DateText(const TDate& D) {
  return Printf("%04u-%02u-%02u %02u:%02u:%02u", unsigned{D.Year}, unsigned{D.Month}, unsigned{D.Day}, unsigned{D.Hour},
                unsigned{D.Minute}, unsigned{D.Second});
}

// Every figure becomes text first, so that "-" can stand in a number's column. The temporary
// strings behind the c_str() pointers live until Printf has returned. Widths are minimums: a
// longer figure pushes the rest of its line to the right.
std::string LineText(const std::string& Number, const std::string& Played, const TRow& Row) {
  return Printf(RowFormat, Number.c_str(), Played.c_str(), std::to_string(Row.Score).c_str(),
                std::to_string(Row.Rings[0]).c_str(), std::to_string(Row.Rings[1]).c_str(),
                std::to_string(Row.Rings[2]).c_str(), std::to_string(Row.Misses).c_str(),
                Figure(Row.Accuracy ? std::optional<double>(*Row.Accuracy * 100) : std::nullopt, "%.1f %%").c_str(),
                Figure(Row.MedianDistance, "%.1f px").c_str(), Figure(Row.MedianReaction, "%.2f s").c_str(),
                std::to_string(Row.Level).c_str());
}

void Line(std::ostream& Out, const std::string& Number, const std::string& Played, const TRow& Row) {
  Out << LineText(Number, Played, Row);
}

// Takes a share from 0 to 1: 0.375 gives "37.5 %".
std::string Percent(const std::optional<double>& Share) {
  return Figure(Share ? std::optional<double>(*Share * 100) : std::nullopt, "%.1f %%");
}

}  // namespace

void PrintHead(std::ostream& Out) {
  // The 15 wide heading spans the three ring columns with their gaps, 5 + 1 + 4 + 1 + 4; a change
  // to those widths in RowFormat must be made here too.
  Out << Trimmed(Printf("%5s  %-19s %6s %15s %7s %9s %10s %10s %6s\n", "", "", "", "Hits by ring", "", "", "Median",
                        "Median", ""));
  Out << Printf(RowFormat, "Game", "Played", "Score", "10", "5", "1", "Misses", "Accuracy", "distance", "reaction",
                "Level");
}

// The star joins the number before it is right-aligned, so "7*" still fills five places and the
// columns after it stay put.
std::string GameLine(size_t Number, const TGameFacts& Game, const TRow& Row) {
  // Marked after the level: "no press", left out of the mean and the trend.
  return LineText(std::to_string(Number) + (Row.NoPress ? "*" : ""), DateText(Game.Played), Row);
}

// Games must be in the order Summary was made from, or the numbers printed here won't match its
// BestGame.
void PrintTable(const std::vector<TGameFacts>& Games, const TSummary& Summary, std::ostream& Out) {
  PrintHead(Out);
  for (size_t I = 0; I < Games.size(); ++I) Out << GameLine(I + 1, Games[I], GameRow(Games[I]));
  PrintSummary(Summary, Out);
}

void PrintSummary(const TSummary& Summary, std::ostream& Out) {
  // The count of games takes the place of the date.
  Line(Out, "All", std::to_string(Summary.Games) + (Summary.Games == 1 ? " game" : " games"), Summary.All);
  Out << "\n";
  if (Summary.Counted < Summary.Games)
    Out << Printf("* no press at all: %u of the games, left out of the mean and the trend.\n",
                  Summary.Games - Summary.Counted);
  Out << Printf("Best score %u (game %u), mean %.1f. ", Summary.Best, Summary.BestGame, Summary.Mean);
  // With too few games the slope and its error are not shown, only the verdict's words.
  if (Summary.Trend.Verdict == TVerdict::TooFew) {
    Out << "Trend: " << VerdictText(Summary.Trend.Verdict) << ".\n";
  } else {
    Out << Printf("Trend: %+.2f points per game (standard error %.2f): %s.\n", Summary.Trend.Slope,
                  Summary.Trend.SlopeError, VerdictText(Summary.Trend.Verdict));
  }
  const TRow& All = Summary.All;
  if (All.Shown > 0)
    Out << Printf("Targets shown %u, missed entirely %u; hits per target %s, per aim %s.\n", All.Shown, All.Untouched,
                  Percent(All.HitsPerTarget).c_str(), Percent(All.Accuracy).c_str());
  if (All.MeanDX) Out << "Mean offset from the centre: " << OffsetText(All.MeanDX, All.MeanDY) << ".\n";
  // Without levels the second table's heading is left out too.
  if (Summary.Levels.empty()) return;
  // These widths are repeated in the next heading line and in the row format below; all three must
  // change together.
  Out << "\n" << Printf("%5s %8s %5s %9s %11s %10s %10s\n", "", "", "", "", "Hits per", "Median", "Median");
  Out << Printf("%5s %8s %5s %9s %11s %10s %10s\n", "Level", "Targets", "Hits", "Accuracy", "target", "distance",
                "reaction");
  for (const TLevelRow& L : Summary.Levels)
    Out << Printf("%5u %8u %5u %9s %11s %10s %10s\n", unsigned{L.Level}, L.Shown, L.Hits, Percent(L.Accuracy).c_str(),
                  Percent(L.HitsPerTarget).c_str(), Figure(L.MedianDistance, "%.1f px").c_str(),
                  Figure(L.MedianReaction, "%.2f s").c_str());
}

}  // namespace Stats
