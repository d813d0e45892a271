// Aim statistics from recorded games: what each game's re-run reports about
// its presses, turned into a table per game, figures over all games and the
// data of three charts. The figures, the chart data and the JSON are pure
// functions of the games' facts (Median and SortByDate reorder what they
// are given); reading the facts (ReadReplay, FolderJson, the cache and
// CachePath) and Main use the file system and the environment.
//
// What the figures count, from Engine::TPress (one look CheckMouse took at
// the presses since its previous look):
// - a look whose pointer was outside the field (the button bar, the status
//   row) is no aim and counts nowhere;
// - a look in the field at a target already scored is a press "after a hit":
//   the game ignores it, so it is neither a hit nor a miss; the dot chart
//   shows it in grey;
// - every other look in the field is an aim: a hit when it scored (10, 5 or
//   1 by its ring), a miss when it scored 0 (30 px or more from the centre);
// - accuracy is hits / aims; the median distance is over all aims, as the
//   game rounds it; the reaction time is the time from a target's
//   appearance to the aim that hit it;
// - a target shown is one that appeared while the game ran (Engine::TShown);
//   it was missed entirely when no aim fell on it (an aim's target is the
//   one born SinceStart - SinceBorn into the game); hits per target are
//   hits / targets shown, beside the accuracy's hits per aim;
// - the mean offset is over all aims, from the target's centre, y down;
// - a game without any press is kept in the table, marked, but left out of
//   the mean score and the trend.
// When several presses fall between two looks only the last one is seen,
// by the game as here.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/Engine.h"

