// Plays a recorded game back into the program: a backend whose input and
// clock are the recorded steps, each delivered at its delivery point.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "replay/Playback.h"
#include "replay/Replay.h"

namespace Replay {

class Player : public Platform::Backend, public Platform::EventTap {
 public:
  // Display: where a watched replay is shown at real speed (its own input
  // only stops the replay); nullptr plays with no window, as fast as it can.
  Player(const TGame& Game, Platform::Backend* Display);

  // From the point counted now on, the steps are due.
  void Begin();
  bool RanOut() const { return Exhausted; }
  bool Stopped() const { return StopAsked; }
  uint64_t StepsUsed() const { return Next; }
  // After the end while watching: keeps the picture shown, listens for a
  // stop; with ExitAtEnd it stops at once.
  void Linger();
  void SetExitAtEnd(bool On) { ExitAtEnd = On; }
  const TPlaybackClock& Playback() const { return Clock; }

  bool OpenDisplay(std::string& Why) override;
  void CloseDisplay() override;
  void Present(const Platform::Damage& D) override;
  bool ShowsPicture() override { return Display != nullptr; }
  void PollEvents() override;
  void PollClock() override;
  void WaitEvents(int64_t DeadlineNs) override;
  int64_t MonotonicNs() override;
  Platform::LocalMoment LocalNow() override;
  int64_t RefreshIntervalNs() override;

  // The display's input while watching.
  void Delivered(uint64_t Point, const Platform::Event& E) override;

 private:
  void Deliver();
  // Waits on the display until then (0: only polls), its input taken as
  // the replay's controls.
  void ListenToDisplay(int64_t UntilNs);
  void SleepUntilDue(int64_t Sec100);
  void Control(const TControl& C);
  void ShowAgainIfExposed();

  const TGame& Game;
  Platform::Backend* Display;
  uint64_t Base = 0;
  size_t Next = 0;
  bool Started = false;
  bool Exhausted = false;
  bool StopAsked = false;
  bool QuitPosted = false;
  // Watching: the replay's clock against the display's, from the first
  // hundredth on.
  TPlaybackClock Clock;
  bool ExitAtEnd = false;
  bool EndShown = false;
};

// Re-runs Game on Backend (a Player); Watch keeps the final picture shown
// until the player stops it.
bool RunOn(const TGame& Game, Player& Backend, TOutcome& Out, std::string& Why, bool Watch);

}  // namespace Replay
