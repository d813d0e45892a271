// The replay file. All numbers little-endian; "varint" is LEB128 (7 bits a
// byte, low first), "svarint" a varint of the zigzag form (0, -1, 1, -2 ...
// as 0, 1, 2, 3 ...). The README lays out the same, byte by byte.
//
//   "RSREPLAY"           8 bytes, the magic
//   version              u8, 1 or 2 (the rule of the result, below)
//   the start's fields, in the order and the forms StartFields.h lists:
//   u8, u16 and u32 little-endian numbers, varints and svarints; a run of
//   flags is one byte (the first bit 0); the top list is its 80 bytes as
//   Toplist.tpl holds them; the platform state a varint length and its
//   bytes; the button bar's difference from the fresh main screen (rows
//   468..479, XOR of the colour numbers) pairs of varints, a run of
//   unchanged bytes then a run of changed ones, each changed run followed by
//   its bytes, until the 7680 bytes are covered (none at all: no difference)
//   step count varint (after expanding repeats), then the steps
//   result: score u16, hits u16, level u8, picture sum u64; version 1 gave
//   a game left by a restart the fresh game's score 0 and level
//   CRC-32 (IEEE 802.3) u32 of every byte before it
//
// A step is one byte: the kind in its top 3 bits (0 key, 1 extended key,
// 2 move, 3 button down, 4 button up, 5 quit, 6 time, 7 repeat) and in its
// low 5 bits the delivery points since the step before (31: a varint with
// the number follows). Then, by kind: the key or scan code u8; a move's
// change of x and y since the move before, svarint each; the button u8;
// nothing for a quit; the change of the clock since the time step before,
// svarint. A repeat byte (low bits 0) is followed by a varint N: the step
// before happens N more times, with the same gap and the same changes.
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <type_traits>
#include <vector>

#include "platform/Bytes.h"
#include "platform/Files.h"
#include "replay/Replay.h"
#include "replay/ReplayInternal.h"
#include "replay/StartFields.h"

namespace Replay {
namespace {

constexpr char Magic[8] = {'R', 'S', 'R', 'E', 'P', 'L', 'A', 'Y'};
constexpr int GapInline = 31;
constexpr uint8_t RepeatKind = 7;
constexpr uint64_t MaxCore = 4096;
constexpr size_t MaxFile = 64u << 20;

// Besides the little-endian numbers, variable-length ones (7 bits a byte,
// low first) and signed ones zigzagged into them.
struct Writer : Platform::ByteWriter {
  void Var(uint64_t V) {
    while (V >= 0x80) {
      U8(static_cast<uint32_t>(V & 0x7F) | 0x80);
      V >>= 7;
    }
    U8(static_cast<uint32_t>(V));
  }
  void SVar(int64_t V) {
    const uint64_t U = static_cast<uint64_t>(V);
    Var((U << 1) ^ (V < 0 ? ~uint64_t{0} : 0));
  }
};

class Reader : public Platform::ByteReader {
 public:
  using ByteReader::ByteReader;
  // The first failure named; a read past the end names none.
  std::string Why() const { return Named.empty() ? "it ends too early" : Named; }
  void Fail(const std::string& Reason) {
    if (Ok) Named = Reason;
    Ok = false;
  }
  uint64_t Var() {
    uint64_t V = 0;
    for (int Shift = 0; Shift < 64; Shift += 7) {
      const uint8_t B = U8();
      if (!Ok) return 0;
      if (Shift == 63 && B > 1) break;
      V |= uint64_t{B & 0x7Fu} << Shift;
      if ((B & 0x80) == 0) return V;
    }
    Fail("a number in it is too long");
    return 0;
  }
  int64_t SVar() {
    const uint64_t U = Var();
    return static_cast<int64_t>(U >> 1) ^ -static_cast<int64_t>(U & 1);
  }

