/*
 * Runs a program against simulated time and a prepared script. Scheduled steps sit in one queue
 * ordered by due time: polling hands over those that are due, and waiting moves the clock straight
 * to the next step or the deadline instead of sleeping. The wall clock is kept as an offset from
 * the monotonic one, so advancing moves both. Presents are composed into a picture in memory,
 * beside counts a test can read.
 */
#include "platform/backends/scripted/ScriptedBackend.h"

#include "platform/Clock.h"
#include "platform/Keys.h"

#include <algorithm>
#include <chrono>

namespace Scripted {
namespace {

using Platform::NsPerSec100;
constexpr int64_t NsPerDay = 86'400LL * 1'000'000'000;

int64_t TimeOfDayNs(int Hour, int Minute, int Second, int Sec100) {
  return ((Hour * 3600LL + Minute * 60LL + Second) * 100 + Sec100) * NsPerSec100;
}

int64_t DateNs(int Year, int Month, int Day) {
  using namespace std::chrono;
  const sys_days D{year{Year} / month{static_cast<unsigned>(Month)} / day{static_cast<unsigned>(Day)}};
  return D.time_since_epoch().count() * NsPerDay;
}

// Rounds down for a positive B, where plain division rounds toward zero: one nanosecond before
// 1970 belongs to day -1, not day 0.
int64_t FloorDiv(int64_t A, int64_t B) { return A / B - (A % B < 0 ? 1 : 0); }

}  // namespace

ScriptedBackend::ScriptedBackend()
    : WallAtZeroNs(DateNs(2024, 6, 1) + TimeOfDayNs(12, 0, 0, 0)),
      Picture(Platform::ScreenWidth * Platform::ScreenHeight) {}

void ScriptedBackend::SetLocalTime(int Hour, int Minute, int Second, int Sec100) {
  const int64_t Today = FloorDiv(WallAtZeroNs + MonoNs, NsPerDay) * NsPerDay;
  // The field holds the wall time at monotonic zero, so the time already elapsed comes off: 5 s
  // into a run, setting 23:00:00 stores 22:59:55.
  WallAtZeroNs = Today + TimeOfDayNs(Hour, Minute, Second, Sec100) - MonoNs;
}

void ScriptedBackend::SetLocalDate(int Year, int Month, int Day) {
  const int64_t Wall = WallAtZeroNs + MonoNs;
  WallAtZeroNs = DateNs(Year, Month, Day) + (Wall - FloorDiv(Wall, NsPerDay) * NsPerDay) - MonoNs;
}

void ScriptedBackend::Advance(int64_t Sec100) { MonoNs += Sec100 * NsPerSec100; }

void ScriptedBackend::JumpWallClock(int64_t Sec100) { WallAtZeroNs += Sec100 * NsPerSec100; }

Platform::LocalMoment ScriptedBackend::LocalNow() {
  using namespace std::chrono;
  const int64_t Wall = WallAtZeroNs + MonoNs;
  const int64_t Days = FloorDiv(Wall, NsPerDay);
  const year_month_day Date{sys_days{days{Days}}};
  // Hundredths since midnight, not negative because Days was rounded down. 12:34:56.78 is 4529678,
  // which the divisions below take apart again.
  const int64_t C = (Wall - Days * NsPerDay) / NsPerSec100;
  Platform::LocalMoment M;
  M.Year = static_cast<int>(Date.year());
  M.Month = static_cast<int>(static_cast<unsigned>(Date.month()));
  M.Day = static_cast<int>(static_cast<unsigned>(Date.day()));
  M.Sec100 = static_cast<int>(C % 100);
  M.Second = static_cast<int>(C / 100 % 60);
  M.Minute = static_cast<int>(C / 6000 % 60);
  M.Hour = static_cast<int>(C / 360000);
  return M;
}

void ScriptedBackend::Schedule(int64_t At, Step S) {
  // A step without a time is stamped with the present moment, so it queues behind steps already
  // due and ahead of future ones.
  S.AtNs = At == Asap ? MonoNs : At * NsPerSec100;
  ScheduleNs(std::move(S));
}

void ScriptedBackend::ScheduleNs(Step S) {
  // After every step due at the same moment, so a script keeps its order.
  auto Pos =
      std::upper_bound(Events.begin(), Events.end(), S.AtNs, [](int64_t T, const Step& E) { return T < E.AtNs; });
  // Keeps Events sorted by AtNs; PollEvents and WaitEvents look only at the front and rely on it.
  Events.insert(Pos, std::move(S));
}

// Schedule overwrites the 0, and the empty Action is what makes PollEvents post E.
void ScriptedBackend::Send(const Platform::Event& E, int64_t At) { Schedule(At, Step{0, E, nullptr}); }

void ScriptedBackend::SendAtNs(const Platform::Event& E, int64_t AtNs) { ScheduleNs(Step{AtNs, E, nullptr}); }

void ScriptedBackend::Key(uint8_t Ch, int64_t At) { Send(Platform::Event::MakeKey(Ch), At); }

void ScriptedBackend::ExtendedKey(uint8_t Scan, int64_t At) { Send(Platform::Event::MakeExtendedKey(Scan), At); }

void ScriptedBackend::FunctionKey(int N, int64_t At) { ExtendedKey(Keys::Function(N), At); }

void ScriptedBackend::Type(const std::string& Text, int64_t At) {
  for (const char C : Text) Key(static_cast<uint8_t>(C), At);
}

void ScriptedBackend::Move(int X, int Y, int64_t At) { Send(Platform::Event::MakeMove(X, Y), At); }

void ScriptedBackend::Press(int Button, int64_t At) { Send(Platform::Event::MakeButton(Button, true), At); }

void ScriptedBackend::Release(int Button, int64_t At) { Send(Platform::Event::MakeButton(Button, false), At); }

void ScriptedBackend::Click(int X, int Y, int64_t At) {
  Move(X, Y, At);
  Press(0, At);
  Release(0, At);
}

void ScriptedBackend::Quit(int64_t At) { Send(Platform::Event::MakeQuit(), At); }

void ScriptedBackend::Do(std::function<void()> Action, int64_t At) {
  Schedule(At, Step{0, Platform::Event{}, std::move(Action)});
}

bool ScriptedBackend::OpenDisplay(std::string& Why) {
  // An empty reason means no failure is planned; clearing it lets the following attempt succeed.
  if (!DisplayFailure.empty()) {
    Why = DisplayFailure;
    DisplayFailure.clear();
    return false;
  }
  Open = true;
  return true;
}

void ScriptedBackend::CloseDisplay() { Open = false; }

void ScriptedBackend::Present(const Platform::Damage& D) {
  ++PresentCount;
  Damaged = D;
  constexpr int W = Platform::ScreenWidth;
  if (D.Full) {
    Platform::ComposeRect({0, 0, W, Platform::ScreenHeight}, Picture.data(), W * 4);
  } else {
    for (int I = 0; I < D.Count; ++I) {
      const Platform::Rect& R = D.Rects[I];
      // Undamaged pixels keep their old values, so a change missing from the damage stays visible
      // as a stale spot. The offset counts pixels, the pitch bytes.
      Platform::ComposeRect(R, Picture.data() + R.Y * W + R.X, W * 4);
    }
  }
  if (PresentCheck) PresentCheck();
}

void ScriptedBackend::PollEvents() {
  while (!Events.empty() && Events.front().AtNs <= MonoNs) {
    // Taken off the queue before it runs, since an action may schedule more steps. One it adds for
    // now still runs in this same poll.
    Step S = std::move(Events.front());
    Events.pop_front();
    if (S.Action) {
      S.Action();
    } else {
      Platform::Post(S.E);
    }
  }
}

void ScriptedBackend::WaitEvents(int64_t DeadlineNs) {
  ++WaitCount;
  if (DeadlineNs < 0) ++EndlessWaitCount;
  if (!Events.empty() && (DeadlineNs < 0 || Events.front().AtNs <= DeadlineNs)) {
    // The maximum keeps the clock from running backwards when the step is overdue. Nothing is
    // delivered here; the next PollEvents does that.
    MonoNs = std::max(MonoNs, Events.front().AtNs);
  } else if (DeadlineNs >= 0) {
    MonoNs = std::max(MonoNs, DeadlineNs);
  } else {
    // Nothing will ever come: end the run the way a closed window would.
    RanOutOfScript = true;
    Platform::Post(Platform::Event::MakeQuit());
  }
}

}  // namespace Scripted