namespace Stats {

struct TDate {
  uint16_t Year = 0;
  uint8_t Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
  auto operator<=>(const TDate&) const = default;
};

// What one recorded game's re-run yielded.
struct TGameFacts {
  std::string Name;  // the file it came from
  TDate Played;
  uint16_t Score = 0;
  uint8_t Level = 0;
  std::vector<Engine::TPress> Presses;
  std::vector<Engine::TShown> Targets;
};

// One row of the table.
struct TRow {
  uint32_t Score = 0;      // over all games: their sum
  uint32_t Rings[3] = {};  // hits scoring 10, 5, 1
  uint32_t Misses = 0;
  uint32_t AfterHit = 0;  // presses at a target already scored
  uint8_t Level = 0;      // over all games: the highest
  uint32_t Aims() const { return Rings[0] + Rings[1] + Rings[2] + Misses; }
  uint32_t Hits() const { return Rings[0] + Rings[1] + Rings[2]; }
  std::optional<double> Accuracy;        // 0..1, none without aims
  std::optional<double> MedianDistance;  // pixels, none without aims
  std::optional<double> MedianReaction;  // seconds, none without hits
  uint32_t Shown = 0;                    // targets that appeared
  uint32_t Untouched = 0;                // of those, the targets no aim fell on
  std::optional<double> HitsPerTarget;   // 0..1, none without targets
  std::optional<double> MeanDX, MeanDY;  // pixels, y down; none without aims
  bool NoPress = false;                  // a game without any press
};

// The figures of the aims and targets of one level.
struct TLevelRow {
  uint8_t Level = 0;
  uint32_t Shown = 0, Aims = 0, Hits = 0;
  std::optional<double> Accuracy, HitsPerTarget, MedianDistance, MedianReaction;
};

// A least-squares line through the scores against the game's number (1, 2,
// ... in the order played).
enum class TVerdict { TooFew, Improving, Steady, Declining };
struct TTrend {
  double Slope = 0;       // points per game
  double Intercept = 0;   // the line's score at game 0
  double SlopeError = 0;  // standard error of the slope
  TVerdict Verdict = TVerdict::TooFew;
};
const char* VerdictText(TVerdict Verdict);

struct TSummary {
  TRow All;
  uint32_t Games = 0;
  uint32_t Counted = 0;  // games with a press: the mean's and the trend's
  uint32_t Best = 0;
  uint32_t BestGame = 0;  // its number, from 1
  double Mean = 0;
  TTrend Trend;
  std::vector<TLevelRow> Levels;  // the levels played, lowest first
};
// The offset as words, "3.1 px left, 2.4 px low"; "" for none.
std::string OffsetText(const std::optional<double>& DX, const std::optional<double>& DY);

// The chart data, as drawn.
struct TDot {
  int16_t DX = 0, DY = 0;  // from the target's centre, y down as on screen
  uint16_t Scored = 0;     // 10, 5, 1 or 0
  bool AfterHit = false;
};
constexpr double BinSeconds = 0.1;
constexpr int BinCount = 20;  // 0 to 2 s, a level-1 target's lifetime; the last bin holds longer ones
struct TCharts {
  std::vector<TDot> Dots;        // every press in the field, in the order of the games
  uint32_t Bins[BinCount] = {};  // hits by reaction time
  std::vector<uint32_t> Scores;  // per game, in the order played
  std::vector<bool> NoPress;     // per game: left out of the trend
  TTrend Trend;
  TDate First, Last;  // the first and last game played
};

// Where the dot chart's target sits in the PNG: the centre's pixel and the
// picture's pixels per pixel of the game.
struct TDotFrame {
  double CentreX = 0, CentreY = 0, Scale = 0;
};

// The places the dot chart draws, layer by layer from the back: presses
// after a hit, misses, then hits of 1, 5 and 10 points. Presses land on
// whole pixels, and a dot drawn again on its own place in its own layer adds
// nothing to see, so each place comes once per layer (a year of games is a
// million presses but a few thousand places); presses beyond DotRange of
// the centre sit on the edge.
constexpr int DotRange = 50;
constexpr int LayerCount = 5;
extern const char* const LayerNames[LayerCount];  // "after", "miss", "1", "5", "10"
struct TPlace {
  int8_t DX, DY;
  bool operator==(const TPlace&) const = default;
};
std::vector<std::vector<TPlace>> DotPlaces(const TCharts& Charts);

// The dot chart reaches FarEdge: presses beyond DotRange of the centre are
// drawn as crosses in the margin between, at FarAt on the side they went
// too far to; under the dots, cells of DensityCell pixels are shaded by how
// many presses fell in them.
constexpr int FarEdge = DotRange + 6, FarAt = DotRange + 3;
constexpr int DensityCell = 5;
bool IsFar(const TDot& D);
// DotPlaces of the presses within DotRange only.
std::vector<std::vector<TPlace>> NearPlaces(const TCharts& Charts);
// The far presses' crosses, each place once, in the order first pressed.
std::vector<TPlace> FarPlaces(const TCharts& Charts);
// A cell with presses in it: its corner nearest (-DotRange, -DotRange).
struct TCell {
  int8_t X0, Y0;
  uint32_t Count;
  bool operator==(const TCell&) const = default;
};
// The cells within DotRange that hold presses, row by row from the top.
std::vector<TCell> DensityCells(const TCharts& Charts);

// Median of the values (the mean of the middle two for an even count);
// reorders them. None for no values.
std::optional<double> Median(std::vector<double>& Values);
// The trend of scores in the order played; the verdict: fewer than three
// games are too few; otherwise the slope counts only when it is more than
// twice its standard error (then unlikely to be chance), else "steady".
// Games whose Left is true are left out (the others keep their numbers).
TTrend Trend(const std::vector<uint32_t>& Scores, const std::vector<bool>& Left = {});

TRow GameRow(const TGameFacts& Game);
// Games in the order played.
TSummary Summarise(const std::vector<TGameFacts>& Games);
TCharts Charts(const std::vector<TGameFacts>& Games);
// Sorts by date played, then by name: without the extension, and numbers
// in names by their value ("X" before "X-2" before "X-10").
void SortByDate(std::vector<TGameFacts>& Games);
// The order SortByDate puts games in: A before B.
bool PlayedBefore(const TGameFacts& A, const TGameFacts& B);
bool NameBefore(const std::string& A, const std::string& B);

// The table: a row per game, then the row over all games and a line with
// best, mean and trend.
void PrintTable(const std::vector<TGameFacts>& Games, const TSummary& Summary, std::ostream& Out);
// Its parts, in order: the heading, each game's line (Row is GameRow(Game),
// Number from 1), the row over all games and what follows it.
void PrintHead(std::ostream& Out);
std::string GameLine(size_t Number, const TGameFacts& Game, const TRow& Row);
void PrintSummary(const TSummary& Summary, std::ostream& Out);

// The table's figures and the chart data as one JSON object, for the web
// page: {"games": [rows], "all": row, "best", "bestGame", "mean",
// "trend": {"slope", "intercept", "error", "verdict"}, "bins", "binSeconds",
// "scores", "dotRange", "ringRadii" (the target's rings, innermost first),
// "places": {layer: [x, y, x, y, ...]}, "first", "last",
// "colours": {name: "#rrggbb"} (ChartColours.h), "skipped": [{"name",
// "why"}]}; a row holds "name", "played", "score",
// "rings" [10, 5, 1], "misses", "afterHit", "accuracy", "medianDistance",
// "medianReaction" (null when there is none), "level", "shown",
// "untouched", "hitsPerTarget", "meanX", "meanY" (null when none),
// "offset" (OffsetText) and "noPress"; "levels" holds a TLevelRow each
// ("level", "shown", "aims", "hits", "accuracy", "hitsPerTarget",
// "medianDistance", "medianReaction") and "counted" the games with a press.
struct TSkipped {
  std::string Name, Why;
};
std::string Json(const std::vector<TGameFacts>& Games, const std::vector<TSkipped>& Skipped);
// The JSON of the recorded games in a folder (hidden files left out), in
// the order played; names without the folder.
std::string FolderJson(const std::string& Folder);

// Reads one file into facts, false with a one-line reason.
using TReader = std::function<bool(const std::string& Path, TGameFacts& Facts, std::string& Why)>;
// A recorded game through Replay::Load and Replay::Run; refused when the
// re-run does not reproduce the recorded result.
bool ReadReplay(const std::string& Path, TGameFacts& Facts, std::string& Why);
bool ReadReplayBytes(const std::vector<uint8_t>& Bytes, TGameFacts& Facts, std::string& Why);

// The facts of games already re-run, by the bytes of their file, so that a
// year of games is not re-run every time: a replay never changes, and its
// re-run always yields the same facts. Kept in one file (CachePath); a
// missing or damaged one is simply started afresh. Only what the figures
// use is kept of each press: the offset from the centre (in X and Y, the
// centre at 0), the distance, the points, the two flags, the level,
// SinceBorn and SinceStart; and each target shown.
//
// A file is also known by what stat says of it (device, inode, size, times
// of modification and of change), so that an unchanged one is not read at
// all: any write to it moves its time of change, which nothing can set
// back. Only a time of change from before the trusted moment (a few
// seconds before now) is kept: a file changed again within one tick of
// the file system's clock would keep the same one.
class TFactsCache {
 public:
  // Bump when what a re-run reports changes: older files are then ignored.
  // 2: a press's time is the clock's first reading after the game saw it,
  // no longer the last reading of that pass (a hundredth less when the clock
  // turned in between).
  // 3: the targets shown; a press's level and SinceStart.
  // 4: the files by what stat says of them.
  // 5: the last picture drawn.
  static constexpr uint32_t Version = 5;
  // A replay by its bytes.
  struct TKey {
    uint64_t Hash;
    uint64_t Size;
    bool operator==(const TKey&) const = default;
  };
  // A file by its stat; times in nanoseconds since 1970.
  struct TFileKey {
    uint64_t Device, Inode, Size;
    int64_t Modified, Changed;
    bool operator==(const TFileKey&) const = default;
  };
  // What a look found that the cache does not know yet.
  struct TFresh {
    std::optional<TKey> Game;  // its facts came from a re-run
    std::optional<std::pair<TFileKey, TKey>> File;
  };
  // The last picture drawn: a digest of everything it was drawn from (the
  // chart data, its size and place, the drawing libraries' environment),
  // the files it wrote (their full paths, sizes and digests) and what stat
  // said of every file the drawing had mapped (the program, its libraries
  // and their drivers, the fonts), none for a file that was not there.
  struct TPicture {
    uint64_t From = 0;
    struct TWritten {
      std::string Path;
      uint64_t Size = 0, Digest = 0;
      bool operator==(const TWritten&) const = default;
    };
    std::vector<TWritten> Written;
    std::vector<std::pair<std::string, std::optional<TFileKey>>> Used;
    bool operator==(const TPicture&) const = default;
  };
  TFactsCache();
  bool Load(const std::string& Path);
  bool Save(const std::string& Path, std::string& Why) const;
  // The file's facts: from the cache when its bytes are known, else from a
  // re-run, then kept.
  bool Read(const std::string& Path, TGameFacts& Facts, std::string& Why);
  // The same, but nothing kept: what the cache did not know is in Fresh,
  // for Keep. Safe on many threads at once while nothing is kept or loaded.
  bool Look(const std::string& Path, TGameFacts& Facts, std::string& Why, TFresh& Fresh) const;
  void Keep(const TFresh& Fresh, const TGameFacts& Facts);
  bool Changed() const { return Dirty; }
  size_t Reruns() const { return Runs; }
  // The replays read whole, known by their stat or not.
  size_t FilesRead() const { return Reads; }
  // Files whose time of change is before Nanoseconds since 1970 are known
  // by their stat from now on.
  void TrustChangesBefore(int64_t Nanoseconds) { Trusted = Nanoseconds; }
  const std::optional<TPicture>& Picture() const { return Drawn; }
  void KeepPicture(const std::optional<TPicture>& P);
  static std::optional<TFileKey> StampOf(const std::string& Path);

