// The --stats command: gathers the files, reads each one, prints the table
// and writes the picture.
#include <malloc.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/Bytes.h"
#include "platform/Files.h"
#include "replay/InOrder.h"
#include "stats/Chart.h"
#include "stats/Stats.h"

extern char** environ;

namespace Stats {

namespace {

namespace fs = std::filesystem;

// The files named and the regular files in the folders named but hidden
// ones, each folder's in name order. False when one of them is missing or
// unreadable.
bool Gather(const std::vector<std::string>& Paths, std::vector<std::string>& Files, std::ostream& Err) {
  bool Ok = true;
  for (const std::string& P : Paths) {
    std::error_code Error;
    const fs::file_status Status = fs::status(P, Error);
    if (Error || !fs::exists(Status)) {
      Err << "No such file or folder: " << P << "\n";
      Ok = false;
      continue;
    }
    if (!fs::is_directory(Status)) {
      Files.push_back(P);
      continue;
    }
    std::vector<std::string> Inside;
    for (fs::directory_iterator It(P, Error), End; !Error && It != End; It.increment(Error)) {
      std::error_code Ignored;
      if (It->path().filename().string().starts_with(".")) continue;
      if (It->is_regular_file(Ignored)) Inside.push_back(It->path().string());
    }
    if (Error) {
      Err << "Cannot read the folder " << P << ": " << Error.message() << "\n";
      Ok = false;
      continue;
    }
    std::sort(Inside.begin(), Inside.end());
    Files.insert(Files.end(), Inside.begin(), Inside.end());
  }
  return Ok;
}

using TPicture = TFactsCache::TPicture;

constexpr size_t MaxPicture = size_t{1} << 30;

// The environment the drawing libraries read: the locale, where fonts and
// their settings live, and their own switches.
bool ReadByTheDrawing(const char* Variable) {
  for (const char* Prefix : {"LANG", "LC_", "HOME=", "XDG_", "FONTCONFIG", "FC_", "PANGO", "CAIRO", "PLPLOT", "HB_",
                             "FREETYPE", "G_", "GDK", "GIO", "GSETTINGS"})
    if (std::strncmp(Variable, Prefix, std::strlen(Prefix)) == 0) return true;
  return false;
}

// A digest of everything the picture is drawn from: what the charts
// show, as they are drawn, the picture's size and where it goes, and the
// environment of the libraries that draw it.
uint64_t DrawnFrom(const TCharts& C, const std::string& Base) {
  std::vector<uint8_t> Bytes;
  Platform::ByteWriter W{Bytes};
  const auto Text = [&W](const std::string& T) {
    W.U32(static_cast<uint32_t>(T.size()));
    W.Out.insert(W.Out.end(), T.begin(), T.end());
  };
  const auto Double = [&W](double V) {
    uint64_t Bits = 0;
    std::memcpy(&Bits, &V, sizeof Bits);
    W.U64(Bits);
  };
  const auto Date = [&W](const TDate& D) {
    W.U16(D.Year);
    for (const uint8_t V : {D.Month, D.Day, D.Hour, D.Minute, D.Second}) W.U8(V);
  };
  const auto Places = [&W](const std::vector<TPlace>& Ps) {
    W.U32(static_cast<uint32_t>(Ps.size()));
    for (const TPlace& P : Ps) {
      W.U8(static_cast<uint8_t>(P.DX));
      W.U8(static_cast<uint8_t>(P.DY));
    }
  };
  W.U32(PictureWidth);
  W.U32(PictureHeight);
  std::error_code NoFolder;
  Text(std::filesystem::absolute(Base, NoFolder).string());
  std::vector<std::string> Environment;
  for (char** E = environ; E != nullptr && *E != nullptr; ++E)
    if (ReadByTheDrawing(*E)) Environment.emplace_back(*E);
  std::sort(Environment.begin(), Environment.end());
  W.U32(static_cast<uint32_t>(Environment.size()));
  for (const std::string& E : Environment) Text(E);
  for (const std::vector<TPlace>& Layer : NearPlaces(C)) Places(Layer);
  Places(FarPlaces(C));
  const std::vector<TCell> Cells = DensityCells(C);
  W.U32(static_cast<uint32_t>(Cells.size()));
  for (const TCell& Cell : Cells) {
    W.U8(static_cast<uint8_t>(Cell.X0));
    W.U8(static_cast<uint8_t>(Cell.Y0));
    W.U32(Cell.Count);
  }
  for (const uint32_t B : C.Bins) W.U32(B);
  W.U32(static_cast<uint32_t>(C.Scores.size()));
  for (size_t I = 0; I < C.Scores.size(); ++I) {
    W.U32(C.Scores[I]);
    W.U8(I < C.NoPress.size() && C.NoPress[I] ? 1 : 0);
  }
  Double(C.Trend.Slope);
  Double(C.Trend.Intercept);
  Double(C.Trend.SlopeError);
  W.U8(static_cast<uint32_t>(C.Trend.Verdict));
  Date(C.First);
  Date(C.Last);
  return Platform::Fnv1a(Bytes.data(), Bytes.size());
}

// The file's size and digest, none when it cannot be read or holds more
// than Limit bytes.
std::optional<TPicture::TWritten> Written(const std::string& Path, size_t Limit = MaxPicture) {
  std::vector<uint8_t> Bytes;
  if (Platform::ReadWholeFile(Path, Limit, Bytes) != Platform::WholeFile::Read) return std::nullopt;
  return TPicture::TWritten{Path, Bytes.size(), Platform::Fnv1a(Bytes.data(), Bytes.size())};
}

// Every file mapped into this process: the program, the libraries and
// drivers it loaded, and what they keep open, such as fonts.
std::vector<std::pair<std::string, std::optional<TFactsCache::TFileKey>>> Mapped() {
  std::set<std::string> Names;
  std::ifstream Maps("/proc/self/maps");
  for (std::string Line; std::getline(Maps, Line);) {
    const size_t Slash = Line.find('/');
    if (Slash != std::string::npos) Names.insert(Line.substr(Slash));
  }
  std::vector<std::pair<std::string, std::optional<TFactsCache::TFileKey>>> Used;
  for (const std::string& N : Names) Used.emplace_back(N, TFactsCache::StampOf(N));
  return Used;
}

// The picture Last describes is on disk and would come out the same.
bool StillHolds(const TPicture& Last, uint64_t From) {
  if (Last.From != From || Last.Written.empty()) return false;
  for (const auto& [Name, St] : Last.Used)
    if (TFactsCache::StampOf(Name) != St) return false;
  for (const TPicture::TWritten& F : Last.Written) {
    const std::optional<TPicture::TWritten> Now =
        Written(F.Path, static_cast<size_t>(std::min<uint64_t>(F.Size, MaxPicture)));
    if (Now != F) return false;
  }
  return true;
}

}  // namespace

int Main(const std::vector<std::string>& Paths, std::ostream& Out, std::ostream& Err, TReader Read, TCharts* Drawn,
         TDotFrame* Frame, unsigned Jobs, std::optional<TPicture>* Last) {
  // Past a file size limit a write then fails and is reported, instead of
  // the signal ending the program with the picture half written.
  std::signal(SIGXFSZ, SIG_IGN);
  // The threads that read the games each grow their heap in large steps,
  // not a little at a time, each step holding the whole process's memory
  // map while the others wait for it.
  ::mallopt(M_TOP_PAD, 64 << 20);
  const std::vector<std::string> Named = Paths.empty() ? std::vector<std::string>{"replays"} : Paths;
  std::vector<std::string> Files;
  // No replays/ yet where no game was played: no games, not a mistake.
  std::error_code Missing;
  if (Paths.empty() && !fs::exists(Named.front(), Missing)) {
    Out << "No recorded games in " << Named.front() << ".\n";
    return 0;
  }
  if (!Gather(Named, Files, Err)) return 1;
  if (Files.empty()) {
    Out << "No recorded games in";
    for (const std::string& P : Named) Out << " " << P;
    Out << ".\n";
    return 0;
  }

  // Each game's row is worked out where it is read.
  std::vector<TGameFacts> Games;
  std::vector<TRow> Rows;
  Games.reserve(Files.size());
  Rows.reserve(Files.size());
  struct TRead {
    TGameFacts Facts;
    TRow Row;
    std::string Why;
    bool Ok = false;
  };
  Replay::InOrder<TRead>(
      Files.size(), Replay::ThreadsFor(Files.size(), Jobs),
      [&Files, &Read](size_t I) {
        TRead R;
        R.Ok = Read(Files[I], R.Facts, R.Why);
        if (R.Ok) R.Row = GameRow(R.Facts);
        return R;
      },
      [&](size_t I, TRead&& R) {
        if (R.Ok) {
          R.Facts.Name = Files[I];
          Games.push_back(std::move(R.Facts));
          Rows.push_back(R.Row);
        } else {
          Err << "Skipped " << Files[I] << ": " << R.Why << "\n";
        }
      });
  if (Games.empty()) {
    Err << "None of the " << Files.size() << (Files.size() == 1 ? " file is" : " files are") << " a recorded game.\n";
    return 1;
  }

  {
    std::vector<size_t> Order(Games.size());
    for (size_t I = 0; I < Order.size(); ++I) Order[I] = I;
    std::stable_sort(Order.begin(), Order.end(),
                     [&Games](size_t A, size_t B) { return PlayedBefore(Games[A], Games[B]); });
    std::vector<TGameFacts> SortedGames;
    std::vector<TRow> SortedRows;
    SortedGames.reserve(Games.size());
    SortedRows.reserve(Games.size());
    for (const size_t I : Order) {
      SortedGames.push_back(std::move(Games[I]));
      SortedRows.push_back(Rows[I]);
    }
    Games = std::move(SortedGames);
    Rows = std::move(SortedRows);
  }
  // The picture is drawn while the table is worked out and printed, on
  // another thread when there may be more than one.
  TCharts C;
  std::vector<std::string> Written;
  std::string Why;
  const auto Picture = [&] {
    const std::string Base = "ringshot-stats";
    C = Charts(Games);
    if (Last == nullptr) return DrawCharts(C, Base, Written, Why, Frame);
    // The same picture is not drawn again.
    const uint64_t From = DrawnFrom(C, Base);
    if (*Last && StillHolds(**Last, From)) {
      for (const TPicture::TWritten& F : (*Last)->Written) Written.push_back(F.Path);
      return true;
    }
    Last->reset();
    if (!DrawCharts(C, Base, Written, Why, Frame)) return false;
    TPicture Now;
    Now.From = From;
    for (const std::string& W : Written) {
      std::error_code NoFolder;
      std::optional<TPicture::TWritten> F = Stats::Written(W);
      if (!F) return true;
      F->Path = std::filesystem::absolute(W, NoFolder).string();
      if (NoFolder) return true;
      Now.Written.push_back(*F);
    }
    Now.Used = Mapped();
    *Last = std::move(Now);
    return true;
  };
  std::future<bool> Drawing;
  if (Replay::ThreadsFor(2, Jobs) > 1) Drawing = std::async(std::launch::async, Picture);
  // The games' lines are made a chunk at a time on every thread, while
  // the figures over all of them are worked out on one more.
  std::future<TSummary> Summary;
  const unsigned Threads = Replay::ThreadsFor(Games.size(), Jobs);
  if (Threads > 1) Summary = std::async(std::launch::async, [&Games] { return Summarise(Games); });
  PrintHead(Out);
  constexpr size_t Chunk = 256;
  const size_t Chunks = (Games.size() + Chunk - 1) / Chunk;
  Replay::InOrder<std::string>(
      Chunks, Replay::ThreadsFor(Chunks, Jobs),
      [&](size_t K) {
        std::string Lines;
        for (size_t I = K * Chunk; I < std::min(Games.size(), (K + 1) * Chunk); ++I)
          Lines += GameLine(I + 1, Games[I], Rows[I]);
        return Lines;
      },
      // Never empty; the test keeps gcc from warning that the string taken
      // may be unset.
      [&Out](size_t, std::string&& Lines) {
        if (!Lines.empty()) Out << Lines;
      });
  PrintSummary(Summary.valid() ? Summary.get() : Summarise(Games), Out);
  Out.flush();
  const bool Ok = Drawing.valid() ? Drawing.get() : Picture();
  if (Drawn != nullptr) *Drawn = C;
  if (!Written.empty()) {
    // Full paths: with --home the folder is not the one the player is in.
    Out << "Picture:";
    for (const std::string& W : Written) {
      std::error_code NoFolder;
      const fs::path Full = fs::absolute(W, NoFolder);
      Out << " " << (NoFolder ? W : Full.string());
    }
    Out << "\n";
  }
  if (!Ok) {
    Err << "No picture: " << Why << "\n";
    return 1;
  }
  return 0;
}

int Main(const std::vector<std::string>& Paths, std::ostream& Out, std::ostream& Err, unsigned Jobs) {
  TFactsCache Cache;
  const std::string Kept = CachePath();
  Cache.Load(Kept);
  // Only looked into while the files are read, on many threads; what they
  // found new is kept after, on this one.
  std::mutex FreshLock;
  std::vector<std::pair<TFactsCache::TFresh, TGameFacts>> Fresh;
  const TReader Look = [&](const std::string& Path, TGameFacts& Facts, std::string& Why) {
    TFactsCache::TFresh New;
    if (!Cache.Look(Path, Facts, Why, New)) return false;
    if (New.Game || New.File) {
      const std::lock_guard<std::mutex> Hold(FreshLock);
      Fresh.emplace_back(New, New.Game ? Facts : TGameFacts{});
    }
    return true;
  };
  std::optional<TFactsCache::TPicture> Picture = Kept.empty() ? std::nullopt : Cache.Picture();
  const int Status = Main(Paths, Out, Err, Look, nullptr, nullptr, Jobs, Kept.empty() ? nullptr : &Picture);
  for (const auto& [New, Facts] : Fresh) Cache.Keep(New, Facts);
  Cache.KeepPicture(Picture);
  std::string Why;
  if (Cache.Changed() && !Kept.empty() && !Cache.Save(Kept, Why))
    Err << "The figures are not kept for next time: " << Why << "\n";
  return Status;
}

}  // namespace Stats
