// Work on many items at once, the results taken in the items' order.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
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

// Work(I) for each I below Count on Threads threads, the calling one among
// them (each item on one, any one); Take(I, Result) for I = 0, 1, ... in
// turn, one at a time, on whichever thread finds the next one ready. Work
// must be safe to run on many threads at once; Take runs on one thread at a
// time but not always the same one. At most a window of results waits to
// be taken; a thread whose result has no room yet waits for it, which only
// happens behind an item far slower than the window's others. With one
// thread, everything is done in turn on the calling thread.
//
// Items are claimed by an atomic count and results handed over through
// their slots' sequence numbers: no lock and no wake-up per item, since
// for small items (a look into the cache) those cost more than the work.
// The flags and counts are sequentially consistent on purpose: a result
// put in just as the one taking looks at its slot is seen by one of them.
template <typename TResult, typename TWork, typename TTake>
void InOrder(size_t Count, unsigned Threads, TWork Work, TTake Take) {
  if (Threads <= 1 || Count <= 1) {
    for (size_t I = 0; I < Count; ++I) Take(I, Work(I));
    return;
  }
  struct TSlot {
    std::atomic<size_t> Holds{0};  // I + 1 once item I's result is in it
    std::optional<TResult> Result;
  };
  const size_t Window = std::min(Count, 64 * static_cast<size_t>(Threads));
  const std::unique_ptr<TSlot[]> Slots(new TSlot[Window]);
  std::atomic<size_t> NextToClaim{0};
  std::atomic<size_t> Taken{0};  // the items taken, all below it
  std::atomic<bool> Taking{false};
  // Only for a thread waiting for room, rare: the others never touch them.
  std::atomic<unsigned> Waiting{0};
  std::mutex RoomLock;
  std::condition_variable Room;

  auto TellRoom = [&] {
    if (Waiting.load() == 0) return;
    { const std::lock_guard<std::mutex> Hold(RoomLock); }
    Room.notify_all();
  };
  // Takes what is ready in order, then looks again after letting go: a
  // result put in while this thread was taking may have found it busy.
  auto TakeReady = [&] {
    for (;;) {
      if (Taking.exchange(true)) return;  // the one taking will see it
      size_t Next = Taken.load();
      size_t Told = Next;
      for (;;) {
        TSlot& S = Slots[Next % Window];
        if (Next >= Count || S.Holds.load() != Next + 1) break;
        std::optional<TResult> R = std::move(S.Result);
        S.Result.reset();
        Take(Next, std::move(*R));
        ++Next;
        Taken.store(Next);
        // Those waiting for room are told now and then in a long run of
        // takes, not at each one: each telling wakes them all.
        if (Next - Told >= Window / 4) {
          TellRoom();
          Told = Next;
        }
      }
      if (Next != Told) TellRoom();
      Taking.store(false);
      if (Next >= Count || Slots[Next % Window].Holds.load() != Next + 1) return;
    }
  };

  auto Worker = [&] {
    for (;;) {
      const size_t I = NextToClaim.fetch_add(1, std::memory_order_relaxed);
      if (I >= Count) return;
      TResult R = Work(I);
      // Slot I % Window held item I - Window: it must have been taken.
      if (I >= Taken.load() + Window) {
        Waiting.fetch_add(1);
        {
          std::unique_lock<std::mutex> Hold(RoomLock);
          Room.wait(Hold, [&] { return I < Taken.load() + Window; });
        }
        Waiting.fetch_sub(1);
      }
      TSlot& S = Slots[I % Window];
      S.Result.emplace(std::move(R));
      S.Holds.store(I + 1);
      if (I == Taken.load()) TakeReady();
    }
  };

  std::vector<std::thread> Others;
  Others.reserve(Threads - 1);
  for (unsigned T = 1; T < Threads; ++T) Others.emplace_back(Worker);
  Worker();
  for (std::thread& W : Others) W.join();
  TakeReady();
}

}  // namespace Replay
