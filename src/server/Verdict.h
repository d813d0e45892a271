// Whether an uploaded replay is a whole board game from its challenge's seed
// that re-runs to its recorded result, and what looks unlike a human in it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "replay/Replay.h"

namespace Board {

// Before the re-run: a game begun from the challenge's seed with no game
// running. "" when it is; else the reason.
std::string CheckStart(const Replay::TGame& Game, uint32_t Seed);
// After it: one game left by its time running out, with the recorded result.
std::string CheckOutcome(const Replay::TResult& Recorded, const Replay::TOutcome& Out);

// The plausibility flags of a game's presses (see the README): "quick",
// "still", "centre".
std::vector<std::string> Flags(const std::vector<Engine::TPress>& Presses);

// The one way the server re-runs a replay. The engine keeps its state in the
// process today, so one re-run at a time.
// RunNs: how long the re-run itself took, waiting for its turn left out.
bool Rerun(const Replay::TGame& Game, Replay::TOutcome& Out, std::string& Why, int64_t& RunNs);

// Re-runs on a pool of workers with a bounded number of jobs waiting or
// running: a slot is taken before anything else about an upload is done,
// and a full pool answers at once.
class RerunPool {
 public:
  // WaitNs: from Submit to the re-run's start, its turn included.
  using TDone =
      std::function<void(bool Ran, const Replay::TOutcome& Out, const std::string& Why, int64_t WaitNs, int64_t RunNs)>;
  RerunPool(unsigned Workers, size_t Capacity);
  ~RerunPool();
  RerunPool(const RerunPool&) = delete;
  RerunPool& operator=(const RerunPool&) = delete;

  // A slot for one job; false when every slot is taken.
  bool Reserve();
  // Gives a reserved slot back unused.
  void Release();
  // Runs the game in a reserved slot; Done is called on a worker.
  void Submit(Replay::TGame Game, TDone Done);

 private:
  void Work();
  struct TJob {
    Replay::TGame Game;
    TDone Done;
    std::chrono::steady_clock::time_point Queued;
  };
  std::mutex Lock;
  std::condition_variable Ready;
  std::deque<TJob> Jobs;
  size_t Taken = 0;
  const size_t Capacity;
  bool Stopping = false;
  std::vector<std::thread> Threads;
};

}  // namespace Board
