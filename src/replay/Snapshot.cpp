// A game's start state taken from the running program and put back into it.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <type_traits>

#include "engine/Engine.h"
#include "f_mouse/F_Mouse.h"
#include "platform/Bytes.h"
#include "platform/Graph.h"
#include "platform/Platform.h"
#include "replay/ReplayInternal.h"
#include "replay/StartFields.h"

namespace Replay {

uint64_t PictureSum() {
  // FNV-1a. A zero byte only multiplies by the prime, so a run of n zeros
  // (most of a picture) multiplies by its n-th power, found by squaring.
  constexpr uint64_t Prime = Platform::FnvPrime;
  uint64_t H = Platform::FnvOffset;
  auto Mix = [&H](uint8_t B) {
    H ^= B;
    H *= Prime;
  };
  const uint8_t* Fb = Platform::Framebuffer();
  const size_t N = size_t{Platform::ScreenWidth} * Platform::ScreenHeight;
  for (size_t I = 0; I < N;) {
    if (Fb[I] != 0) {
      Mix(Fb[I++]);
      continue;
    }
    size_t J = I + 1;
    // Whole lines of 64 first: most of a picture is runs of them.
    auto Zero64 = [Fb](size_t At) {
      uint64_t Words[8];
      std::memcpy(Words, Fb + At, sizeof Words);
      uint64_t Any = 0;
      for (const uint64_t Word : Words) Any |= Word;
      return Any == 0;
    };
    while (J + 64 <= N && Zero64(J)) J += 64;
    for (uint64_t Eight = 0; J + 8 <= N && (std::memcpy(&Eight, Fb + J, 8), Eight == 0);) J += 8;
    while (J < N && Fb[J] == 0) ++J;
    uint64_t Power = 1, Base = Prime;
    for (size_t Run = J - I; Run != 0; Run >>= 1, Base *= Base)
      if ((Run & 1) != 0) Power *= Base;
    H *= Power;
    I = J;
  }
  Mix(Platform::BackgroundColour());
  return H;
}

namespace {

// Copies the fields the engine and the mouse layer keep between them and a
// start, one way or the other.
template <bool Taking>
struct LiveCopy {
  std::conditional_t<Taking, TStart, const TStart>& S;

  template <class TTo, class TFrom>
  static void Copy(TTo& To, const TFrom& From) {
    if constexpr (std::is_array_v<TTo>)
      std::copy(std::begin(From), std::end(From), std::begin(To));
    else
      To = From;
  }
  template <class TLive>
  void Both(const auto& Field, TLive& Live) {
    if constexpr (Taking)
      Copy(S.*Field.Member, Live);
    else
      Copy(Live, S.*Field.Member);
  }
  template <class T, class U>
  void operator()(const Start::TField<T, Start::TEngineVar<U>>& Field) {
    Both(Field, Engine::State().*Field.Live.Var);
  }
  template <class T, class U>
  void operator()(const Start::TField<T, Start::TMouseVar<U>>& Field) {
    Both(Field, F_Mouse::State().*Field.Live.Var);
  }
  template <class T>
  void operator()(const Start::TField<T, Start::TCore>& Field) {
    // Put back by PutStart before the rest, which it checks against.
    if constexpr (Taking) Platform::SaveCoreState(S.*Field.Member);
  }
  template <class T>
  void operator()(const Start::TField<T, Start::TOutside>&) {}
};

}  // namespace

void TakeStart(TStart& S) {
  LiveCopy<true> Take{S};
  Start::Visit(Start::Fields, Take);
}

namespace {

// What the engine's clock and the mouse layer can have been at a pass's
// start, given the platform's state: the stamps a game took come after the
// clock's first reading and no later than its last, and the mouse layer's
// idea of the pointer is the driver's.
bool PossibleWithCore(const TStart& S) {
  const int64_t Now = Platform::ClockSec100();
  const int64_t NowTicks = S.ClockOrigin + (Now - S.MonoOrigin);
  if (Now < S.MonoOrigin || NowTicks > INT32_MAX) return false;
  if (S.Level != 0) {
    auto Taken = [&](int64_t Stamp) { return Stamp >= S.ClockOrigin && Stamp <= NowTicks; };
    if (!Taken(S.GameStart) || (S.TargetBorn != 0 && (!Taken(S.TargetBorn) || S.TargetBorn < S.GameStart)))
      return false;
    // The time shown was the game's time left at a reading since its start.
    if (S.PrevTicks < Engine::GameTime - (NowTicks - S.GameStart)) return false;
    // A game's first pass places its target, unless the clock's ticks
    // were still short of a lifetime (just after a midnight start).
    if (S.TargetX == 0 && S.TargetY == 0 && NowTicks >= Engine::Lifetime(1)) return false;
  }
  return !S.MousePresent || Platform::PointerShown() == S.MouseVisible;
}

}  // namespace

bool PutStart(const TStart& S) {
  // Drawn before the core's settings come back: on the whole screen.
  if (S.BarXor.size() == size_t(BarBytes)) {
    const uint8_t* Bar = Platform::Framebuffer() + BarTop * Platform::ScreenWidth;
    for (size_t I = 0; I < S.BarXor.size(); ++I) {
      if (S.BarXor[I] == 0) continue;
      Graph::PutPixel(static_cast<int16_t>(I % Platform::ScreenWidth),
                      static_cast<int16_t>(BarTop + static_cast<int>(I / Platform::ScreenWidth)),
                      static_cast<uint16_t>(Bar[I] ^ S.BarXor[I]));
    }
  }
  if (!Platform::RestoreCoreState(S.Core) || !PossibleWithCore(S)) return false;
  LiveCopy<false> Put{S};
  Start::Visit(Start::Fields, Put);
  // The generator follows its seed and draws; a start comes after the
  // clock's first reading.
  Engine::SetRandomState(S.Seed, S.Draws);
  Engine::State().ClockStarted = true;
  return true;
}

bool GameOver(uint32_t GamesBefore) {
  return !Engine::State().bRan || Engine::State().GamesStarted != GamesBefore + 1 || Engine::State().bExit;
}

TPassBegan PassBegan() {
  TPassBegan P;
  P.Games = Engine::State().GamesStarted;
  P.Points = Engine::State().Points;
  P.Hits = Engine::State().Hits;
  P.Level = Engine::State().Level;
  return P;
}

TResult ResultOf(const TStart& Start, uint32_t GamesBefore, const TPassBegan& Pass, uint8_t Version) {
  TResult R;
  R.Score = Engine::State().Points;
  R.Hits = static_cast<uint16_t>(Engine::State().Hits - Start.Hits);
  R.Level = Engine::State().Level;
  R.PictureSum = PictureSum();
  const bool Restarted = Engine::State().GamesStarted > GamesBefore + 1;
  if (!Restarted || Version < FirstRestartKeepingVersion) return R;
  // Nothing in a pass scores before its restart (the key comes first, a
  // press on the Start cell is that pass's press), so the game was left as
  // the pass found it; one begun in this same pass was left as it began.
  if (Pass.Games == GamesBefore + 1) {
    R.Score = Pass.Points;
    R.Hits = static_cast<uint16_t>(Pass.Hits - Start.Hits);
    R.Level = Pass.Level;
  } else {
    R.Score = 0;
    R.Hits = 0;
    R.Level = 1;
  }
  return R;
}

}  // namespace Replay
