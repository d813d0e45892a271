// A backend with no display for tests: a clock that moves only when told to
// (or when the game waits), input from a script, and the picture readable
// through Platform::Framebuffer and friends.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/Platform.h"

namespace Scripted {

class ScriptedBackend : public Platform::Backend {
 public:
  ScriptedBackend();

  // ---- Clock ----
  // Monotonic time in hundredths of a second (starts at 0).
  int64_t Now() const { return MonoNs / Platform::NsPerSec100; }
  int64_t NowNs() const { return MonoNs; }
  // The wall clock shows this time now and runs on with the monotonic clock,
  // past midnight into the next day; it starts at 12:00 on 2024-06-01.
  void SetLocalTime(int Hour, int Minute, int Second, int Sec100);
  // The wall clock shows this date now, at the same time of day.
  void SetLocalDate(int Year, int Month, int Day);
  // Both clocks move on; due script events are delivered at the next poll.
  void Advance(int64_t Sec100);
  // Only the wall clock moves (a time sync, a daylight-saving change).
  void JumpWallClock(int64_t Sec100);

  // ---- Script: each event happens at monotonic time At (hundredths), or at
  // the next poll when At is left out. Events at one moment keep their order.
  static constexpr int64_t Asap = -1;
  void Send(const Platform::Event& E, int64_t At = Asap);
  // At a moment finer than the clock's hundredths (a pointer reporting a
  // thousand times a second), in nanoseconds.
  void SendAtNs(const Platform::Event& E, int64_t AtNs);
  void Key(uint8_t Ch, int64_t At = Asap);
  void ExtendedKey(uint8_t Scan, int64_t At = Asap);
  void FunctionKey(int N, int64_t At = Asap);  // F1..F10
  void Type(const std::string& Text, int64_t At = Asap);
  void Move(int X, int Y, int64_t At = Asap);
  void Press(int Button, int64_t At = Asap);
  void Release(int Button, int64_t At = Asap);
  void Click(int X, int Y, int64_t At = Asap);  // move, press, release
  void Quit(int64_t At = Asap);
  // Runs Action at that moment (a check, or an outside change such as a file removed).
  void Do(std::function<void()> Action, int64_t At = Asap);
  bool ScriptDone() const { return Events.empty(); }

  // ---- Behaviour ----
  // The next OpenDisplay fails with this reason.
  void FailDisplay(const std::string& Why) { DisplayFailure = Why; }
  void SetRefreshIntervalNs(int64_t Ns) { RefreshNs = Ns; }

  // ---- Observations ----
  bool DisplayOpen() const { return Open; }
  int Presents() const { return PresentCount; }
  // The damage the last present was given.
  const Platform::Damage& LastDamage() const { return Damaged; }
  // The picture as a display would show it, 0xRRGGBB: rebuilt at each present
  // from the damaged rectangles alone.
  const std::vector<uint32_t>& Shown() const { return Picture; }
  // Called at the end of every present (a check that the picture is right).
  void OnPresent(std::function<void()> Check) { PresentCheck = std::move(Check); }
  int Waits() const { return WaitCount; }
  // Waits with no deadline (nothing time-dependent was pending).
  int WaitsWithoutDeadline() const { return EndlessWaitCount; }
  // The script ran out while the game waited with no deadline; the backend
  // then asked the program to quit, so a run always ends.
  bool RanOut() const { return RanOutOfScript; }

  // Every note shown beside the picture, in order.
  struct ShownNote {
    Note What;
    std::string Text;
    int64_t AtNs;
  };
  const std::vector<ShownNote>& Notes() const { return NotesShown; }

  // ---- Platform::Backend ----
  bool OpenDisplay(std::string& Why) override;
  void CloseDisplay() override;
  void Present(const Platform::Damage& D) override;
  void PollEvents() override;
  void WaitEvents(int64_t DeadlineNs) override;
  int64_t MonotonicNs() override { return MonoNs; }
  Platform::LocalMoment LocalNow() override;
  int64_t RefreshIntervalNs() override { return RefreshNs; }
  void ShowNote(Note What, const std::string& Text) override { NotesShown.push_back({What, Text, MonoNs}); }

 private:
  // An input event, or (with Action set) something the test does then.
  struct Step {
    int64_t AtNs;
    Platform::Event E;
    std::function<void()> Action;
  };
  void Schedule(int64_t At, Step S);
  void ScheduleNs(Step S);

  int64_t MonoNs = 0;
  int64_t WallAtZeroNs;  // the wall clock at MonoNs 0: ns since 1970-01-01 00:00 local time
  int64_t RefreshNs = 0;
  std::deque<Step> Events;
  std::string DisplayFailure;
  bool Open = false;
  bool RanOutOfScript = false;
  int PresentCount = 0;
  Platform::Damage Damaged;
  std::vector<uint32_t> Picture;
  std::function<void()> PresentCheck;
  int WaitCount = 0;
  int EndlessWaitCount = 0;
  std::vector<ShownNote> NotesShown;
};

}  // namespace Scripted
