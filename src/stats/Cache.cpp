// The facts of games already re-run, kept by the bytes of their replay.
//
// The file, all numbers little-endian: "RSFC", the version (u32), the count
// of games (u32); per game its key (FNV-1a 64 of the replay's bytes, u64;
// their count, u64), the date (u16 year, u8 month, day, hour, minute,
// second), the score (u16), the level (u8), the count of presses (u32), and
// per press DX, DY (i16), the distance (u16), the points (u8), the flags
// (u8: 1 in the field, 2 at a target already hit), the level (u8),
// SinceBorn and SinceStart (i32); the count of targets shown (u32) and per
// target its level (u8) and SinceStart (i32).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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

}  // namespace

std::string CachePath() {
  const char* Cache = std::getenv("XDG_CACHE_HOME");
  if (Cache != nullptr && Cache[0] == '/') return std::string(Cache) + "/ringshot/stats.cache";
  const char* Home = std::getenv("HOME");
  if (Home != nullptr && Home[0] == '/') return std::string(Home) + "/.cache/ringshot/stats.cache";
  return std::string();
}

bool TFactsCache::Load(const std::string& Path) {
  Known.clear();
  if (Path.empty()) return false;
  std::vector<uint8_t> HeadBytes;
  Platform::ByteWriter Head{HeadBytes};
  for (const char M : Magic) Head.U8(static_cast<uint8_t>(M));
  Head.U32(Version);
  std::vector<uint8_t> Bytes;
  if (Platform::ReadWholeFile(Path, MaxCache, Bytes, HeadBytes) != Platform::WholeFile::Read) return false;
  Platform::ByteReader R(Bytes.data(), Bytes.size());
  for (size_t I = 0; I < HeadBytes.size(); ++I) R.U8();
  const uint32_t Games = R.U32();
  std::unordered_map<TKey, TGameFacts, THash> Read;
  for (uint32_t G = 0; G < Games && R.Ok; ++G) {
    TKey K{R.U64(), R.U64()};
    TGameFacts F;
    F.Played.Year = static_cast<uint16_t>(R.U16());
    F.Played.Month = static_cast<uint8_t>(R.U8());
    F.Played.Day = static_cast<uint8_t>(R.U8());
    F.Played.Hour = static_cast<uint8_t>(R.U8());
    F.Played.Minute = static_cast<uint8_t>(R.U8());
    F.Played.Second = static_cast<uint8_t>(R.U8());
    F.Score = static_cast<uint16_t>(R.U16());
    F.Level = static_cast<uint8_t>(R.U8());
    const uint32_t Presses = R.U32();
    // Each press takes 17 bytes: a count beyond what is left is damage.
    if (!R.Ok || Presses > R.Left() / 17) return false;
    F.Presses.resize(Presses);
    for (Engine::TPress& P : F.Presses) {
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
    const uint32_t Targets = R.U32();
    if (!R.Ok || Targets > R.Left() / 5) return false;
    F.Targets.resize(Targets);
    for (Engine::TShown& T : F.Targets) {
      T.Level = static_cast<uint8_t>(R.U8());
      T.SinceStart = static_cast<int32_t>(R.U32());
    }
    Read[K] = std::move(F);
  }
  if (!R.Ok || R.Left() != 0) return false;
  Known = std::move(Read);
  return true;
}

bool TFactsCache::Save(const std::string& Path, std::string& Why) const {
  std::vector<uint8_t> Out;
  Platform::ByteWriter W{Out};
  for (const char M : Magic) W.U8(static_cast<uint8_t>(M));
  W.U32(Version);
  W.U32(static_cast<uint32_t>(Known.size()));
  for (const auto& [K, F] : Known) {
    W.U64(K.Hash);
    W.U64(K.Size);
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
  std::optional<TKey> Fresh;
  if (!Look(Path, Facts, Why, Fresh)) return false;
  if (Fresh) Keep(*Fresh, Facts);
  return true;
}

void TFactsCache::Keep(const TKey& K, const TGameFacts& Facts) {
  Known[K] = Facts;
  Dirty = true;
}

bool TFactsCache::Look(const std::string& Path, TGameFacts& Facts, std::string& Why, std::optional<TKey>& Fresh) const {
  Fresh.reset();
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
  if (const auto It = Known.find(K); It != Known.end()) {
    Facts = It->second;
    return true;
  }
  ++Runs;
  if (!ReadReplayBytes(Bytes, Facts, Why)) return false;
  Fresh = K;
  return true;
}

}  // namespace Stats
