// Work on many items at once, the results taken in the items' order.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace Replay {

// The threads for Count items: Jobs when given (not 0), else every core,
// capped, and never more than the items.
inline unsigned ThreadsFor(size_t Count, unsigned Jobs) {
  constexpr unsigned Cap = 64;
  unsigned N = Jobs != 0 ? Jobs : std::max(1u, std::min(Cap, std::thread::hardware_concurrency()));
  if (Count < N) N = static_cast<unsigned>(std::max<size_t>(Count, 1));
  return N;
}

// Work(I) for each I below Count on Threads threads (each item on one, any
// one); Take(I, Result) on the calling thread for I = 0, 1, ... as soon as
// each is ready. Work must be safe to run on many threads at once. The
// workers run at most a window of items ahead of Take, so that what waits
// to be taken stays small. With one thread, everything is done in turn on
// the calling thread.
template <typename TResult, typename TWork, typename TTake>
void InOrder(size_t Count, unsigned Threads, TWork Work, TTake Take) {
  if (Threads <= 1) {
    for (size_t I = 0; I < Count; ++I) Take(I, Work(I));
    return;
  }
  const size_t Window = 16 * static_cast<size_t>(Threads);
  // Item I waits in slot I % Window: the one before it there was taken.
  std::vector<std::optional<TResult>> Slots(std::min(Count, Window));
  std::mutex Lock;
  std::condition_variable ReadyOne, Room;
  size_t NextToClaim = 0, NextToTake = 0;
  std::vector<std::thread> Workers;
  Workers.reserve(Threads);
  for (unsigned T = 0; T < Threads; ++T) {
    Workers.emplace_back([&] {
      for (;;) {
        size_t I;
        {
          std::unique_lock<std::mutex> Hold(Lock);
          Room.wait(Hold, [&] { return NextToClaim >= Count || NextToClaim < NextToTake + Window; });
          if (NextToClaim >= Count) return;
          I = NextToClaim++;
        }
        TResult R = Work(I);
        {
          const std::lock_guard<std::mutex> Hold(Lock);
          Slots[I % Slots.size()].emplace(std::move(R));
        }
        ReadyOne.notify_one();
      }
    });
  }
  for (size_t I = 0; I < Count; ++I) {
    std::optional<TResult> R;
    {
      std::unique_lock<std::mutex> Hold(Lock);
      std::optional<TResult>& Slot = Slots[I % Slots.size()];
      ReadyOne.wait(Hold, [&] { return Slot.has_value(); });
      R = std::move(Slot);
      Slot.reset();
      NextToTake = I + 1;
    }
    Room.notify_all();
    Take(I, std::move(*R));
  }
  for (std::thread& W : Workers) W.join();
}

}  // namespace Replay
