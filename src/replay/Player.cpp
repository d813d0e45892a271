#include "replay/Player.h"

#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "engine/Engine.h"
#include "f_mouse/F_Mouse.h"
#include "machine/Machine.h"
#include "machine/Ringshot.h"
#include "platform/Clock.h"
#include "platform/Core.h"
#include "platform/Files.h"
#include "platform/Heap.h"
#include "platform/Keys.h"
#include "replay/ReplayInternal.h"

namespace Replay {
namespace {

using Platform::NsPerSec100;
// The longest the watching waits on the display without looking at the clock.
constexpr int64_t ListenSliceNs = 50'000'000;

}  // namespace

Player::Player(const TGame& G, Platform::Backend* D) : Game(G), Display(D) {}

void Player::Begin() {
  Base = Platform::DeliveryPoint();
  Next = 0;
  Started = true;
  Exhausted = false;
}

void Player::Deliver() {
  if (!Started || StopAsked) return;
  const uint64_t Now = Platform::DeliveryPoint() - Base;
  // A step whose point has passed unseen (a game that went another way)
  // still comes, late: the result then tells the difference.
  while (Next < Game.Steps.size() && Game.Steps[Next].Point <= Now) {
    const Platform::Event& E = Game.Steps[Next].E;
    if (Display != nullptr && E.What == Platform::Event::Kind::Time) SleepUntilDue(E.Sec100);
    if (StopAsked) return;
    Platform::Post(E);
    ++Next;
  }
}

void Player::ListenToDisplay(int64_t UntilNs) {
  if (Display == nullptr) return;
  Platform::RedirectInput(this);
  if (UntilNs > Display->MonotonicNs()) Display->WaitEvents(UntilNs);
  Display->PollEvents();
  Platform::RedirectInput(nullptr);
  if (StopAsked && !QuitPosted) {
    // Posted only now: while redirected it would come back here, and the
    // game would run on through the rest of the file.
    QuitPosted = true;
    Platform::Post(Platform::Event::MakeQuit());
  }
}

void Player::Delivered(uint64_t, const Platform::Event& E) { Control(ControlOf(E)); }

void Player::Control(const TControl& C) {
  using K = TControl::Kind;
  if (C.What == K::Stop) {
    // Through the game's own exit, once listening ends; its list is in memory only.
    StopAsked = true;
    return;
  }
  if (Display == nullptr || C.What == K::None || EndShown) return;
  const int64_t Now = Display->MonotonicNs();
  switch (C.What) {
    case K::Pause: Clock.SetPaused(!Clock.Paused(), Now); break;
    case K::SetSpeed: Clock.SetSpeed(C.Speed, Now); break;
    case K::Faster: Clock.SetSpeed(Clock.Speed() + 1, Now); break;
    case K::Slower: Clock.SetSpeed(Clock.Speed() - 1, Now); break;
    default: break;
  }
  Display->ShowNote(Platform::Backend::Note::Watching, WatchingNote(Clock));
}

void Player::SleepUntilDue(int64_t Sec100) {
  if (!Clock.Started()) {
    Clock.Start(Display->MonotonicNs(), Sec100 * NsPerSec100);
    Display->ShowNote(Platform::Backend::Note::Watching, WatchingNote(Clock));
    return;
  }
  // Listening for the controls meanwhile; paused, the picture stays shown.
  for (;;) {
    if (StopAsked) return;
    const int64_t Now = Display->MonotonicNs();
    const int64_t Due = Clock.WallAt(Sec100 * NsPerSec100);
    if (Now >= Due) return;
    ListenToDisplay(std::min(Due, Now + ListenSliceNs));
    if (Clock.Paused()) ShowAgainIfExposed();
  }
}

void Player::ShowAgainIfExposed() {
  // A window exposed or resized meanwhile shows the picture again.
  if (!Platform::PictureChanged()) return;
  const Platform::Damage D = Platform::TakeDamage();
  if (!D.Empty()) Display->Present(D);
}

bool Player::OpenDisplay(std::string& Why) { return Display == nullptr || Display->OpenDisplay(Why); }

void Player::CloseDisplay() {
  if (Display != nullptr) Display->CloseDisplay();
}

void Player::Present(const Platform::Damage& D) {
  if (Display != nullptr) Display->Present(D);
}

void Player::PollEvents() {
  ListenToDisplay(0);
  Deliver();
}

void Player::PollClock() { Deliver(); }

void Player::WaitEvents(int64_t) {
  if (!Started || StopAsked) return;
  if (Next < Game.Steps.size()) {
    // Watching: the next hundredth comes when the wall clock says so; the
    // picture was shown just before this wait.
    const Platform::Event& E = Game.Steps[Next].E;
    if (Display != nullptr && E.What == Platform::Event::Kind::Time) SleepUntilDue(E.Sec100);
    return;
  }
  // Nothing more was recorded and the game waits: it would wait for ever.
  if (!Exhausted) {
    Exhausted = true;
    Platform::Post(Platform::Event::MakeQuit());
  }
}

int64_t Player::MonotonicNs() { return Platform::ClockSec100() * NsPerSec100; }

Platform::LocalMoment Player::LocalNow() {
  Platform::LocalMoment M;
  M.Year = Game.Start.Year;
  M.Month = Game.Start.Month;
  M.Day = Game.Start.Day;
  M.Hour = Game.Start.Hour;
  M.Minute = Game.Start.Minute;
  M.Second = Game.Start.Second;
  return M;
}

int64_t Player::RefreshIntervalNs() { return 0; }

void Player::Linger() {
  if (Display == nullptr) {
    StopAsked = true;
    return;
  }
  QuitPosted = true;  // the game has ended: a stop only ends the watching
  if (!EndShown) {
    EndShown = true;
    ShowAgainIfExposed();
    Display->ShowNote(Platform::Backend::Note::ReplayEnded, EndedNote);
  }
  if (ExitAtEnd) {
    StopAsked = true;
    return;
  }
  ListenToDisplay(Display->MonotonicNs() + 100'000'000);
  ShowAgainIfExposed();
}

namespace {

// Keeps what the engine makes of each press, and each target shown, for the
// aim statistics.
class PressList : public Engine::PressObserver {
 public:
  PressList(std::vector<Engine::TPress>& Into, std::vector<Engine::TShown>& Shown) : Presses(Into), Targets(Shown) {}
  void Pressed(const Engine::TPress& Press) override { Presses.push_back(Press); }
  void Appeared(const Engine::TShown& Target) override { Targets.push_back(Target); }