 private:
  struct THash {
    size_t operator()(const TKey& K) const { return static_cast<size_t>(K.Hash ^ (K.Size * 0x9E3779B97F4A7C15ull)); }
  };
  struct TFileHash {
    size_t operator()(const TFileKey& K) const {
      return static_cast<size_t>((K.Inode * 0x9E3779B97F4A7C15ull) ^ K.Device ^ static_cast<uint64_t>(K.Changed));
    }
  };
  // A game as loaded, its bytes in Loaded from At, or one re-run since.
  struct TEntry {
    size_t At = 0, Length = 0;
    std::shared_ptr<const TGameFacts> Fresh;
  };
  bool Known(const std::optional<TFileKey>& Stamp, TGameFacts& Facts) const;
  void Unpack(const TEntry& E, TGameFacts& Facts) const;
  std::vector<uint8_t> Loaded;
  std::unordered_map<TKey, TEntry, THash> Games;
  std::unordered_map<TFileKey, TKey, TFileHash> Files;
  std::optional<TPicture> Drawn;
  int64_t Trusted;
  bool Dirty = false;
  mutable std::atomic<size_t> Runs = 0, Reads = 0;
};
// $XDG_CACHE_HOME/ringshot/stats.cache, or ~/.cache/ringshot/stats.cache;
// "" when there is no home.
std::string CachePath();

// The whole command: the files named and those in the folders named (the
// folder "replays" when none; hidden files there, such as a replay being
// written, are left out), the table on Out, the picture written to the
// current folder; skipped files and errors on Err. The exit status: 0
// when the table was printed or the folders hold no files; 1 when a path
// is missing, no file is a recorded game, or the picture could not be
// written.
// Jobs files are read at once (0: one per core), Err's lines in the files'
// order whatever it is.
int Main(const std::vector<std::string>& Paths, std::ostream& Out, std::ostream& Err, unsigned Jobs = 1);
// With another reader, which must be safe on Jobs threads at once; Drawn
// and Frame receive what the picture shows.
// With Last, the picture is drawn only when something it is drawn from or
// one of its files is not as Last says; Last then says what was drawn now
// (none when nothing was written whole).
int Main(const std::vector<std::string>& Paths, std::ostream& Out, std::ostream& Err, TReader Read,
         TCharts* Drawn = nullptr, TDotFrame* Frame = nullptr, unsigned Jobs = 1,
         std::optional<TFactsCache::TPicture>* Last = nullptr);

}  // namespace Stats