 private:
  std::string Named;
};

// What a step changes, relative to the step before of its kind.
struct TDelta {
  uint64_t Gap;
  Platform::Event::Kind What;
  uint8_t Code;
  int64_t DX, DY, DT;
  bool operator==(const TDelta&) const = default;
};

void PutList(Writer& W, const Engine::TTop* List) {
  for (int K = 0; K < Engine::TopCount; ++K) {
    uint8_t Record[Engine::RecordSize];
    Engine::RecordToBytes(List[K], Record);
    W.Out.insert(W.Out.end(), Record, Record + Engine::RecordSize);
  }
}

void GetList(Reader& R, Engine::TTop* List) {
  for (int K = 0; K < Engine::TopCount; ++K) {
    uint8_t Record[Engine::RecordSize];
    for (uint8_t& B : Record) B = R.U8();
    List[K] = Engine::RecordFromBytes(Record);
  }
}

void PutBar(Writer& W, const std::vector<uint8_t>& Xor) {
  if (Xor.size() != size_t(BarBytes)) {
    W.Var(BarBytes);
    W.Var(0);
    return;
  }
  size_t I = 0;
  while (I < Xor.size()) {
    const size_t Same = I;
    while (I < Xor.size() && Xor[I] == 0) ++I;
    const size_t Changed = I;
    while (I < Xor.size() && Xor[I] != 0) ++I;
    W.Var(Changed - Same);
    W.Var(I - Changed);
    W.Out.insert(W.Out.end(), Xor.begin() + static_cast<std::ptrdiff_t>(Changed),
                 Xor.begin() + static_cast<std::ptrdiff_t>(I));
  }
}

void GetBar(Reader& R, std::vector<uint8_t>& Xor, const char* Range) {
  std::vector<uint8_t> Bar;
  bool Any = false;
  while (R.Ok && Bar.size() < size_t(BarBytes)) {
    const uint64_t Same = R.Var();
    const uint64_t Changed = R.Var();
    if (!R.Ok) return;
    if (Same + Changed == 0 || Same > uint64_t(BarBytes) - Bar.size() ||
        Changed > uint64_t(BarBytes) - Bar.size() - Same) {
      R.Fail(Range);
      return;
    }
    Bar.insert(Bar.end(), static_cast<size_t>(Same), 0);
    for (uint64_t K = 0; K < Changed && R.Ok; ++K) {
      const uint8_t B = R.U8();
      if (B == 0 || B > 15) R.Fail(Range);
      Bar.push_back(B);
      Any = true;
    }
  }
  if (R.Ok && Any) Xor = std::move(Bar);
}

// The most points one game can make: every target hit in its bull's-eye and
// replaced as soon as its lifetime ends, the level rising as early as the
// hits carried over from games before allow (the first hit, then every tenth),
// for the game's time and the one lifetime its end can come late.
constexpr uint32_t MostPointsInAGame() {
  int32_t Left = Engine::GameTime + Engine::Lifetime(1);
  uint32_t Targets = 0;
  for (uint8_t Level = 1; Left > 0; ++Targets) {
    Left -= Engine::Lifetime(Level);
    if (Targets % 10 == 0 && Level < 10) ++Level;
  }
  return 10 * Targets;
}
// Between games a press still scores once against the target left standing.
constexpr uint32_t MostPoints = MostPointsInAGame() + 10;

// The placements a target can have (the first is made by the first pass of
// a game); 0, 0 before any.
constexpr int TargetSide = 81;
constexpr int TargetMinX = Engine::FieldRect.X1 + 1, TargetMaxX = Engine::FieldRect.X2 - TargetSide - 1;
constexpr int TargetMinY = Engine::FieldRect.Y1 + 1, TargetMaxY = Engine::FieldRect.Y2 - TargetSide - 1;
// The time of day's ticks.
constexpr int64_t TicksADay = int64_t{24} * 360000;

// What no real program can have been in when a game was started.
const char* ImpossibleStart(const TStart& S) {
  if (S.ClockOrigin < 0 || S.ClockOrigin >= TicksADay) return "its clock's time of day is impossible";
  if (S.Level > 10) return "its level is out of range";
  if (S.Points > MostPoints || S.OldPoints > MostPoints) return "its points are more than a game can make";
  const bool Placed = S.TargetX != 0 || S.TargetY != 0;
  if (Placed && (S.TargetX < TargetMinX || S.TargetX > TargetMaxX || S.TargetY < TargetMinY || S.TargetY > TargetMaxY))
    return "its target is outside the field";
  // A game's first pass shows its full time at once; after that the time
  // shown only falls (below zero in the last target's overtime).
  if (S.PrevTicks > Engine::GameTime) return "its time shown is out of range";
  if (S.Level == 0) {
    // No game has run: nothing but one press at the empty field's corner can
    // have scored, a hit that stays the only one until a target is placed.
    const bool Scored = S.Points == 1 || S.Points == 5 || S.Points == 10;
    if (S.Ran || Placed || S.GameStart != 0 || S.TargetBorn != 0 || S.PrevTicks != 0 || S.OldPoints != 0 ||
        (S.Points != 0 && !Scored) || S.Hits != (Scored ? 1 : 0) || S.HitFlag != Scored)
      return "it claims a game before any game ran";
  }
  if (S.NButton != 0 && S.NButton != 2) return "its mouse buttons are out of range";
  if ((S.MousePresent && S.NButton != 2) || (S.MouseVisible && !S.MousePresent))
    return "its mouse flags are impossible";
  return nullptr;
}

// The two directions of the file walk each section once (the start's
// fields, what follows a step's first byte, the result): Out writes a
// number, In reads it back and refuses what does not fit.
struct Out {
  Writer& W;
  uint32_t Flags = 0;  // the run of flags under way
  bool AnyFlag = false;

