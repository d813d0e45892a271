/*
 * Turns display events into playback controls and converts between the display's time and the
 * replay's. The clock keeps one pair of matching moments, and both conversions follow a straight
 * line through it at the current speed. A change of speed or pause first moves that pair to the
 * present, so the replay's time does not jump.
 */
#include "replay/Playback.h"

#include <algorithm>
#include <limits>

#include "platform/Keys.h"

namespace Replay {

std::string SpeedName(int Speed) {
  const int Halves = SpeedHalves[std::clamp(Speed, 0, SpeedCount - 1)];
  // One half gives 0 and ".5x", so "0.5x"; eight halves give "4x".
  return Halves % 2 == 0 ? std::to_string(Halves / 2) + "x" : std::to_string(Halves / 2) + ".5x";
}

TControl ControlOf(const Platform::Event& E) {
  using K = Platform::Event::Kind;
  TControl C;
  if ((E.What == K::Key && E.Code == Keys::Esc) || (E.What == K::ExtendedKey && E.Code == Keys::F10) ||
      E.What == K::Quit) {
    C.What = TControl::Kind::Stop;
  } else if (E.What == K::Key && E.Code == ' ') {
    C.What = TControl::Kind::Pause;
  } else if (E.What == K::Key && E.Code >= '1' && E.Code < '1' + SpeedCount) {
    C.What = TControl::Kind::SetSpeed;
    // '3' gives index 2, which is 2x.
    C.Speed = E.Code - '1';
  } else if (E.What == K::Key && (E.Code == '+' || E.Code == '=')) {
    C.What = TControl::Kind::Faster;
  } else if (E.What == K::Key && E.Code == '-') {
    C.What = TControl::Kind::Slower;
  }
  return C;
}

void TPlaybackClock::Start(int64_t WallNs, int64_t ReplayNs) {
  Anchored = true;
  WallAnchor = WallNs;
  ReplayAnchor = ReplayNs;
}

int64_t TPlaybackClock::ReplayAt(int64_t WallNs) const {
  if (!Anchored) return 0;
  if (Standing) return ReplayAnchor;
  // At 4x, 10 ms on the display give 10 * 8 / 2 = 40 ms of replay.
  return ReplayAnchor + (WallNs - WallAnchor) * SpeedHalves[Index] / 2;
}

int64_t TPlaybackClock::WallAt(int64_t ReplayNs) const {
  // Before the start every moment counts as already due.
  if (!Anchored) return std::numeric_limits<int64_t>::min();
  if (Standing) return std::numeric_limits<int64_t>::max();
  return WallAnchor + (ReplayNs - ReplayAnchor) * 2 / SpeedHalves[Index];
}

void TPlaybackClock::Reanchor(int64_t WallNs) {
  if (!Anchored) return;
  // Must come before WallAnchor changes, as ReplayAt still measures from the old one.
  ReplayAnchor = ReplayAt(WallNs);
  WallAnchor = WallNs;
}

void TPlaybackClock::SetSpeed(int Speed, int64_t WallNs) {
  Reanchor(WallNs);
  // Stepping faster from 4x asks for index 4 and stays at 3.
  Index = std::clamp(Speed, 0, SpeedCount - 1);
}

void TPlaybackClock::SetPaused(bool On, int64_t WallNs) {
  if (On == Standing) return;
  Reanchor(WallNs);
  // Set after the re-anchoring, so the time before a pause counts and the time spent paused does
  // not.
  Standing = On;
}

std::string WatchingNote(const TPlaybackClock& Clock) {
  if (Clock.Paused()) return "replay paused: Space plays on, Esc or F10 stops it";
  return "replay at " + SpeedName(Clock.Speed()) + ": Space pauses, 1-4 set the speed (0.5x-4x), Esc or F10 stops it";
}

}  // namespace Replay
