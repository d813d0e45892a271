// The fields of a game's start, listed once, in the file's order: what the
// file holds of each, since which format version, and where the running
// program keeps it. Taking, putting, encoding and decoding all walk this
// list with Visit, so a new field is one line here and a new format version.
#pragma once

#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <vector>

#include "engine/Engine.h"
#include "f_mouse/F_Mouse.h"
#include "replay/Replay.h"

namespace Replay::Start {

// How a field is written.
enum class TWire : uint8_t {
  U8,
  U16,
  U32,
  Var,      // LEB128
  SVar,     // zigzag LEB128
  SVar32,   // zigzag LEB128 of a 32-bit number
  Flag,     // one bit of a byte shared by a run of flags, the first at bit 0
  Records,  // the top list's records, as its file holds them
  Bytes,    // a varint length, then the bytes
  BarRuns,  // the button bar's difference: runs of unchanged and changed bytes
};

constexpr const char* WireName(TWire W) {
  switch (W) {
    case TWire::U8: return "u8";
    case TWire::U16: return "u16";
    case TWire::U32: return "u32";
    case TWire::Var: return "varint";
    case TWire::SVar: return "svarint";
    case TWire::SVar32: return "svarint, 32 bits";
    case TWire::Flag: return "flag";
    case TWire::Records: return "records";
    case TWire::Bytes: return "bytes";
    case TWire::BarRuns: return "bar runs";
  }
  return "";
}

// Where the running program keeps a field.
struct TOutside {};  // not in it: the recorder has the date from the clock and the bar from the screen
struct TCore {};     // the platform core's saved state
template <class T>
struct TEngineVar {
  T Engine::TState::*Var;
};
template <class T>
struct TMouseVar {
  T F_Mouse::TState::*Var;
};

// A check made as soon as the field is read (and the file read so far is
// whole): the reason the file is refused, or null.
using TCheck = const char* (*)(const TStart&);

template <class T, class TLive>
struct TField {
  const char* Name;
  TWire Wire;
  uint8_t Since;  // the format version it first appeared in
  T TStart::*Member;
  TLive Live;
  TCheck Check;
  // For SVar32, Bytes and BarRuns: the reason given when what the file holds
  // does not fit.
  const char* Range;
};

template <class T, class TLive>
constexpr TField<T, TLive> Field(const char* Name, TWire Wire, uint8_t Since, T TStart::*Member, TLive Live,
                                 TCheck Check = nullptr, const char* Range = nullptr) {
  return {Name, Wire, Since, Member, Live, Check, Range};
}

constexpr uint64_t MaxDraws = uint64_t{1} << 28;

inline const char* DateImpossible(const TStart& S) {
  return S.Month < 1 || S.Month > 12 || S.Day < 1 || S.Day > 31 || S.Hour > 23 || S.Minute > 59 || S.Second > 60
             ? "its date is impossible"
             : nullptr;
}
inline const char* TooManyDraws(const TStart& S) {
  return S.Draws > MaxDraws ? "its random draws are out of range" : nullptr;
}
inline const char* ClockOutOfRange(const TStart& S) {
  return S.ClockOrigin < -MaxClock || S.ClockOrigin > MaxClock || S.MonoOrigin < -MaxClock || S.MonoOrigin > MaxClock
             ? "its clock is out of range"
             : nullptr;
}

template <class T>
constexpr TEngineVar<T> InEngine(T Engine::TState::*Var) {
  return {Var};
}
template <class T>
constexpr TMouseVar<T> InMouse(T F_Mouse::TState::*Var) {
  return {Var};
}

// clang-format off
inline constexpr auto Fields = [] {
  using W = TWire;
  using E = Engine::TState;
  using M = F_Mouse::TState;
  return std::make_tuple(
    Field("year",              W::U16,     1, &TStart::Year,         TOutside{}),
    Field("month",             W::U8,      1, &TStart::Month,        TOutside{}),
    Field("day",               W::U8,      1, &TStart::Day,          TOutside{}),
    Field("hour",              W::U8,      1, &TStart::Hour,         TOutside{}),
    Field("minute",            W::U8,      1, &TStart::Minute,       TOutside{}),
    Field("second",            W::U8,      1, &TStart::Second,       TOutside{}, DateImpossible),
    Field("seed",              W::U32,     1, &TStart::Seed,         InEngine(&E::Seed)),
    Field("draws",             W::Var,     1, &TStart::Draws,        InEngine(&E::Draws), TooManyDraws),
    Field("clock origin",      W::SVar,    1, &TStart::ClockOrigin,  InEngine(&E::ClockOrigin)),
    Field("monotonic origin",  W::SVar,    1, &TStart::MonoOrigin,   InEngine(&E::MonoOrigin), ClockOutOfRange),
    Field("game ran",          W::Flag,    1, &TStart::Ran,          InEngine(&E::bRan)),
    Field("target hit",        W::Flag,    1, &TStart::HitFlag,      InEngine(&E::HitFlag)),
    Field("mouse present",     W::Flag,    1, &TStart::MousePresent, InMouse(&M::MousePresent)),
    Field("pointer shown",     W::Flag,    1, &TStart::MouseVisible, InMouse(&M::MouseVisible)),
    Field("level",             W::U8,      1, &TStart::Level,        InEngine(&E::Level)),
    Field("mouse buttons",     W::U8,      1, &TStart::NButton,      InMouse(&M::NButton)),
    Field("game start",        W::SVar32,  1, &TStart::GameStart,    InEngine(&E::GameStart), nullptr, "its game start is out of range"),
    Field("target born",       W::SVar32,  1, &TStart::TargetBorn,   InEngine(&E::TargetBorn), nullptr, "its target time is out of range"),
    Field("time last shown",   W::SVar32,  1, &TStart::PrevTicks,    InEngine(&E::PrevTicks), nullptr, "its clock shown is out of range"),
    Field("target x",          W::U16,     1, &TStart::TargetX,      InEngine(&E::TargetX)),
    Field("target y",          W::U16,     1, &TStart::TargetY,      InEngine(&E::TargetY)),
    Field("points",            W::U16,     1, &TStart::Points,       InEngine(&E::Points)),
    Field("points last shown", W::U16,     1, &TStart::OldPoints,    InEngine(&E::OldPoints)),
    Field("hits",              W::U16,     1, &TStart::Hits,         InEngine(&E::Hits)),
    Field("top list",          W::Records, 1, &TStart::Toplist,      InEngine(&E::Toplist)),
    Field("platform state",    W::Bytes,   1, &TStart::Core,         TCore{}, nullptr, "its start state is out of range"),
    Field("button bar",        W::BarRuns, 1, &TStart::BarXor,       TOutside{}, nullptr, "its button bar is out of range"));
}();
// clang-format on

// How many of the fields a file of each format version holds. A field added
// to the list under a version already written would make that version's
// files unreadable: the new field comes with a new version and its count.
inline constexpr int FieldsOfVersion[FormatVersion + 1] = {0, 27, 27};

// Calls Visitor(Field) for each field of List in order.
template <class TList, class TVisitor>
constexpr void Visit(const TList& List, TVisitor& Visitor) {
  std::apply([&Visitor](const auto&... F) { (Visitor(F), ...); }, List);
}

// Every field's version is one this program writes or reads, and each
// version holds the fields its count says.
template <class TList, size_t Versions>
constexpr bool VersionsAgree(const TList& List, const int (&Counts)[Versions]) {
  bool Ok = Counts[0] == 0;
  for (size_t V = 1; V < Versions; ++V) {
    int N = 0;
    bool Known = true;
    auto Count = [&](const auto& F) {
      Known = Known && F.Since >= 1 && F.Since < Versions;
      if (F.Since <= V) ++N;
    };
    Visit(List, Count);
    Ok = Ok && Known && N == Counts[V];
  }
  return Ok;
}
// Each field's form holds its member's type exactly, and the program keeps
// it in a variable of that same type: no field is cut short on its way.
template <class T, class TLive>
constexpr bool FormFits(const TField<T, TLive>& F) {
  if constexpr (std::is_same_v<TLive, TEngineVar<T>> || std::is_same_v<TLive, TMouseVar<T>> ||
                std::is_same_v<TLive, TCore> || std::is_same_v<TLive, TOutside>) {
    switch (F.Wire) {
      case TWire::U8: return std::is_same_v<T, uint8_t>;
      case TWire::U16: return std::is_same_v<T, uint16_t>;
      case TWire::U32: return std::is_same_v<T, uint32_t>;
      case TWire::Var: return std::is_same_v<T, uint64_t>;
      case TWire::SVar: return std::is_same_v<T, int64_t>;
      case TWire::SVar32: return std::is_same_v<T, int32_t>;
      case TWire::Flag: return std::is_same_v<T, bool>;
      case TWire::Records: return std::is_same_v<T, Engine::TTop[Engine::TopCount]>;
      case TWire::Bytes:
      case TWire::BarRuns: return std::is_same_v<T, std::vector<uint8_t>>;
    }
  }
  return false;
}
template <class TList>
constexpr bool FormsFit(const TList& List) {
  bool Ok = true;
  auto Check = [&Ok](const auto& F) { Ok = Ok && FormFits(F); };
  Visit(List, Check);
  return Ok;
}

static_assert(FormsFit(Fields), "a start field whose form or variable does not hold its type");
static_assert(VersionsAgree(Fields, FieldsOfVersion),
              "a start field added without a new format version, or a version without its count of fields");

}  // namespace Replay::Start
