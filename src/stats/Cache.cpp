// The facts of games already re-run, kept by the bytes of their replay.
//
// The file, all numbers little-endian: "RSFC", the version (u32), the count
// of games (u32); per game its key (FNV-1a 64 of the replay's bytes, u64;
// their count, u64), the date (u16 year, u8 month, day, hour, minute,
// second), the score (u16), the level (u8), the count of presses (u32), and
// per press DX, DY (i16), the distance (u16), the points (u8), the flags
// (u8: 1 in the field, 2 at a target already hit), the level (u8),
// SinceBorn and SinceStart (i32); the count of targets shown (u32) and per
// target its level (u8) and SinceStart (i32). Then the count of files known
// by their stat (u32) and per file its device, inode, size (u64), times of
// modification and of change (i64 nanoseconds) and the hash of its bytes
// (u64). Then the last picture: 0 (u8) for none, or 1, the digest of what
// it was drawn from (u64), the count of files written (u32) and per file
// its path, size and digest (u64 each); the count of files the drawing
// used (u32) and per file its path, 1 and its stat as above, or 0 (u8)
// when it was not there. A path is its length (u32) and its bytes.
//
// A loaded game stays as its bytes until it is looked up: a year of games
// is read in one go, and each is unpacked on whichever thread wants it.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/Bytes.h"
#include "platform/Files.h"
#include "stats/Stats.h"

