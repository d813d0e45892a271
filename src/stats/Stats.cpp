// The figures: pure functions of the games' facts.
#include "Stats.h"

#include <algorithm>
#include <cmath>

namespace Stats {

namespace {

int RingIndex(uint16_t Scored) { return Scored == 10 ? 0 : Scored == 5 ? 1 : 2; }

// Adds one game's presses to a row and its distances and reaction times.
void Count(const TGameFacts& Game, TRow& Row, std::vector<double>& Distances, std::vector<double>& Reactions) {
  for (const Engine::TPress& P : Game.Presses) {
    if (!P.InField) continue;
    if (P.TargetWasHit) {
      ++Row.AfterHit;
      continue;
    }
    Distances.push_back(P.Distance);
    if (P.Scored == 0) {
      ++Row.Misses;
    } else {
      ++Row.Rings[RingIndex(P.Scored)];
      Reactions.push_back(P.SinceBorn / 100.0);
    }
  }
}

void Finish(TRow& Row, std::vector<double>& Distances, std::vector<double>& Reactions) {
  if (Row.Aims() > 0) Row.Accuracy = static_cast<double>(Row.Hits()) / Row.Aims();
  Row.MedianDistance = Median(Distances);
  Row.MedianReaction = Median(Reactions);
}

}  // namespace

const char* VerdictText(TVerdict Verdict) {
  switch (Verdict) {
    case TVerdict::Improving: return "improving";
    case TVerdict::Steady: return "steady";
    case TVerdict::Declining: return "declining";
    case TVerdict::TooFew: break;
  }
  return "too few games for a trend";
}

std::optional<double> Median(std::vector<double>& Values) {
  if (Values.empty()) return std::nullopt;
  const size_t Mid = Values.size() / 2;
  std::nth_element(Values.begin(), Values.begin() + static_cast<std::ptrdiff_t>(Mid), Values.end());
  const double Upper = Values[Mid];
  if (Values.size() % 2 == 1) return Upper;
  const double Lower = *std::max_element(Values.begin(), Values.begin() + static_cast<std::ptrdiff_t>(Mid));
  return (Lower + Upper) / 2;
}

TTrend Trend(const std::vector<uint32_t>& Scores) {
  TTrend T;
  const size_t N = Scores.size();
  if (N == 0) return T;
  double MeanX = 0, MeanY = 0;
  for (size_t I = 0; I < N; ++I) {
    MeanX += static_cast<double>(I + 1);
    MeanY += Scores[I];
  }
  MeanX /= static_cast<double>(N);
  MeanY /= static_cast<double>(N);
  double Sxx = 0, Sxy = 0;
  for (size_t I = 0; I < N; ++I) {
    const double DX = static_cast<double>(I + 1) - MeanX;
    Sxx += DX * DX;
    Sxy += DX * (Scores[I] - MeanY);
  }
  T.Slope = Sxx > 0 ? Sxy / Sxx : 0;
  T.Intercept = MeanY - T.Slope * MeanX;
  if (N < 3) return T;
  double Residuals = 0;
  for (size_t I = 0; I < N; ++I) {
    const double E = Scores[I] - (T.Intercept + T.Slope * static_cast<double>(I + 1));
    Residuals += E * E;
  }
  T.SlopeError = std::sqrt(Residuals / static_cast<double>(N - 2) / Sxx);
  const bool Counts = std::abs(T.Slope) > 2 * T.SlopeError;
  T.Verdict = !Counts ? TVerdict::Steady : T.Slope > 0 ? TVerdict::Improving : TVerdict::Declining;
  return T;
}

TRow GameRow(const TGameFacts& Game) {
  TRow Row;
  std::vector<double> Distances, Reactions;
  Count(Game, Row, Distances, Reactions);
  Finish(Row, Distances, Reactions);
  Row.Score = Game.Score;
  Row.Level = Game.Level;
  return Row;
}

TSummary Summarise(const std::vector<TGameFacts>& Games) {
  TSummary S;
  std::vector<double> Distances, Reactions;
  std::vector<uint32_t> Scores;
  Scores.reserve(Games.size());
  for (const TGameFacts& G : Games) {
    Count(G, S.All, Distances, Reactions);
    S.All.Score += G.Score;
    S.All.Level = std::max(S.All.Level, G.Level);
    Scores.push_back(G.Score);
    ++S.Games;
    if (S.BestGame == 0 || G.Score > S.Best) {
      S.Best = G.Score;
      S.BestGame = S.Games;
    }
  }
  Finish(S.All, Distances, Reactions);
  if (S.Games > 0) S.Mean = static_cast<double>(S.All.Score) / S.Games;
  S.Trend = Trend(Scores);
  return S;
}

TCharts Charts(const std::vector<TGameFacts>& Games) {
  TCharts C;
  for (const TGameFacts& G : Games) {
    for (const Engine::TPress& P : G.Presses) {
      if (!P.InField) continue;
      C.Dots.push_back({static_cast<int16_t>(P.X - P.CentreX), static_cast<int16_t>(P.Y - P.CentreY), P.Scored,
                        P.TargetWasHit});
      if (!P.TargetWasHit && P.Scored > 0) {
        // In whole ticks, so that a bin's edge is exact.
        const int32_t Bin = std::clamp<int32_t>(P.SinceBorn / 10, 0, BinCount - 1);
        ++C.Bins[Bin];
      }
    }
    C.Scores.push_back(G.Score);
  }
  C.Trend = Trend(C.Scores);
  if (!Games.empty()) {
    C.First = Games.front().Played;
    C.Last = Games.back().Played;
  }
  return C;
}

void SortByDate(std::vector<TGameFacts>& Games) {
  std::stable_sort(Games.begin(), Games.end(), [](const TGameFacts& A, const TGameFacts& B) {
    return A.Played != B.Played ? A.Played < B.Played : A.Name < B.Name;
  });
}

}  // namespace Stats