  template <class T>
  void U8(const T& V) {
    W.U8(static_cast<uint32_t>(V));
  }
  template <class T>
  void U16(const T& V) {
    W.U16(static_cast<uint32_t>(V));
  }
  template <class T>
  void U32(const T& V) {
    W.U32(static_cast<uint32_t>(V));
  }
  template <class T>
  void U64(const T& V) {
    W.U64(static_cast<uint64_t>(V));
  }
  template <class T>
  void Var(const T& V) {
    W.Var(static_cast<uint64_t>(V));
  }
  template <class T>
  void SVar(const T& V) {
    W.SVar(static_cast<int64_t>(V));
  }
  template <class T>
  void SVar32(const T& V, const char*) {
    W.SVar(static_cast<int64_t>(V));
  }
  template <class T>
  void Flag(const T& V, int Bit) {
    if (V) Flags |= 1u << Bit;
    AnyFlag = true;
  }
  // A run of flags is one byte, written where the run ends.
  void EndFlags() {
    if (AnyFlag) W.U8(Flags);
    Flags = 0;
    AnyFlag = false;
  }
  void Bytes(const std::vector<uint8_t>& V, const char*) {
    W.Var(V.size());
    W.Out.insert(W.Out.end(), V.begin(), V.end());
  }
  void Bar(const std::vector<uint8_t>& V, const char*) { PutBar(W, V); }
  void List(const Engine::TTop* V) { PutList(W, V); }
  void Check(Start::TCheck, const TStart&) {}
};

// Each field is checked as soon as it is read.
struct In {
  Reader& R;
  uint32_t Flags = 0, Known = 0;
  bool HaveFlags = false;

  template <class T>
  void U8(T& V) {
    V = static_cast<T>(R.U8());
  }
  template <class T>
  void U16(T& V) {
    V = static_cast<T>(R.U16());
  }
  template <class T>
  void U32(T& V) {
    V = static_cast<T>(R.U32());
  }
  template <class T>
  void U64(T& V) {
    V = static_cast<T>(R.U64());
  }
  template <class T>
  void Var(T& V) {
    V = static_cast<T>(R.Var());
  }
  template <class T>
  void SVar(T& V) {
    V = static_cast<T>(R.SVar());
  }
  template <class T>
  void SVar32(T& V, const char* Range) {
    const int64_t Wide = R.SVar();
    if (Wide < std::numeric_limits<int32_t>::min() || Wide > std::numeric_limits<int32_t>::max()) R.Fail(Range);
    V = static_cast<T>(static_cast<int32_t>(Wide));
  }
  template <class T>
  void Flag(T& V, int Bit) {
    if (!HaveFlags) Flags = R.U8();
    HaveFlags = true;
    Known |= 1u << Bit;
    V = static_cast<T>((Flags >> Bit & 1) != 0);
  }
  void EndFlags() {
    if (HaveFlags && R.Ok && (Flags & ~Known) != 0) R.Fail("its flags are unknown");
    Flags = Known = 0;
    HaveFlags = false;
  }
  void Bytes(std::vector<uint8_t>& V, const char* Range) {
    const uint64_t Size = R.Var();
    if (R.Ok && (Size > MaxCore || Size > R.Left())) R.Fail(Range);
    for (uint64_t I = 0; R.Ok && I < Size; ++I) V.push_back(R.U8());
  }
  void Bar(std::vector<uint8_t>& V, const char* Range) { GetBar(R, V, Range); }
  void List(Engine::TTop* V) { GetList(R, V); }
  void Check(Start::TCheck Test, const TStart& S) {
    if (Test != nullptr && R.Ok)
      if (const char* Why = Test(S)) R.Fail(Why);
  }
};

// The start's fields of a file of version Version, in the list's order;
// TS is const TStart for Out.
template <class Side, class TS>
struct StartWalk {
  Side& IO;
  TS& S;
  uint8_t Version;
  int Bit = 0;  // the next flag's bit in the run of flags under way