namespace Stats {

namespace {

constexpr char Magic[4] = {'R', 'S', 'F', 'C'};
constexpr size_t MaxReplay = 64u << 20;  // larger files are no replays

constexpr size_t MaxCache = size_t{512} << 20;  // some hundred thousand games

// A game's bytes after its key: the date, score and level, then the counts
// and the presses and targets they count.
constexpr size_t FixedBytes = 7 + 2 + 1;
constexpr size_t PressBytes = 17, TargetBytes = 5;
constexpr size_t FileBytes = 6 * 8;
constexpr size_t MaxPath = 4096;

// A file system's clock ticks at least this often: a file changed since
// the trusted moment may change again without its time of change moving.
constexpr int64_t SettleNanoseconds = int64_t{3} * 1000 * 1000 * 1000;

int64_t Nanoseconds(const timespec& T) { return int64_t{T.tv_sec} * 1000 * 1000 * 1000 + T.tv_nsec; }

int64_t TrustedNow() {
  timespec Now{};
  ::clock_gettime(CLOCK_REALTIME, &Now);
  return Nanoseconds(Now) - SettleNanoseconds;
}

void Encode(Platform::ByteWriter& W, const TGameFacts& F) {
  W.U16(F.Played.Year);
  for (const uint8_t V : {F.Played.Month, F.Played.Day, F.Played.Hour, F.Played.Minute, F.Played.Second}) W.U8(V);
  W.U16(F.Score);
  W.U8(F.Level);
  W.U32(static_cast<uint32_t>(F.Presses.size()));
  for (const Engine::TPress& P : F.Presses) {
    W.U16(static_cast<uint16_t>(P.X - P.CentreX));
    W.U16(static_cast<uint16_t>(P.Y - P.CentreY));
    W.U16(P.Distance);
    W.U8(P.Scored);
    W.U8((P.InField ? 1u : 0u) | (P.TargetWasHit ? 2u : 0u));
    W.U8(P.Level);
    W.U32(static_cast<uint32_t>(P.SinceBorn));
    W.U32(static_cast<uint32_t>(P.SinceStart));
  }
  W.U32(static_cast<uint32_t>(F.Targets.size()));
  for (const Engine::TShown& T : F.Targets) {
    W.U8(T.Level);
    W.U32(static_cast<uint32_t>(T.SinceStart));
  }
}

// Bytes that Load checked: their counts fit.
void Decode(Platform::ByteReader& R, TGameFacts& F) {
  F.Played.Year = static_cast<uint16_t>(R.U16());
  F.Played.Month = static_cast<uint8_t>(R.U8());
  F.Played.Day = static_cast<uint8_t>(R.U8());
  F.Played.Hour = static_cast<uint8_t>(R.U8());
  F.Played.Minute = static_cast<uint8_t>(R.U8());
  F.Played.Second = static_cast<uint8_t>(R.U8());
  F.Score = static_cast<uint16_t>(R.U16());
  F.Level = static_cast<uint8_t>(R.U8());
  F.Presses.resize(R.U32());
  for (Engine::TPress& P : F.Presses) {
    P = Engine::TPress{};
    P.Count = 1;
    P.X = static_cast<int16_t>(R.U16());
    P.Y = static_cast<int16_t>(R.U16());
    P.Distance = static_cast<uint16_t>(R.U16());
    P.Scored = static_cast<uint16_t>(R.U8());
    const uint32_t Flags = R.U8();
    P.InField = (Flags & 1) != 0;
    P.TargetWasHit = (Flags & 2) != 0;
    P.Level = static_cast<uint8_t>(R.U8());
    P.SinceBorn = static_cast<int32_t>(R.U32());
    P.SinceStart = static_cast<int32_t>(R.U32());
  }
  F.Targets.resize(R.U32());
  for (Engine::TShown& T : F.Targets) {
    T.Level = static_cast<uint8_t>(R.U8());
    T.SinceStart = static_cast<int32_t>(R.U32());
  }
}

void Path(Platform::ByteWriter& W, const std::string& P) {
  W.U32(static_cast<uint32_t>(P.size()));
  W.Out.insert(W.Out.end(), P.begin(), P.end());
}

bool Path(Platform::ByteReader& R, const uint8_t* At, std::string& P) {
  const uint32_t Length = R.U32();
  if (!R.Ok || Length > MaxPath || Length > R.Left()) return false;
  P.assign(reinterpret_cast<const char*>(At + 4), Length);
  for (uint32_t I = 0; I < Length; ++I) R.U8();
  return true;
}

void Stamp(Platform::ByteWriter& W, const TFactsCache::TFileKey& F) {
  for (const uint64_t V : {F.Device, F.Inode, F.Size}) W.U64(V);
  W.I64(F.Modified);
  W.I64(F.Changed);
}

TFactsCache::TFileKey Stamp(Platform::ByteReader& R) { return {R.U64(), R.U64(), R.U64(), R.I64(), R.I64()}; }

void Encode(Platform::ByteWriter& W, const std::optional<TFactsCache::TPicture>& P) {
  W.U8(P ? 1 : 0);
  if (!P) return;
  W.U64(P->From);
  W.U32(static_cast<uint32_t>(P->Written.size()));
  for (const auto& F : P->Written) {
    Path(W, F.Path);
    W.U64(F.Size);
    W.U64(F.Digest);
  }
  W.U32(static_cast<uint32_t>(P->Used.size()));
  for (const auto& [Name, St] : P->Used) {
    Path(W, Name);
    W.U8(St ? 1 : 0);
    if (St) Stamp(W, *St);
  }
}

// False for damage; each count is checked against what is left.
bool Decode(Platform::ByteReader& R, const uint8_t* End, std::optional<TFactsCache::TPicture>& Out) {
  const auto Here = [&R, End] { return End - R.Left(); };
  Out.reset();
  const uint8_t Has = R.U8();
  if (!R.Ok || Has > 1) return false;
  if (Has == 0) return true;
  TFactsCache::TPicture P;
  P.From = R.U64();
  const uint32_t Written = R.U32();
  if (!R.Ok || Written > R.Left() / 20) return false;
  for (uint32_t I = 0; I < Written; ++I) {
    TFactsCache::TPicture::TWritten F;
    if (!Path(R, Here(), F.Path)) return false;
    F.Size = R.U64();
    F.Digest = R.U64();
    P.Written.push_back(std::move(F));
  }
  const uint32_t Used = R.U32();
  if (!R.Ok || Used > R.Left() / 5) return false;
  for (uint32_t I = 0; I < Used; ++I) {
    std::string Name;
    if (!Path(R, Here(), Name)) return false;
    const uint8_t There = R.U8();
    if (!R.Ok || There > 1) return false;
    std::optional<TFactsCache::TFileKey> St;
    if (There == 1) St = Stamp(R);
    P.Used.emplace_back(std::move(Name), St);
  }
  if (!R.Ok) return false;
  Out = std::move(P);
  return true;
}

}  // namespace

std::string CachePath() {
  const char* Cache = std::getenv("XDG_CACHE_HOME");
  if (Cache != nullptr && Cache[0] == '/') return std::string(Cache) + "/ringshot/stats.cache";
  const char* Home = std::getenv("HOME");
  if (Home != nullptr && Home[0] == '/') return std::string(Home) + "/.cache/ringshot/stats.cache";
  return std::string();
}

TFactsCache::TFactsCache() : Trusted(TrustedNow()) {}

bool TFactsCache::Load(const std::string& Path) {
  Games.clear();
  Files.clear();
  Loaded.clear();
  Drawn.reset();
  if (Path.empty()) return false;
  std::vector<uint8_t> HeadBytes;
  Platform::ByteWriter Head{HeadBytes};
  for (const char M : Magic) Head.U8(static_cast<uint8_t>(M));
  Head.U32(Version);
  std::vector<uint8_t> Bytes;
  if (Platform::ReadWholeFile(Path, MaxCache, Bytes, HeadBytes) != Platform::WholeFile::Read) return false;
  // Where a reader stands in Bytes.
  const auto At = [&Bytes](const Platform::ByteReader& R) { return Bytes.size() - R.Left(); };
  if (Bytes.size() < HeadBytes.size()) return false;
  Platform::ByteReader R(Bytes.data() + HeadBytes.size(), Bytes.size() - HeadBytes.size());
  const uint32_t Count = R.U32();
  std::unordered_map<TKey, TEntry, THash> Read;
  for (uint32_t G = 0; G < Count && R.Ok; ++G) {
    const TKey K{R.U64(), R.U64()};
    TEntry E;
    E.At = At(R);
    // Each count is checked against what is left: a larger one is damage.
    if (R.Left() < FixedBytes + 4) return false;
    size_t Skip = FixedBytes;
    Platform::ByteReader Presses(Bytes.data() + E.At + Skip, R.Left() - Skip);
    const size_t PressCount = Presses.U32();
    if (PressCount > Presses.Left() / PressBytes) return false;
    Skip += 4 + PressCount * PressBytes;
    if (R.Left() - Skip < 4) return false;
    Platform::ByteReader Targets(Bytes.data() + E.At + Skip, R.Left() - Skip);
    const size_t TargetCount = Targets.U32();
    if (TargetCount > Targets.Left() / TargetBytes) return false;
    E.Length = Skip + 4 + TargetCount * TargetBytes;
    R = Platform::ByteReader(Bytes.data() + E.At + E.Length, R.Left() - E.Length);
    Read[K] = E;
  }
  const uint32_t FileCount = R.U32();
  if (!R.Ok || FileCount > R.Left() / FileBytes) return false;
  std::unordered_map<TFileKey, TKey, TFileHash> Stats;
  Stats.reserve(FileCount);
  for (uint32_t I = 0; I < FileCount; ++I) {
    const TFileKey F = Stamp(R);
    Stats[F] = TKey{R.U64(), F.Size};
  }
  std::optional<TPicture> Picture;
  if (!R.Ok || !Decode(R, Bytes.data() + Bytes.size(), Picture) || R.Left() != 0) return false;
  Loaded = std::move(Bytes);
  Games = std::move(Read);
  Files = std::move(Stats);
  Drawn = std::move(Picture);
  return true;
}

bool TFactsCache::Save(const std::string& Path, std::string& Why) const {
  size_t Size = 16;
  for (const auto& [K, E] : Games)
    Size +=
        16 + (E.Fresh ? FixedBytes + 8 + PressBytes * E.Fresh->Presses.size() + TargetBytes * E.Fresh->Targets.size()
                      : E.Length);
  Size += FileBytes * Files.size();
  std::vector<uint8_t> Out;
  Out.reserve(Size);
  Platform::ByteWriter W{Out};
  for (const char M : Magic) W.U8(static_cast<uint8_t>(M));
  W.U32(Version);
  W.U32(static_cast<uint32_t>(Games.size()));
  for (const auto& [K, E] : Games) {
    W.U64(K.Hash);
    W.U64(K.Size);
    if (E.Fresh)
      Encode(W, *E.Fresh);
    else
      Out.insert(Out.end(), Loaded.begin() + static_cast<std::ptrdiff_t>(E.At),
                 Loaded.begin() + static_cast<std::ptrdiff_t>(E.At + E.Length));
  }
  uint32_t FileCount = 0;
  for (const auto& [F, K] : Files) FileCount += Games.count(K) != 0 ? 1 : 0;
  W.U32(FileCount);
  for (const auto& [F, K] : Files) {
    if (Games.count(K) == 0) continue;
    Stamp(W, F);
    W.U64(K.Hash);
  }
  Encode(W, Drawn);
  std::error_code Error;
  const std::filesystem::path Final(Path);
  std::filesystem::create_directories(Final.parent_path(), Error);
  // A name of its own, made here: never a file someone put a link at.
  std::string Part = (Final.parent_path() / ("." + Final.filename().string() + ".XXXXXX.part")).string();
  int Fd;
  do Fd = ::mkostemps(Part.data(), 5, O_CLOEXEC);
  while (Fd < 0 && errno == EINTR);
  if (Fd < 0) {
    Why = "cannot write " + Final.string() + ": " + std::strerror(errno);
    return false;
  }
  int Err = 0;
  if (!Platform::WriteAll(Fd, Out.data(), Out.size()) || ::fsync(Fd) != 0) Err = errno;
  if (::close(Fd) != 0 && Err == 0 && errno != EINTR) Err = errno;
  if (Err == 0 && ::rename(Part.c_str(), Final.c_str()) != 0) Err = errno;
  if (Err != 0) {
    ::unlink(Part.c_str());
    Why = "cannot write " + Final.string() + ": " + std::strerror(Err);
    return false;
  }
  return true;
}

bool TFactsCache::Read(const std::string& Path, TGameFacts& Facts, std::string& Why) {
  TFresh Fresh;
  if (!Look(Path, Facts, Why, Fresh)) return false;
  Keep(Fresh, Facts);
  return true;
}

void TFactsCache::Keep(const TFresh& Fresh, const TGameFacts& Facts) {
  if (Fresh.Game) {
    TEntry& E = Games[*Fresh.Game];
    E.Fresh = std::make_shared<const TGameFacts>(Facts);
    Dirty = true;
  }
  if (Fresh.File) {
    Files[Fresh.File->first] = Fresh.File->second;
    Dirty = true;
  }
}

void TFactsCache::KeepPicture(const std::optional<TPicture>& P) {
  if (P == Drawn) return;
  Drawn = P;
  Dirty = true;
}

void TFactsCache::Unpack(const TEntry& E, TGameFacts& Facts) const {
  if (E.Fresh) {
    Facts = *E.Fresh;
    return;
  }
  Platform::ByteReader R(Loaded.data() + E.At, E.Length);
  Decode(R, Facts);
}

std::optional<TFactsCache::TFileKey> TFactsCache::StampOf(const std::string& Path) {
  struct stat St {};
  if (::stat(Path.c_str(), &St) != 0 || !S_ISREG(St.st_mode)) return std::nullopt;
  return TFileKey{static_cast<uint64_t>(St.st_dev), static_cast<uint64_t>(St.st_ino), static_cast<uint64_t>(St.st_size),
                  Nanoseconds(St.st_mtim), Nanoseconds(St.st_ctim)};
}

bool TFactsCache::Known(const std::optional<TFileKey>& Stamp, TGameFacts& Facts) const {
  if (!Stamp) return false;
  const auto F = Files.find(*Stamp);
  if (F == Files.end()) return false;
  const auto It = Games.find(F->second);
  if (It == Games.end()) return false;
  Unpack(It->second, Facts);
  return true;
}

bool TFactsCache::Look(const std::string& Path, TGameFacts& Facts, std::string& Why, TFresh& Fresh) const {
  Fresh = TFresh{};
  // Stat before the read: should the file change in between, the stamp
  // kept is the older one, which it no longer has.
  const std::optional<TFileKey> Stamp = StampOf(Path);
  if (Known(Stamp, Facts)) return true;
  ++Reads;
  std::vector<uint8_t> Bytes;
  switch (Platform::ReadWholeFile(Path, MaxReplay, Bytes)) {
    case Platform::WholeFile::Read:
    case Platform::WholeFile::WrongHead: break;
    case Platform::WholeFile::NotAFile: Why = "not a file"; return false;
    case Platform::WholeFile::TooLarge: Why = "too large for a replay"; return false;
    case Platform::WholeFile::NoSuchFile:
    case Platform::WholeFile::CannotOpen:
    case Platform::WholeFile::CannotRead: Why = "cannot be read"; return false;
  }
  const TKey K{Platform::Fnv1a(Bytes.data(), Bytes.size()), Bytes.size()};
  // A file system that keeps no time of change (0) cannot tell a change.
  const bool Settled = Stamp && Stamp->Size == K.Size && Stamp->Changed > 0 && Stamp->Changed < Trusted;
  if (const auto It = Games.find(K); It != Games.end()) {
    Unpack(It->second, Facts);
  } else {
    ++Runs;
    if (!ReadReplayBytes(Bytes, Facts, Why)) return false;
    Fresh.Game = K;
  }
  if (Settled) Fresh.File.emplace(*Stamp, K);
  return true;
}

}  // namespace Stats
