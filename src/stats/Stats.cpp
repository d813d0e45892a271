// The figures: pure functions of the games' facts.
#include "stats/Stats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string_view>

#include "platform/Clock.h"

namespace Stats {

namespace {

// Any score but 10 and 5 falls to the last ring, so a press that scored 0 must be sorted out
// before, as Count does.
int RingIndex(uint16_t Scored) { return Scored == 10 ? 0 : Scored == 5 ? 1 : 2; }

// What a game's row gathers before its medians and means: its own few
// values, whose medians come from sorting them.
struct TGather {
  std::vector<double> Distances, Reactions;
  double SumDX = 0, SumDY = 0;
  void Distance(uint16_t D) { Distances.push_back(D); }
  // Ticks are hundredths of a second: 57 becomes 0.57 s.
  void Reaction(int32_t SinceBorn) { Reactions.push_back(SinceBorn / 100.0); }
  std::optional<double> MedianDistance() { return Median(Distances); }
  std::optional<double> MedianReaction() { return Median(Reactions); }
};

// Whole numbers by how often each came: the median of a million of them
// without sorting any. Those outside the dense range are kept as they are.
class TCounts {
 public:
  void Add(int32_t V) {
    ++N;
    // The limit keeps Dense at 65536 counters at most, however large a stray value is; negative
    // values could not index it at all.
    if (V < 0 || V >= DenseLimit) {
      Others.push_back(V);
      return;
    }
    const auto U = static_cast<size_t>(V);
    // Dense reaches only to the largest value met so far: a first value of 300 makes 301 counters,
    // all zero but the last.
    if (U >= Dense.size()) Dense.resize(U + 1);
    ++Dense[U];
  }
  // As Median of the values each divided by Scale: distances and times
  // keep their order when divided, so the middle ones are the same.
  std::optional<double> Median(double Scale) {
    // For 3, 3, 8 and 70000, N is 4 and Mid is 2: At(2) is 8 and At(1) is 3, so the median is 5.5
    // before scaling. Others has to be sorted before At is called.
    if (N == 0) return std::nullopt;
    std::sort(Others.begin(), Others.end());
    const size_t Mid = N / 2;
    const double Upper = At(Mid) / Scale;
    if (N % 2 == 1) return Upper;
    const double Lower = At(Mid - 1) / Scale;
    return (Lower + Upper) / 2;
  }

