// Many replays re-run at once, each on a thread of its own: every outcome
// is the one the same replay gives when it runs alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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

}  // namespace
