// Work spread over threads, the results taken one at a time in the items'
// order, however unevenly long the items take and however few or many
// threads there are.
#include "replay/InOrder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

namespace {

TEST(InOrder, EveryItemIsWorkedOnceAndTakenInOrderOneAtATime) {
  const struct {
    size_t Count;
    unsigned Threads;
  } Cases[] = {{0, 4}, {1, 4}, {3, 8}, {500, 1}, {500, 2}, {5000, 3}, {20000, 16}, {40, 64}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::to_string(C.Count) + " items on " + std::to_string(C.Threads) + " threads");
    std::vector<std::atomic<int>> Worked(C.Count);
    std::atomic<int> Taking{0};
    size_t Next = 0;
    bool Overlapped = false, Wrong = false;
    Replay::InOrder<std::string>(
        C.Count, C.Threads,
        [&](size_t I) {
          ++Worked[I];
          // Some items far longer than others, so that results come out of turn.
          volatile unsigned Spin = 0;
          for (unsigned K = 0; K < (I % 7 == 0 ? 20000u : 10u); ++K) Spin = Spin + 1;
          return std::to_string(I);
        },
        [&](size_t I, std::string&& R) {
          if (Taking.fetch_add(1) != 0) Overlapped = true;
          if (I != Next || R != std::to_string(I)) Wrong = true;
          ++Next;
          Taking.fetch_sub(1);
        });
    EXPECT_EQ(Next, C.Count);
    EXPECT_FALSE(Wrong) << "taken out of order";
    EXPECT_FALSE(Overlapped) << "taken on two threads at once";
    size_t NotOnce = 0;
    for (const std::atomic<int>& W : Worked) NotOnce += W.load() != 1 ? 1 : 0;
    EXPECT_EQ(NotOnce, 0u);
  }
}

}  // namespace