  void EndFlags() {
    IO.EndFlags();
    Bit = 0;
  }

  template <class F>
  void operator()(const F& Field) {
    using Start::TWire;
    if (Field.Wire != TWire::Flag) EndFlags();
    if (Field.Since > Version) {
      if (Field.Wire == TWire::Flag) ++Bit;
      return;
    }
    auto& V = S.*Field.Member;
    using T = std::remove_cvref_t<decltype(V)>;
    if constexpr (std::is_same_v<T, std::vector<uint8_t>>) {
      if (Field.Wire == TWire::Bytes)
        IO.Bytes(V, Field.Range);
      else
        IO.Bar(V, Field.Range);
    } else if constexpr (std::is_array_v<T>) {
      IO.List(V);
    } else {
      switch (Field.Wire) {
        case TWire::U8: IO.U8(V); break;
        case TWire::U16: IO.U16(V); break;
        case TWire::U32: IO.U32(V); break;
        case TWire::Var: IO.Var(V); break;
        case TWire::SVar: IO.SVar(V); break;
        case TWire::SVar32: IO.SVar32(V, Field.Range); break;
        case TWire::Flag: IO.Flag(V, Bit++); break;
        case TWire::Records:
        case TWire::Bytes:
        case TWire::BarRuns: break;
      }
    }
    IO.Check(Field.Check, S);
  }
};

template <class Side, class TS>
void WalkStart(Side& IO, TS& S, uint8_t Version) {
  StartWalk<Side, TS> Walk{IO, S, Version};
  Start::Visit(Start::Fields, Walk);
  Walk.EndFlags();
}

// What follows a step's first byte, by its kind.
template <class Side, class TD>
void WalkStep(Side& IO, TD& D) {
  switch (D.What) {
    case Platform::Event::Kind::Key:
    case Platform::Event::Kind::ExtendedKey:
    case Platform::Event::Kind::ButtonDown:
    case Platform::Event::Kind::ButtonUp: IO.U8(D.Code); break;
    case Platform::Event::Kind::Move:
      IO.SVar(D.DX);
      IO.SVar(D.DY);
      break;
    case Platform::Event::Kind::Quit: break;
    case Platform::Event::Kind::Time: IO.SVar(D.DT); break;
  }
}

template <class Side, class TR>
void WalkResult(Side& IO, TR& Res) {
  IO.U16(Res.Score);
  IO.U16(Res.Hits);
  IO.U8(Res.Level);
  IO.U64(Res.PictureSum);
}

void PutStep(Writer& W, const TDelta& D) {
  const uint32_t Kind = static_cast<uint32_t>(D.What) << 5;
  if (D.Gap < GapInline) {
    W.U8(Kind | static_cast<uint32_t>(D.Gap));
  } else {
    W.U8(Kind | GapInline);
    W.Var(D.Gap);
  }
  Out Put{W};
  WalkStep(Put, D);
}

}  // namespace

// Made once, before main: replays are checked on many threads at once.
constexpr auto Crc32Table = [] {
  std::array<uint32_t, 256> Table{};
  for (uint32_t I = 0; I < 256; ++I) {
    uint32_t C = I;
    for (int K = 0; K < 8; ++K) C = (C & 1) ? 0xEDB88320u ^ (C >> 1) : C >> 1;
    Table[I] = C;
  }
  return Table;
}();

uint32_t Crc32(const uint8_t* Data, size_t Size) {
  const auto& Table = Crc32Table;
  uint32_t C = 0xFFFFFFFFu;
  for (size_t I = 0; I < Size; ++I) C = Table[(C ^ Data[I]) & 0xFF] ^ (C >> 8);
  return C ^ 0xFFFFFFFFu;
}

std::vector<uint8_t> Encode(const TGame& Game) {
  std::vector<uint8_t> Bytes(Magic, Magic + sizeof Magic);
  Writer W{{Bytes}};
  W.U8(Game.Version);
  Out Put{W};
  WalkStart(Put, Game.Start, Game.Version);

  W.Var(Game.Steps.size());
  uint64_t Point = 0;
  int64_t X = 0, Y = 0, T = 0;
  bool HavePrevious = false;
  TDelta Previous{};
  uint64_t Repeats = 0;
  auto FlushRepeats = [&] {
    if (Repeats == 0) return;
    if (Repeats == 1) {
      PutStep(W, Previous);
    } else {
      W.U8(uint32_t{RepeatKind} << 5);
      W.Var(Repeats);
    }
    Repeats = 0;
  };
  for (const TStep& Step : Game.Steps) {
    const Platform::Event& E = Step.E;
    TDelta D{Step.Point - Point, E.What, E.Code, 0, 0, 0};
    Point = Step.Point;
    if (E.What == Platform::Event::Kind::Move) {
      D.DX = E.X - X;
      D.DY = E.Y - Y;
      X = E.X;
      Y = E.Y;
    } else if (E.What == Platform::Event::Kind::Time) {
      D.DT = E.Sec100 - T;
      T = E.Sec100;
    } else if (E.What == Platform::Event::Kind::Quit) {
      D.Code = 0;
    }
    if (HavePrevious && D == Previous) {
      ++Repeats;
      continue;
    }
    FlushRepeats();
    PutStep(W, D);
    Previous = D;
    HavePrevious = true;
  }
  FlushRepeats();

  WalkResult(Put, Game.Recorded);
  W.U32(Crc32(W.Out.data(), W.Out.size()));
  return Bytes;
}

bool Decode(const uint8_t* Data, size_t Size, TGame& Game, std::string& Why) {
  if (Size < sizeof Magic || std::memcmp(Data, Magic, sizeof Magic) != 0) {
    Why = "not a Ringshot replay";
    return false;
  }
  if (Size < sizeof Magic + 1 + 4) {
    Why = "damaged: it ends too early";
    return false;
  }
  const uint8_t Version = Data[sizeof Magic];
  if (Version < 1 || Version > FormatVersion) {
    Why = "a replay of format version " + std::to_string(Version) + ", this program reads versions 1 to " +
          std::to_string(FormatVersion);
    return false;
  }
  const size_t Body = Size - 4;
  const uint32_t Stored = uint32_t{Data[Body]} | uint32_t{Data[Body + 1]} << 8 | uint32_t{Data[Body + 2]} << 16 |
                          uint32_t{Data[Body + 3]} << 24;
  if (Crc32(Data, Body) != Stored) {
    Why = "damaged: its checksum does not match";
    return false;
  }

  Reader R(Data + sizeof Magic + 1, Body - sizeof Magic - 1);
  TGame G;
  G.Version = Version;
  TStart& S = G.Start;
  In Get{R};
  WalkStart(Get, S, Version);
  if (R.Ok)
    if (const char* Impossible = ImpossibleStart(S)) R.Fail(Impossible);

  const uint64_t Count = R.Var();
  if (R.Ok && Count > MaxSteps) R.Fail("it holds too many steps");
  uint64_t Point = 0, Inputs = 0;
  int64_t X = 0, Y = 0, T = 0;
  bool HavePrevious = false;
  TDelta Previous{};
  auto Apply = [&](const TDelta& D) {
    if (D.Gap > MaxPoints - Point) {
      R.Fail("its steps run out of range");
      return;
    }
    Point += D.Gap;
    TStep Step;
    Step.Point = Point;
    Step.E.What = D.What;
    Step.E.Code = D.Code;
    if (IsInputStep(Step.E) && ++Inputs > MaxInputSteps) {
      R.Fail("it holds more keys and presses than a game can take");
      return;
    }
    if (D.What == Platform::Event::Kind::Move) {
      X += D.DX;
      Y += D.DY;
      if (X < std::numeric_limits<int32_t>::min() || X > std::numeric_limits<int32_t>::max() ||
          Y < std::numeric_limits<int32_t>::min() || Y > std::numeric_limits<int32_t>::max()) {
        R.Fail("a pointer move in it is out of range");
        return;
      }
      Step.E.X = static_cast<int32_t>(X);
      Step.E.Y = static_cast<int32_t>(Y);
    } else if (D.What == Platform::Event::Kind::Time) {
      T += D.DT;
      // The game's ticks at this step, as its clock counts them: never
      // before the clock's first reading, never wrapped past 32 bits.
      const int64_t Ticks = S.ClockOrigin + (T - S.MonoOrigin);
      if (T < -MaxClock || T > MaxClock || Ticks < S.ClockOrigin || Ticks > std::numeric_limits<int32_t>::max()) {
        R.Fail("a clock step in it is out of range");
        return;
      }
      Step.E.Sec100 = T;
    }
    G.Steps.push_back(Step);
  };
  while (R.Ok && G.Steps.size() < Count) {
    const uint8_t Head = R.U8();
    const uint8_t Kind = static_cast<uint8_t>(Head >> 5);
    if (!R.Ok) break;
    if (Kind == RepeatKind) {
      const uint64_t N = R.Var();
      if (!R.Ok) break;
      if ((Head & 0x1F) != 0 || !HavePrevious || N == 0 || N > Count - G.Steps.size()) {
        R.Fail("a repeat in it is out of place");
        break;
      }
      for (uint64_t I = 0; R.Ok && I < N; ++I) Apply(Previous);
      continue;
    }
    TDelta D{uint64_t{Head & 0x1Fu}, static_cast<Platform::Event::Kind>(Kind), 0, 0, 0, 0};
    if (D.Gap == GapInline) {
      D.Gap = R.Var();
      if (R.Ok && D.Gap > MaxPoints) R.Fail("a step in it is out of range");
    }
    WalkStep(Get, D);
    if (R.Ok && D.What == Platform::Event::Kind::Move &&
        (D.DX < -(int64_t{1} << 33) || D.DX > (int64_t{1} << 33) || D.DY < -(int64_t{1} << 33) ||
         D.DY > (int64_t{1} << 33)))
      R.Fail("a pointer move in it is out of range");
    if (R.Ok && D.What == Platform::Event::Kind::Time && (D.DT < -2 * MaxClock || D.DT > 2 * MaxClock))
      R.Fail("a clock step in it is out of range");
    if (!R.Ok) break;
    Apply(D);
    Previous = D;
    HavePrevious = true;
  }
  WalkResult(Get, G.Recorded);
  if (R.Ok && R.Left() != 0) R.Fail("it goes on after its end");
  if (!R.Ok) {
    Why = "damaged: " + R.Why();
    return false;
  }
  Game = std::move(G);
  return true;
}

bool Load(const std::string& Path, TGame& Game, std::string& Why) {
  std::vector<uint8_t> Bytes;
  switch (Platform::ReadWholeFile(Path, MaxFile, Bytes)) {
    case Platform::WholeFile::Read:
    case Platform::WholeFile::WrongHead: break;
    case Platform::WholeFile::NoSuchFile: Why = "no such file"; return false;
    case Platform::WholeFile::NotAFile: Why = "not a file"; return false;
    case Platform::WholeFile::TooLarge: Why = "too large for a replay"; return false;
    case Platform::WholeFile::CannotOpen: Why = "cannot be read: " + std::string(std::strerror(errno)); return false;
    case Platform::WholeFile::CannotRead: Why = "cannot be read"; return false;
  }
  return Decode(Bytes.data(), Bytes.size(), Game, Why);
}

}  // namespace Replay