 private:
  std::vector<Engine::TPress>& Presses;
  std::vector<Engine::TShown>& Targets;
};

}  // namespace

bool RunOn(const TGame& Game, Player& B, TOutcome& Out, std::string& Why, bool Watch) {
  // The list the game started with, held in memory: whatever the replay
  // types, no file on disk is touched.
  Platform::MemoryFileStore Memory;
  std::vector<uint8_t> List(Engine::TopCount * Engine::RecordSize);
  for (int K = 0; K < Engine::TopCount; ++K)
    Engine::RecordToBytes(Game.Start.Toplist[K], List.data() + Engine::RecordSize * K);
  Memory.Put(Engine::TopFileName, std::move(List));
  // A game of its own, so the caller's is left as it was; it keeps the
  // caller's wake and pacing rules.
  Platform::TCore* const Outer = Platform::BindCore(nullptr);
  Platform::BindCore(Outer);
  const Machine::TFresh Fresh = Machine::MakeFresh();
  const Machine::TBinding Bound(*Fresh);
  Platform::SetFileStore(&Memory);
  Platform::SetBackend(&B);
  if (Outer != nullptr) {
    Platform::SetWakeEveryHundredth(Outer->EveryHundredth);
    Platform::SetPaceEveryPresent(Outer->PaceEveryPresent);
  }
  Out = TOutcome{};
  PressList Presses(Out.Presses, Out.Targets);
  Engine::SetPressObserver(&Presses);

  Engine::InitProgram();
  bool Ok = PutStart(Game.Start);
  if (!Ok) {
    Why = "damaged: its start state is impossible";
  } else {
    // The picture the game started on: the main screen, which the start of
    // a game clears where it matters.
    B.Begin();
    const uint32_t GamesBefore = Engine::State().GamesStarted;
    const uint64_t LastPoint = Game.Steps.empty() ? 0 : Game.Steps.back().Point;
    const uint64_t Base = Platform::DeliveryPoint();
    bool Began = false;
    TPassBegan Pass;
    for (;;) {
      Pass = PassBegan();
      MainLoopPass();
      if (!Began) {
        Began = true;
        // A replay is a game from its start: its first pass starts it.
        if (Engine::State().GamesStarted == GamesBefore) {
          Ok = false;
          Why = "damaged: no game starts in it";
          break;
        }
      }
      if (GameOver(GamesBefore)) break;
      // A replay that runs on this far past its last step is not the game
      // it recorded (and a damaged one must not run for ever).
      if (Platform::DeliveryPoint() - Base > LastPoint + PointsPastTheEnd) break;
    }
    if (Ok) {
      Out.Result = ResultOf(Game.Start, GamesBefore, Pass, Game.Version);
      Out.StepsUsed = B.StepsUsed();
      Out.StoppedEarly = B.Stopped();
      if (Engine::State().GamesStarted > GamesBefore + 1)
        Out.End = TEnd::Restarted;
      else if (Engine::State().bExit)
        Out.End = TEnd::Left;
      else if (!Engine::State().bRan)
        Out.End = Engine::LastTicks(Engine::State().GameStart) >= Engine::GameTime ? TEnd::TimeUp : TEnd::Stopped;
      if (Watch && !B.Stopped()) {
        // The end stays on screen until Esc, F10 or the window's close.
        while (!B.Stopped()) B.Linger();
      }
    }
  }
  Engine::SetPressObserver(nullptr);
  Engine::CleanUp();
  Out.PointsUsed = Platform::DeliveryPoint();
  return Ok;
}

bool Run(const TGame& Game, TOutcome& Out, std::string& Why) {
  Player B(Game, nullptr);
  return RunOn(Game, B, Out, Why, false);
}

}  // namespace Replay
