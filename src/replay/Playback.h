// The controls of a watched replay: its speed, a pause, and the clock that
// maps the replay's time to the display's. They decide only when a step is
// shown, never which steps come or where: the game's course and its result
// are those of any other re-run.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Platform.h"

namespace Replay {

// The speeds offered, in halves of real speed: 0.5x, 1x, 2x, 4x.
constexpr int SpeedCount = 4;
constexpr int SpeedHalves[SpeedCount] = {1, 2, 4, 8};
constexpr int RealSpeed = 1;  // the index of 1x
// "0.5x", "1x", ...
std::string SpeedName(int Speed);

// What a key or event of the display means while watching.
struct TControl {
  enum class Kind : uint8_t { None, Stop, Pause, SetSpeed, Faster, Slower };
  Kind What = Kind::None;
  int Speed = 0;  // SetSpeed: the index
};
// Esc, F10 or the window's close stop; Space pauses and plays on; 1-4 pick
// a speed, + and - step through them.
TControl ControlOf(const Platform::Event& E);

// The replay's clock against the display's, both in nanoseconds: linear at
// the chosen speed between changes, standing while paused.
class TPlaybackClock {
 public:
  // The replay's clock stands at ReplayNs when the display's reads WallNs.
  void Start(int64_t WallNs, int64_t ReplayNs);
  bool Started() const { return Anchored; }
  // Where the replay's clock stands when the display's reads WallNs.
  int64_t ReplayAt(int64_t WallNs) const;
  // When the display's clock reaches the replay's ReplayNs; INT64_MAX while paused.
  int64_t WallAt(int64_t ReplayNs) const;
  void SetSpeed(int Speed, int64_t WallNs);
  int Speed() const { return Index; }
  void SetPaused(bool On, int64_t WallNs);
  bool Paused() const { return Standing; }

 private:
  void Reanchor(int64_t WallNs);
  bool Anchored = false;
  int64_t WallAnchor = 0;
  int64_t ReplayAnchor = 0;
  int Index = RealSpeed;
  bool Standing = false;
};

// The line shown beside the picture while watching.
std::string WatchingNote(const TPlaybackClock& Clock);
constexpr const char* EndedNote = "Replay ended: Esc to close";

}  // namespace Replay