 private:
  static constexpr int32_t DenseLimit = 1 << 16;
  std::vector<uint32_t> Dense;
  std::vector<int32_t> Others;  // sorted by Median
  size_t N = 0;                 // no more than the values a vector holds
  // The K-th smallest, from 0.
  int32_t At(size_t K) const {
    // The order is the negative values, then the dense ones, then those from DenseLimit up. K is
    // counted down past each group, so whatever is left after the loop indexes the large values
    // behind the negative ones.
    const auto Below = static_cast<size_t>(std::lower_bound(Others.begin(), Others.end(), 0) - Others.begin());
    if (K < Below) return Others[K];
    K -= Below;
    for (size_t V = 0; V < Dense.size(); ++V) {
      if (K < Dense[V]) return static_cast<int32_t>(V);
      K -= Dense[V];
    }
    return Others[Below + K];
  }
};

// What the row over all games and each level gathers: too many values to
// sort, but whole pixels and whole ticks.
struct TTally {
  // The members carry the same names as TGather's, because the templates Count and Finish work on
  // either.
  TCounts Distances, Reactions;
  double SumDX = 0, SumDY = 0;
  void Distance(uint16_t D) { Distances.Add(D); }
  void Reaction(int32_t SinceBorn) { Reactions.Add(SinceBorn); }
  std::optional<double> MedianDistance() { return Distances.Median(1); }
  // The values stay in ticks until here; dividing by 100 gives seconds, the unit TGather uses.
  std::optional<double> MedianReaction() { return Reactions.Median(100); }
};

// Count makes the same two tests itself, since it also counts the presses after a hit; a change to
// what an aim is must be made in both.
bool IsAim(const Engine::TPress& P) { return P.InField && !P.TargetWasHit; }

// No press at all, so no points either (facts that hold points without
// presses are of a game played all the same).
bool AnyPress(const TGameFacts& Game) { return !Game.Presses.empty() || Game.Score > 0; }

// The births of the targets some aim fell on, in order, each once.
std::vector<int32_t> AimedAt(const TGameFacts& Game) {
  // A press at tick 500 on a target 80 ticks old gives the birth 420, which Count looks for among
  // the targets' SinceStart. The subtraction is made in 64 bits so that it cannot overflow.
  std::vector<int32_t> Births;
  for (const Engine::TPress& P : Game.Presses)
    if (IsAim(P)) Births.push_back(Platform::Wrap32(int64_t{P.SinceStart} - P.SinceBorn));
  // std::unique drops only equal neighbours, and the binary search in Count relies on this order
  // too.
  std::sort(Births.begin(), Births.end());
  Births.erase(std::unique(Births.begin(), Births.end()), Births.end());
  return Births;
}

// Adds one game's presses and targets to a row and its gatherings.
template <typename TG>
void Count(const TGameFacts& Game, TRow& Row, TG& G) {
  // Everything here is added to what Row and G already hold, so Summarise can pass the same pair
  // for game after game. Ratios and medians wait for Finish.
  for (const Engine::TPress& P : Game.Presses) {
    if (!P.InField) continue;
    // A press on a target already hit is counted but kept out of the distances, the offsets and
    // the reaction times.
    if (P.TargetWasHit) {
      ++Row.AfterHit;
      continue;
    }
    G.Distance(P.Distance);
    G.SumDX += P.X - P.CentreX;
    G.SumDY += P.Y - P.CentreY;
    // A miss has added its distance and offset above, but it has no reaction time: that is taken
    // from scoring presses only.
    if (P.Scored == 0) {
      ++Row.Misses;
    } else {
      ++Row.Rings[RingIndex(P.Scored)];
      G.Reaction(P.SinceBorn);
    }
  }
  const std::vector<int32_t> Aimed = AimedAt(Game);
  // A target is untouched when no aim fell on it at all; one that was aimed at and missed does not
  // count as such.
  Row.Shown += static_cast<uint32_t>(Game.Targets.size());
  for (const Engine::TShown& T : Game.Targets)
    if (!std::binary_search(Aimed.begin(), Aimed.end(), T.SinceStart)) ++Row.Untouched;
}

// Call it after the last Count. Each ratio is worked out only when its divisor is above zero, and
// the medians are none when nothing was gathered.
template <typename TG>
void Finish(TRow& Row, TG& G) {
  if (Row.Aims() > 0) {
    Row.Accuracy = static_cast<double>(Row.Hits()) / Row.Aims();
    Row.MeanDX = G.SumDX / Row.Aims();
    Row.MeanDY = G.SumDY / Row.Aims();
  }
  if (Row.Shown > 0) Row.HitsPerTarget = static_cast<double>(Row.Hits()) / Row.Shown;
  Row.MedianDistance = G.MedianDistance();
  Row.MedianReaction = G.MedianReaction();
}

// Targets and aims go to the level they carry themselves, not to the one the game ended on. A slot
// is a pointer, so only levels that were met pay for a tally, and 256 slots cover every value of
// the 8-bit level.
std::vector<TLevelRow> Levels(const std::vector<TGameFacts>& Games) {
  // By level, each one played made when first met.
  std::vector<std::unique_ptr<std::pair<TLevelRow, TTally>>> By(256);
  const auto Level = [&By](uint8_t L) -> std::pair<TLevelRow, TTally>& {
    if (!By[L]) By[L] = std::make_unique<std::pair<TLevelRow, TTally>>();
    return *By[L];
  };
  for (const TGameFacts& Game : Games) {
    for (const Engine::TShown& T : Game.Targets) ++Level(T.Level).first.Shown;
    for (const Engine::TPress& P : Game.Presses) {
      if (!IsAim(P)) continue;
      // A reference to the slot: with a copy, the counts below would be lost.
      auto& [L, G] = Level(P.Level);
      ++L.Aims;
      G.Distance(P.Distance);
      if (P.Scored > 0) {
        ++L.Hits;
        G.Reaction(P.SinceBorn);
      }
    }
  }
  std::vector<TLevelRow> Out;
  // Walking the slots by index puts the levels in rising order; the index is also the only source
  // of the level's number.
  for (size_t Played = 0; Played < By.size(); ++Played) {
    if (!By[Played]) continue;
    auto& [L, G] = *By[Played];
    L.Level = static_cast<uint8_t>(Played);
    if (L.Aims > 0) L.Accuracy = static_cast<double>(L.Hits) / L.Aims;
    if (L.Shown > 0) L.HitsPerTarget = static_cast<double>(L.Hits) / L.Shown;
    L.MedianDistance = G.MedianDistance();
    L.MedianReaction = G.MedianReaction();
    Out.push_back(L);
  }
  return Out;
}

}  // namespace

// TooFew, and any value outside the enum, end at the last return, so the result is never null.
const char* VerdictText(TVerdict Verdict) {
  switch (Verdict) {
    case TVerdict::Improving: return "improving";
    case TVerdict::Steady: return "steady";
    case TVerdict::Declining: return "declining";
    case TVerdict::TooFew: break;
  }
  return "too few games for a trend";
}

// Reorders Values. After nth_element nothing before Mid is larger than the value at Mid, so for an
// even count the lower middle one is the largest of that front part. For 4, 1, 3, 2 the upper is 3
// and the lower 2, which gives 2.5.
std::optional<double> Median(std::vector<double>& Values) {
  if (Values.empty()) return std::nullopt;
  const size_t Mid = Values.size() / 2;
  std::nth_element(Values.begin(), Values.begin() + static_cast<std::ptrdiff_t>(Mid), Values.end());
  const double Upper = Values[Mid];
  if (Values.size() % 2 == 1) return Upper;
  const double Lower = *std::max_element(Values.begin(), Values.begin() + static_cast<std::ptrdiff_t>(Mid));
  return (Lower + Upper) / 2;
}

// A least-squares line through the scores by game number, counted from 1. Games marked in Left are
// dropped but the others keep their numbers, so a gap stays a gap; entries beyond the end of Left
// count as kept. Scores 10, 20, 60 have the means 2 and 30, Sxx 2 and Sxy 50: slope 25, intercept
// -20.
TTrend Trend(const std::vector<uint32_t>& Scores, const std::vector<bool>& Left) {
  TTrend T;
  std::vector<size_t> Kept;
  for (size_t I = 0; I < Scores.size(); ++I)
    if (I >= Left.size() || !Left[I]) Kept.push_back(I);
  const size_t N = Kept.size();
  if (N == 0) return T;
  double MeanX = 0, MeanY = 0;
  for (const size_t I : Kept) {
    MeanX += static_cast<double>(I + 1);
    MeanY += Scores[I];
  }
  MeanX /= static_cast<double>(N);
  MeanY /= static_cast<double>(N);
  double Sxx = 0, Sxy = 0;
  for (const size_t I : Kept) {
    const double DX = static_cast<double>(I + 1) - MeanX;
    Sxx += DX * DX;
    Sxy += DX * (Scores[I] - MeanY);
  }
  // The game numbers differ, so Sxx is zero only for a single game; its line is flat through its
  // score.
  T.Slope = Sxx > 0 ? Sxy / Sxx : 0;
  T.Intercept = MeanY - T.Slope * MeanX;
  // Two points lie on their line exactly and would make N - 2 zero below, so the error and the
  // verdict stay as T was made with.
  if (N < 3) return T;
  double Residuals = 0;
  for (const size_t I : Kept) {
    const double E = Scores[I] - (T.Intercept + T.Slope * static_cast<double>(I + 1));
    Residuals += E * E;
  }
  T.SlopeError = std::sqrt(Residuals / static_cast<double>(N - 2) / Sxx);
  // The slope has to exceed twice its standard error. For 10, 20, 60 the squared residuals sum to
  // 150, the error is about 8.66, and 25 is above 17.3: improving. Equal scores give 0 > 0, which
  // is false, and so steady.
  const bool Counts = std::abs(T.Slope) > 2 * T.SlopeError;
  T.Verdict = !Counts ? TVerdict::Steady : T.Slope > 0 ? TVerdict::Improving : TVerdict::Declining;
  return T;
}

TRow GameRow(const TGameFacts& Game) {
  TRow Row;
  TGather G;
  Count(Game, Row, G);
  Finish(Row, G);
  Row.Score = Game.Score;
  Row.Level = Game.Level;
  Row.NoPress = !AnyPress(Game);
  return Row;
}

// Games without a press still count in Games and in the row over all, but not in the mean or the
// trend. The medians are over all the presses together, not over the games' own medians.
TSummary Summarise(const std::vector<TGameFacts>& Games) {
  TSummary S;
  TTally Gathered;
  std::vector<uint32_t> Scores;
  std::vector<bool> Left;
  Scores.reserve(Games.size());
  uint64_t CountedScore = 0;
  for (const TGameFacts& G : Games) {
    Count(G, S.All, Gathered);
    S.All.Score += G.Score;
    S.All.Level = std::max(S.All.Level, G.Level);
    Scores.push_back(G.Score);
    Left.push_back(!AnyPress(G));
    ++S.Games;
    if (!Left.back()) {
      ++S.Counted;
      CountedScore += G.Score;
    }
    // BestGame 0 means none yet, so the first game is taken even with a score of 0. Only a higher
    // score replaces it: of 30, 50, 50 the second game is the best.
    if (S.BestGame == 0 || G.Score > S.Best) {
      S.Best = G.Score;
      S.BestGame = S.Games;
    }
  }
  Finish(S.All, Gathered);
  S.All.NoPress = S.Counted == 0;
  if (S.Counted > 0) S.Mean = static_cast<double>(CountedScore) / S.Counted;
  S.Trend = Trend(Scores, Left);
  S.Levels = Levels(Games);
  return S;
}

std::string OffsetText(const std::optional<double>& DX, const std::optional<double>& DY) {
  if (!DX || !DY) return std::string();
  // Rounded first, so that a tiny offset is "0.0 px", neither way.
  const auto Side = [](double V, const char* Less, const char* More) {
    char Buffer[48];
    // An offset of -0.04 rounds to 0 and gets no side; -3.26 across reads "3.3 px left".
    const double Shown = std::round(std::abs(V) * 10) / 10;
    std::snprintf(Buffer, sizeof Buffer, "%.1f px%s%s", Shown, Shown == 0 ? "" : " ",
                  Shown == 0 ? ""
                  : V < 0    ? Less
                             : More);
    return std::string(Buffer);
  };
  // Screen y grows downwards: a positive DY is below the centre.
  return Side(*DX, "left", "right") + ", " + Side(*DY, "high", "low");
}

// Each press in the field becomes a dot, misses and presses after a hit included, but only scoring
// ones enter the bins. Scores and NoPress grow together, one entry a game, so that Trend can match
// them by index.
TCharts Charts(const std::vector<TGameFacts>& Games) {
  TCharts C;
  for (const TGameFacts& G : Games) {
    for (const Engine::TPress& P : G.Presses) {
      if (!P.InField) continue;
      C.Dots.push_back(
          {static_cast<int16_t>(P.X - P.CentreX), static_cast<int16_t>(P.Y - P.CentreY), P.Scored, P.TargetWasHit});
      if (!P.TargetWasHit && P.Scored > 0) {
        // In whole ticks, so that a bin's edge is exact.
        const int32_t Bin = std::clamp<int32_t>(P.SinceBorn / 10, 0, BinCount - 1);
        // A reaction of 57 ticks lands in bin 5, which holds 50 to 59. Slower ones than the bins
        // reach are counted in the last, and a negative time in the first.
        ++C.Bins[Bin];
      }
    }
    C.Scores.push_back(G.Score);
    C.NoPress.push_back(!AnyPress(G));
  }
  C.Trend = Trend(C.Scores, C.NoPress);
  // First and Last are simply the ends of the list, so the games must already be sorted by date.
  if (!Games.empty()) {
    C.First = Games.front().Played;
    C.Last = Games.back().Played;
  }
  return C;
}

// In the order of the layer numbers that DotPlaces gives out; the two must change together.
const char* const LayerNames[LayerCount] = {"after", "miss", "1", "5", "10"};

// Keeps each pixel once per layer, however many presses fell on it, so the result is bounded by
// the size of the grid and not by the number of games.
std::vector<std::vector<TPlace>> DotPlaces(const TCharts& Charts) {
  constexpr int Side = 2 * DotRange + 1;
  std::vector<std::vector<TPlace>> Layers(LayerCount);
  std::vector<bool> Taken(static_cast<size_t>(LayerCount * Side * Side));
  for (const TDot& D : Charts.Dots) {
    // A press after a hit goes to layer 0 whatever it scored, hence that test comes first.
    const int Layer = D.AfterHit ? 0 : D.Scored == 0 ? 1 : D.Scored == 1 ? 2 : D.Scored == 5 ? 3 : 4;
    const int X = std::clamp<int>(D.DX, -DotRange, DotRange), Y = std::clamp<int>(D.DY, -DotRange, DotRange);
    // Adding DotRange turns -DotRange..DotRange into 0..Side - 1, so each layer, row and column
    // has a flag of its own.
    const size_t Spot = static_cast<size_t>((Layer * Side + Y + DotRange) * Side + X + DotRange);
    if (Taken[Spot]) continue;
    Taken[Spot] = true;
    Layers[static_cast<size_t>(Layer)].push_back({static_cast<int8_t>(X), static_cast<int8_t>(Y)});
  }
  return Layers;
}

bool IsFar(const TDot& D) { return std::abs(D.DX) > DotRange || std::abs(D.DY) > DotRange; }

// Without this filter DotPlaces would clamp the far presses onto the edge. Only Dots is filled,
// since DotPlaces reads nothing else.
std::vector<std::vector<TPlace>> NearPlaces(const TCharts& Charts) {
  TCharts Near;
  std::copy_if(Charts.Dots.begin(), Charts.Dots.end(), std::back_inserter(Near.Dots),
               [](const TDot& D) { return !IsFar(D); });
  return DotPlaces(Near);
}

// A coordinate beyond DotRange moves out to FarAt on its side while the other one is kept, so the
// mark still shows the direction. FarAt must not be less than DotRange, or kept coordinates would
// fall outside Taken. All scores share one grid here: a far hit and a far miss at one place give
// one mark.
std::vector<TPlace> FarPlaces(const TCharts& Charts) {
  constexpr int Side = 2 * FarAt + 1;
  std::vector<TPlace> Places;
  std::vector<bool> Taken(static_cast<size_t>(Side * Side));
  const auto Place = [](int V) { return V > DotRange ? FarAt : V < -DotRange ? -FarAt : V; };
  for (const TDot& D : Charts.Dots) {
    if (!IsFar(D)) continue;
    const int X = Place(D.DX), Y = Place(D.DY);
    const size_t Spot = static_cast<size_t>((Y + FarAt) * Side + X + FarAt);
    if (Taken[Spot]) continue;
    Taken[Spot] = true;
    Places.push_back({static_cast<int8_t>(X), static_cast<int8_t>(Y)});
  }
  return Places;
}

std::vector<TCell> DensityCells(const TCharts& Charts) {
  // The cells cover -DotRange to DotRange - 1: a press on the edge's
  // last pixel has no cell.
  constexpr int Cells = 2 * DotRange / DensityCell;
  std::vector<uint32_t> Count(static_cast<size_t>(Cells * Cells));
  for (const TDot& D : Charts.Dots) {
    if (std::abs(D.DX) >= DotRange || std::abs(D.DY) >= DotRange) continue;
    // The shift comes before the division because integer division rounds towards zero: otherwise
    // presses just left and just right of the centre would share a cell. DensityCell must divide 2
    // * DotRange evenly for the indices to stay inside Count.
    ++Count[static_cast<size_t>((D.DY + DotRange) / DensityCell * Cells + (D.DX + DotRange) / DensityCell)];
  }
  std::vector<TCell> Out;
  for (int Row = 0; Row < Cells; ++Row)
    for (int Col = 0; Col < Cells; ++Col)
      if (const uint32_t N = Count[static_cast<size_t>(Row * Cells + Col)])
        Out.push_back(
            {static_cast<int8_t>(Col * DensityCell - DotRange), static_cast<int8_t>(Row * DensityCell - DotRange), N});
  return Out;
}

bool NameBefore(const std::string& A, const std::string& B) {
  // Names without their extension, numbers by value: games recorded in the
  // same second are "X.replay", "X-2.replay", ... "X-10.replay".
  const auto Stem = [](const std::string& Name) {
    const size_t Slash = Name.find_last_of('/');
    const size_t Dot = Name.find_last_of('.');
    // The dot counts only in the last part of the path and not as its first character, so
    // "a.b/game" and ".game" stay whole.
    return Dot != std::string::npos && (Slash == std::string::npos || Dot > Slash + 1) ? Name.substr(0, Dot) : Name;
  };
  const std::string X = Stem(A), Y = Stem(B);
  const auto Digit = [](char C) { return C >= '0' && C <= '9'; };
  size_t I = 0, J = 0;
  while (I < X.size() && J < Y.size()) {
    if (Digit(X[I]) && Digit(Y[J])) {
      size_t EndI = I, EndJ = J;
      while (EndI < X.size() && Digit(X[EndI])) ++EndI;
      while (EndJ < Y.size() && Digit(Y[EndJ])) ++EndJ;
      // By value: leading zeros aside, the longer run is the larger number.
      const size_t SkipI = std::min(X.find_first_not_of('0', I), EndI),
                   SkipJ = std::min(Y.find_first_not_of('0', J), EndJ);
      // A run of zeros leaves an empty view, smaller than any other number. The min above stops
      // the skipping at the run's end, since the search itself would go on past it or return npos.
      const std::string_view NI(X.data() + SkipI, EndI - SkipI), NJ(Y.data() + SkipJ, EndJ - SkipJ);
      if (NI.size() != NJ.size()) return NI.size() < NJ.size();
      // With equal lengths, comparing as text is comparing by value; no run is converted, so none
      // is too long. "X-2" and "X-10" are already settled by length, 1 against 2.
      if (NI != NJ) return NI < NJ;
      I = EndI;
      J = EndJ;
    } else {
      if (X[I] != Y[J]) return X[I] < Y[J];
      ++I;
      ++J;
    }
  }
  // One name is used up: the one with less left goes first, so "X" precedes "X-2". Names such as
  // "7" and "007" come out equal.
  return X.size() - I < Y.size() - J;
}

bool PlayedBefore(const TGameFacts& A, const TGameFacts& B) {
  return A.Played != B.Played ? A.Played < B.Played : NameBefore(A.Name, B.Name);
}

// Stable, so games equal in date and name keep the order they came in. Main sorts with the same
// PlayedBefore, which keeps the numbering of both in step.
void SortByDate(std::vector<TGameFacts>& Games) { std::stable_sort(Games.begin(), Games.end(), PlayedBefore); }

}  // namespace Stats
