/*
 * Judges a replay by its start, by re-running it and by how its presses look. CheckStart needs
 * only the recorded game, while CheckOutcome needs what Rerun produced. RerunPool does the re-runs
 * on its own threads: a caller takes a place with Reserve, hands the game to Submit, and a worker
 * calls Done and then gives the place back.
 */
#include "server/Verdict.h"

#include <algorithm>
#include <chrono>

namespace Board {

std::string CheckStart(const Replay::TGame& Game, uint32_t Seed) {
  if (Game.Start.Seed != Seed || Game.Start.Draws != 0) return "the replay's seed is not the challenge's";
  if (Game.Start.Ran) return "not a whole game: it began with a game running";
  return "";
}

// Returns an empty string to accept. Only TimeUp passes the switch, and an early stop is reported
// before the results are compared, so the reason names the cause and not a mismatch.
std::string CheckOutcome(const Replay::TResult& Recorded, const Replay::TOutcome& Out) {
  switch (Out.End) {
    case Replay::TEnd::TimeUp: break;
    case Replay::TEnd::Restarted: return "not a whole game: it was left by a new start";
    case Replay::TEnd::Left: return "not a whole game: the program was left before its time ran out";
    case Replay::TEnd::Stopped: return "not a whole game: it was stopped before its time ran out";
    case Replay::TEnd::RanOn: return "not a whole game: it does not end";
  }
  if (Out.StoppedEarly) return "not a whole game: it was stopped before its end";
  if (!(Out.Result == Recorded)) return "the replay does not reproduce its result";
  return "";
}

std::vector<std::string> Flags(const std::vector<Engine::TPress>& Presses) {
  // Hits within 100 ms of their target's appearance: human reactions take
  // about twice that, so a few are luck and many are not.
  constexpr int32_t QuickTicks = 10;
  constexpr int QuickHits = 5;
  // Hits pressed at the very pixel of the press before, though the target
  // had moved: the pointer never travelled between them.
  constexpr int StillHits = 3;
  // Every hit on the centre pixel, over a game with this many hits.
  constexpr int CentreHits = 10;
  int Hits = 0, Quick = 0, Still = 0, Centre = 0;
  const Engine::TPress* Before = nullptr;
  for (const Engine::TPress& P : Presses) {
    const bool Hit = P.Scored > 0 && !P.TargetWasHit;
    if (Hit) {
      ++Hits;
      if (P.SinceBorn >= 0 && P.SinceBorn < QuickTicks) ++Quick;
      if (P.Distance == 0) ++Centre;
      if (Before != nullptr && Before->X == P.X && Before->Y == P.Y &&
          (Before->CentreX != P.CentreX || Before->CentreY != P.CentreY))
        ++Still;
    }
    // Misses are remembered too, so a hit is compared with the press just before it, not with the
    // last hit.
    Before = &P;
  }
  std::vector<std::string> F;
  if (Quick >= QuickHits) F.push_back("quick");
  if (Still >= StillHits) F.push_back("still");
  // One hit off the centre prevents this flag: 10 of 10 sets it, 29 of 30 does not.
  if (Hits >= CentreHits && Centre == Hits) F.push_back("centre");
  return F;
}

namespace {
int64_t NsBetween(std::chrono::steady_clock::time_point A, std::chrono::steady_clock::time_point B) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(B - A).count();
}
}  // namespace

bool Rerun(const Replay::TGame& Game, Replay::TOutcome& Out, std::string& Why, int64_t& RunNs) {
  // Each re-run is a game of its own on the calling thread: the workers
  // re-run at once.
  const auto T0 = std::chrono::steady_clock::now();
  const bool Ran = Replay::Run(Game, Out, Why);
  RunNs = NsBetween(T0, std::chrono::steady_clock::now());
  return Ran;
}

RerunPool::RerunPool(unsigned Workers, size_t Cap) : Capacity(Cap) {
  // hardware_concurrency may return 0 when the count is unknown; without a worker no job would
  // ever run.
  if (Workers == 0) Workers = std::max(1u, std::thread::hardware_concurrency());
  for (unsigned I = 0; I < Workers; ++I) Threads.emplace_back([this] { Work(); });
}

RerunPool::~RerunPool() {
  {
    const std::lock_guard<std::mutex> Hold(Lock);
    // Set under the lock, so a worker that has just found nothing to do cannot miss the wake-up
    // before it sleeps.
    Stopping = true;
  }
  Ready.notify_all();
  for (std::thread& T : Threads) T.join();
}

bool RerunPool::Reserve() {
  const std::lock_guard<std::mutex> Hold(Lock);
  if (Taken >= Capacity) return false;
  ++Taken;
  return true;
}

void RerunPool::Release() {
  const std::lock_guard<std::mutex> Hold(Lock);
  --Taken;
}

// Does not check Capacity itself: call it only after Reserve returned true, since the worker
// releases one place per job.
void RerunPool::Submit(Replay::TGame Game, TDone Done) {
  {
    const std::lock_guard<std::mutex> Hold(Lock);
    Jobs.push_back(TJob{std::move(Game), std::move(Done), std::chrono::steady_clock::now()});
  }
  Ready.notify_one();
}

void RerunPool::Work() {
  for (;;) {
    TJob Job;
    {
      std::unique_lock<std::mutex> Hold(Lock);
      Ready.wait(Hold, [this] { return Stopping || !Jobs.empty(); });
      // Stopping alone does not end a worker: jobs still queued are run first, so the destructor
      // waits for them.
      if (Jobs.empty()) return;
      Job = std::move(Jobs.front());
      Jobs.pop_front();
    }
    Replay::TOutcome Out;
    std::string Why;
    int64_t RunNs = 0;
    const bool Ran = Rerun(Job.Game, Out, Why, RunNs);
    const int64_t AllNs = NsBetween(Job.Queued, std::chrono::steady_clock::now());
    // Called without the lock held, on the worker's thread. Of 50 ms since Submit with 30 ms
    // running, it is told 20 ms of waiting.
    Job.Done(Ran, Out, Why, AllNs - RunNs, RunNs);
    Release();
  }
}

}  // namespace Board
