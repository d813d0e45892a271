// Many replays re-run at once, each on a thread of its own: every outcome
// is the one the same replay gives when it runs alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "machine/Machine.h"
#include "replay/Replay.h"

namespace {

namespace fs = std::filesystem;

const fs::path Golden = fs::path(RINGSHOT_SOURCE_DIR) / "tests" / "replay" / "golden";

// Everything a re-run reports, as text, so that a difference shows.
std::string Digest(bool Ran, const Replay::TOutcome& O, const std::string& Why) {
  std::ostringstream S;
  if (!Ran) return "refused: " + Why;
  S << "score " << O.Result.Score << " hits " << O.Result.Hits << " level " << int(O.Result.Level) << " picture "
    << O.Result.PictureSum << " steps " << O.StepsUsed << " points " << O.PointsUsed << " end "
    << static_cast<int>(O.End) << " presses";
  for (const Engine::TPress& P : O.Presses)
    S << " " << P.Count << "@" << P.X << "," << P.Y << ":" << P.Distance << "/" << P.Scored << "/" << P.InField
      << P.TargetWasHit << "/" << int(P.Level) << "/" << P.SinceBorn << "/" << P.SinceStart;
  return S.str();
}

std::string RunAlone(const Replay::TGame& G) {
  Replay::TOutcome O;
  std::string Why;
  const bool Ran = Replay::Run(G, O, Why);
  return Digest(Ran, O, Why);
}

// The fixtures, and each again from other seeds: other targets, so that the
// same presses make other games (most of them missing).
std::vector<Replay::TGame> Games() {
  std::vector<Replay::TGame> All;
  for (const char* Name :
       {"desktop-full-game.replay", "desktop-short-game.replay", "web-hit-and-quit.replay", "web-whole-game.replay"}) {
    Replay::TGame G;
    std::string Why;
    EXPECT_TRUE(Replay::Load((Golden / Name).string(), G, Why)) << Name << ": " << Why;
    All.push_back(G);
    for (uint32_t K = 1; K <= 3; ++K) {
      Replay::TGame Other = G;
      Other.Start.Seed = G.Start.Seed * 2654435761u + K;
      All.push_back(Other);
    }
  }
  return All;
}

TEST(ManyAtOnce, EachReplayGivesWhatItGivesAlone) {
  const std::vector<Replay::TGame> All = Games();
  ASSERT_FALSE(All.empty());
  std::vector<std::string> Alone;
  for (const Replay::TGame& G : All) Alone.push_back(RunAlone(G));
  // The seeds made other games: a difference between threads has room to show.
  EXPECT_NE(Alone[0], Alone[1]);

  constexpr unsigned Threads = 8;
  constexpr size_t Rounds = 2;
  std::vector<std::vector<std::string>> Got(Threads);
  std::vector<std::thread> Workers;
  for (unsigned T = 0; T < Threads; ++T)
    Workers.emplace_back([&, T] {
      // Each thread in an order of its own, so that different games meet.
      for (size_t R = 0; R < Rounds; ++R)
        for (size_t K = 0; K < All.size(); ++K) Got[T].push_back(RunAlone(All[(K * (T + 1) + R) % All.size()]));
    });
  for (std::thread& W : Workers) W.join();
  for (unsigned T = 0; T < Threads; ++T) {
    ASSERT_EQ(Got[T].size(), Rounds * All.size());
    for (size_t R = 0; R < Rounds; ++R)
      for (size_t K = 0; K < All.size(); ++K)
        EXPECT_EQ(Got[T][R * All.size() + K], Alone[(K * (T + 1) + R) % All.size()]) << "thread " << T;
  }
}

// A re-run's machine is made in the memory of one that finished where there
// is one: it starts as a new one all the same.
TEST(ManyAtOnce, AMachineMadeWhereOneFinishedStartsFresh) {
  const void* Where = nullptr;
  {
    const Machine::TFresh Used = Machine::MakeFresh();
    Where = Used.get();
    // A game's worth left in every part.
    std::memset(Used->Core.Graph.Pixels, 9, sizeof Used->Core.Graph.Pixels);
    Used->Core.Graph.Blank = {5, 5, 6, 6};
    Used->Core.Graph.DrawnCount = 3;
    Used->Core.Heap.Top = 4096;
    Used->Core.Heap.Arena[100] = 1;
    Used->Core.Point = 77;
    Used->Core.Held.resize(5);
    Used->Mouse.MouseVisible = true;
    Used->Engine.Points = 990;
    Used->Engine.Toplist[3].Score = 7;
    Used->Engine.InitialListSource = "elsewhere";
    Used->Engine.Generator.discard(5);
    Used->Program.PressedKey = 27;
  }
  const Machine::TFresh Next = Machine::MakeFresh();
  EXPECT_EQ(Next.get(), Where) << "the memory given back is used again";
  const auto Start = std::make_unique<Machine::TMachine>();
  EXPECT_EQ(std::memcmp(Next->Core.Graph.Pixels, Start->Core.Graph.Pixels, sizeof Start->Core.Graph.Pixels), 0);
  EXPECT_EQ(Next->Core.Graph.Blank.X2, Start->Core.Graph.Blank.X2);
  EXPECT_EQ(Next->Core.Graph.DrawnCount, 0);
  EXPECT_EQ(Next->Core.Heap.Top, 0u);
  EXPECT_EQ(Next->Core.Heap.Arena[100], 0);
  EXPECT_EQ(Next->Core.Point, 0u);
  EXPECT_TRUE(Next->Core.Held.empty());
  EXPECT_FALSE(Next->Mouse.MouseVisible);
  EXPECT_EQ(Next->Engine.Points, 0);
  EXPECT_EQ(Next->Engine.Toplist[3].Score, 0);
  EXPECT_EQ(Next->Engine.InitialListSource, Start->Engine.InitialListSource);
  EXPECT_EQ(Next->Engine.Generator, Start->Engine.Generator);
  EXPECT_EQ(Next->Program.PressedKey, 0);
}

}  // namespace
