// The figures and the chart data as JSON, for the web page's charts.
#include <cstdio>
#include <string>

#include "stats/ChartColours.h"
#include "stats/Stats.h"

namespace Stats {

namespace {

void Text(std::string& Out, const std::string& S) {
  Out += '"';
  for (const char C : S) {
    // Where char is signed, a byte above 0x7F is negative and would pass for a control character
    // in the test below.
    const auto U = static_cast<unsigned char>(C);
    if (C == '"' || C == '\\') {
      Out += '\\';
      Out += C;
    } else if (U < 0x20) {
      char Escape[8];
      std::snprintf(Escape, sizeof Escape, "\\u%04x", U);
      Out += Escape;
    } else {
      Out += C;
    }
  }
  Out += '"';
}

// Ten significant digits at most: 2.0 / 3 is written 0.6666666667. JSON has no word for infinity
// or NaN, so V must be finite.
void Number(std::string& Out, double V) {
  char Buffer[32];
  std::snprintf(Buffer, sizeof Buffer, "%.10g", V);
  Out += Buffer;
}

void Maybe(std::string& Out, const std::optional<double>& V) {
  if (V)
    Number(Out, *V);
  else
    Out += "null";
}

std::string DateText(const TDate& D) {
  char Buffer[32];
  std::snprintf(Buffer, sizeof Buffer, "%04u-%02u-%02u %02u:%02u:%02u", unsigned{D.Year}, unsigned{D.Month},
                unsigned{D.Day}, unsigned{D.Hour}, unsigned{D.Minute}, unsigned{D.Second});
  return Buffer;
}

// ,"Name": then its value; a figure without what it is made of is null.
void Key(std::string& Out, const char* Name) {
  // The comma comes first, so an object must already hold a member before its first Key; Row
  // writes "score" by hand for that reason, and Json does the same with a level's "level".
  Out += ",\"";
  Out += Name;
  Out += "\":";
}
void Key(std::string& Out, const char* Name, uint32_t V) {
  Key(Out, Name);
  Out += std::to_string(V);
}
void Key(std::string& Out, const char* Name, const std::optional<double>& V) {
  Key(Out, Name);
  Maybe(Out, V);
}

// Writes the members without the braces, so the caller opens and closes the object and may put
// members of its own in front, as Json does with a game's "name" and "played".
void Row(std::string& Out, const TRow& R) {
  Out += "\"score\":" + std::to_string(R.Score);
  Out += ",\"rings\":[" + std::to_string(R.Rings[0]) + "," + std::to_string(R.Rings[1]) + "," +
         std::to_string(R.Rings[2]) + "]";
  Key(Out, "misses", R.Misses);
  Key(Out, "afterHit", R.AfterHit);
  Key(Out, "accuracy", R.Accuracy);
  Key(Out, "medianDistance", R.MedianDistance);
  Key(Out, "medianReaction", R.MedianReaction);
  Key(Out, "level", R.Level);
  Key(Out, "shown", R.Shown);
  Key(Out, "untouched", R.Untouched);
  Key(Out, "hitsPerTarget", R.HitsPerTarget);
  Key(Out, "meanX", R.MeanDX);
  Key(Out, "meanY", R.MeanDY);
  // The offset is put into words by OffsetText; without an aim the text is empty, while "meanX"
  // and "meanY" are null.
  Key(Out, "offset");
  Text(Out, OffsetText(R.MeanDX, R.MeanDY));
  Key(Out, "noPress");
  Out += R.NoPress ? "true" : "false";
}

}  // namespace

// Games must come in playing order: the trend, "bestGame" and the first and last dates all go by a
// game's position in the list.
std::string Json(const std::vector<TGameFacts>& Games, const std::vector<TSkipped>& Skipped) {
  const TSummary S = Summarise(Games);
  const TCharts C = Charts(Games);
  std::string Out = "{\"games\":[";
  for (size_t I = 0; I < Games.size(); ++I) {
    Out += I == 0 ? "{" : ",{";
    Out += "\"name\":";
    Text(Out, Games[I].Name);
    Out += ",\"played\":";
    Text(Out, DateText(Games[I].Played));
    Out += ",";
    Row(Out, GameRow(Games[I]));
    Out += "}";
  }
  Out += "],\"all\":{";
  Row(Out, S.All);
  Out += "},\"levels\":[";
  for (size_t I = 0; I < S.Levels.size(); ++I) {
    const TLevelRow& L = S.Levels[I];
    Out += (I == 0 ? "{\"level\":" : ",{\"level\":") + std::to_string(L.Level);
    Key(Out, "shown", L.Shown);
    Key(Out, "aims", L.Aims);
    Key(Out, "hits", L.Hits);
    Key(Out, "accuracy", L.Accuracy);
    Key(Out, "hitsPerTarget", L.HitsPerTarget);
    Key(Out, "medianDistance", L.MedianDistance);
    Key(Out, "medianReaction", L.MedianReaction);
    Out += "}";
  }
  Out += "],\"counted\":" + std::to_string(S.Counted);
  // "bestGame" counts from 1 in the order of "games", so a reader subtracts 1 to index that array.
  Out += ",\"best\":" + std::to_string(S.Best) + ",\"bestGame\":" + std::to_string(S.BestGame) + ",\"mean\":";
  Number(Out, S.Mean);
  Out += ",\"trend\":{\"slope\":";
  Number(Out, S.Trend.Slope);
  Out += ",\"intercept\":";
  Number(Out, S.Trend.Intercept);
  Out += ",\"error\":";
  Number(Out, S.Trend.SlopeError);
  Out += ",\"verdict\":";
  Text(Out, VerdictText(S.Trend.Verdict));
  Out += "},\"binSeconds\":";
  Number(Out, BinSeconds);
  Out += ",\"bins\":[";
  for (int B = 0; B < BinCount; ++B) Out += (B == 0 ? "" : ",") + std::to_string(C.Bins[B]);
  Out += "],\"scores\":[";
  for (size_t I = 0; I < C.Scores.size(); ++I) Out += (I == 0 ? "" : ",") + std::to_string(C.Scores[I]);
  Out += "],\"dotRange\":" + std::to_string(DotRange) + ",\"ringRadii\":[";
  for (int R = 0; R < Engine::RingCount; ++R) Out += (R == 0 ? "" : ",") + std::to_string(Engine::RingRadius[R]);
  Out += "],\"places\":{";
  // The far presses are crosses in the margin, not dots on the edge.
  const std::vector<std::vector<TPlace>> Places = NearPlaces(C);
  for (int L = 0; L < LayerCount; ++L) {
    Out += L == 0 ? "" : ",";
    Text(Out, LayerNames[L]);
    Out += ":[";
    bool First = true;
    for (const TPlace& P : Places[static_cast<size_t>(L)]) {
      // The places are one flat list of x and y in turn: (-3, 7) and (0, 2) give [-3,7,0,2].
      // std::to_string widens the 8-bit values to int, so they come out as numbers, not
      // characters.
      Out += (First ? "" : ",") + std::to_string(P.DX) + "," + std::to_string(P.DY);
      First = false;
    }
    Out += "]";
  }
  Out += "},\"densityCell\":" + std::to_string(DensityCell) + ",\"cells\":[";
  bool First = true;
  // Flat as well, but in threes: a cell's left edge, its top edge and its count of presses.
  for (const TCell& Cell : DensityCells(C)) {
    Out +=
        (First ? "" : ",") + std::to_string(Cell.X0) + "," + std::to_string(Cell.Y0) + "," + std::to_string(Cell.Count);
    First = false;
  }
  Out += "],\"farAt\":" + std::to_string(FarAt) + ",\"farEdge\":" + std::to_string(FarEdge) + ",\"far\":[";
  // Set again for the new list; otherwise "far" would open with a comma whenever a cell was
  // written before it.
  First = true;
  for (const TPlace& P : FarPlaces(C)) {
    Out += (First ? "" : ",") + std::to_string(P.DX) + "," + std::to_string(P.DY);
    First = false;
  }
  Out += "],\"first\":";
  // Charts sets the two dates only when there are games, so an empty text stands for no date.
  Text(Out, Games.empty() ? std::string() : DateText(C.First));
  Out += ",\"last\":";
  Text(Out, Games.empty() ? std::string() : DateText(C.Last));
  Out += ",\"colours\":{";
  for (int K = 0; K < ChartColour::Count; ++K) {
    const TChartColour& Colour = ChartColours[K];
    // Exactly "#", six digits and the closing zero; the parts are 8-bit, so none takes more than
    // two digits. For "ring10", 213, 94, 0 becomes #d55e00.
    char Hex[8];
    std::snprintf(Hex, sizeof Hex, "#%02x%02x%02x", unsigned{Colour.R}, unsigned{Colour.G}, unsigned{Colour.B});
    Out += K == 0 ? "" : ",";
    Text(Out, Colour.Name);
    Out += ":";
    Text(Out, Hex);
  }
  Out += "},\"skipped\":[";
  for (size_t I = 0; I < Skipped.size(); ++I) {
    Out += I == 0 ? "{\"name\":" : ",{\"name\":";
    Text(Out, Skipped[I].Name);
    Out += ",\"why\":";
    Text(Out, Skipped[I].Why);
    Out += "}";
  }
  Out += "]}";
  return Out;
}

}  // namespace Stats
