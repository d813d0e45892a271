// The replay file: what is written is read back the same, and a damaged,
// cut-off or foreign file is refused with a reason, never a crash.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "replay/Replay.h"

namespace {

using Platform::Event;

// The generator is seeded from Seed alone, so a failing case can be made again from the numbers in
// its message. Steps is an upper bound, not an exact count: the start fields are filled first,
// then steps are added until the bound or the outer loop ends.
Replay::TGame SampleGame(uint32_t Seed, size_t Steps) {
  std::mt19937 R(Seed);
  Replay::TGame G;
  G.Start.Year = 2026;
  G.Start.Month = 12;
  G.Start.Day = 22;
  G.Start.Hour = 23;
  G.Start.Minute = 59;
  G.Start.Second = 58;
  G.Start.Seed = static_cast<uint32_t>(R());
  G.Start.Draws = R() % 100000;
  G.Start.ClockOrigin = 8639000;
  // A negative origin, and a negative game start below, make the encoding carry signs as well as
  // large values.
  G.Start.MonoOrigin = -123456789;
  G.Start.Ran = true;
  G.Start.HitFlag = true;
  G.Start.Level = 7;
  G.Start.GameStart = -5;
  G.Start.TargetBorn = 2147483647;
  G.Start.TargetX = 542;
  G.Start.TargetY = 13;
  G.Start.Hits = 65535;
  G.Start.Toplist[2].NameLen = 200;  // as a damaged list may hold
  G.Start.Toplist[2].Name[12] = '\xFF';
  G.Start.Toplist[4].Score = 65535;
  G.Start.Core = {1, 2, 3, 250};
  uint64_t Point = 0;
  int64_t Time = 1000;
  for (size_t I = 0; I < Steps; ++I) {
    // Drawn once per run, so that a whole run shares one kind of event; 6 falls to the default
    // branch and makes a clock step.
    const int Kind = static_cast<int>(R() % 7);
    // Runs of the same step, as the clock makes them, and long gaps.
    const uint64_t Gap = R() % 4 == 0 ? R() % 300 : R() % 3;
    // One pass in five draws a length from 0 to 39, the others add a single step. A length of 0
    // adds nothing, so even a game asked for with one step can come out empty.
    const int Run = R() % 5 == 0 ? static_cast<int>(R() % 40) : 1;
    for (int K = 0; K < Run && G.Steps.size() < Steps; ++K) {
      // The gap may be 0, which puts several steps at the same point; points never go down.
      Point += Gap;
      Event E;
      switch (Kind) {
        case 0: E = Event::MakeKey(static_cast<uint8_t>(R())); break;
        case 1: E = Event::MakeExtendedKey(static_cast<uint8_t>(R())); break;
        case 2: E = Event::MakeMove(static_cast<int32_t>(R()), static_cast<int32_t>(R() % 2000) - 1000); break;
        case 3: E = Event::MakeButton(static_cast<int>(R() % 4), true); break;
        case 4: E = Event::MakeButton(static_cast<int>(R() % 4), false); break;
        case 5: E = Event::MakeQuit(); break;
        default:
          // Clock steps always move forward, by 1 to 300 from the 1000 set above.
          Time += 1 + static_cast<int64_t>(R() % 300);
          E = Event::MakeTime(Time);
          break;
      }
      G.Steps.push_back({Point, E});
    }
  }
  // The last value has eight different bytes, so a byte lost or put in the wrong place changes it.
  G.Recorded = {4321, 77, 10, 0x0123456789ABCDEFull};
  return G;
}

// Comparing encodings alone would miss a field that Encode leaves out, since both sides would lack
// it alike. The steps, the result and some start fields are therefore compared directly too.
bool SameGame(const Replay::TGame& A, const Replay::TGame& B) {
  return Replay::Encode(A) == Replay::Encode(B) && A.Steps == B.Steps && A.Recorded == B.Recorded &&
         A.Start.Core == B.Start.Core && A.Start.Seed == B.Start.Seed && A.Start.Draws == B.Start.Draws &&
         A.Start.TargetBorn == B.Start.TargetBorn && A.Start.Toplist[2].Name[12] == B.Start.Toplist[2].Name[12];
}

TEST(ReplayFile, WhatIsWrittenIsReadBack) {
  for (uint32_t Seed : {1u, 2u, 3u}) {
    for (size_t Steps : {size_t{0}, size_t{1}, size_t{5000}}) {
      const Replay::TGame G = SampleGame(Seed, Steps);
      const std::vector<uint8_t> Bytes = Replay::Encode(G);
      Replay::TGame Back;
      std::string Why;
      ASSERT_TRUE(Replay::Decode(Bytes.data(), Bytes.size(), Back, Why)) << Why;
      EXPECT_TRUE(SameGame(G, Back)) << "seed " << Seed << ", " << Steps << " steps";
    }
  }
}

TEST(ReplayFile, RunsOfTheSameStepTakeOneRecord) {
  Replay::TGame G;
  G.Start.Month = G.Start.Day = 1;
  // Both differences stay constant: points go 5, 10, up to 60000 and times 1, 2, up to 12000. Even
  // one byte a step would take 12000 bytes, far over the limit below.
  for (uint64_t I = 1; I <= 12000; ++I) G.Steps.push_back({5 * I, Event::MakeTime(static_cast<int64_t>(I))});
  EXPECT_LT(Replay::Encode(G).size(), 200u);
}

TEST(ReplayFile, CutOffAnywhereIsRefused) {
  const std::vector<uint8_t> Bytes = Replay::Encode(SampleGame(7, 300));
  // Stops one short of the full size, which is the only length that is valid; size 0 is tried as
  // well.
  for (size_t Size = 0; Size < Bytes.size(); ++Size) {
    Replay::TGame G;
    std::string Why;
    EXPECT_FALSE(Replay::Decode(Bytes.data(), Size, G, Why)) << Size;
    EXPECT_FALSE(Why.empty());
  }
}

// Each case damages the encoded bytes directly, leaving any stored checksum as it was. The reason
// must still name the foreign file or the version where that is what differs, rather than the
// checksum.
TEST(ReplayFile, DamageIsRefusedWithAReason) {
  const std::vector<uint8_t> Good = Replay::Encode(SampleGame(9, 50));
  struct Case {
    const char* What;
    std::function<void(std::vector<uint8_t>&)> Damage;
    const char* Said;
  } Cases[] = {
      {"a flipped bit", [](std::vector<uint8_t>& B) { B[B.size() / 2] ^= 0x10; }, "checksum"},
      {"another file",
       [](std::vector<uint8_t>& B) {
         B.assign({0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 0, 0, 0});
       },
       "not a Ringshot replay"},
      {"a later version", [](std::vector<uint8_t>& B) { B[8] = 3; }, "version 3"},
      {"bytes after the end", [](std::vector<uint8_t>& B) { B.push_back(0); }, "checksum"},
  };
  for (Case& C : Cases) {
    // A fresh copy for each case, so that damage does not add up.
    std::vector<uint8_t> B = Good;
    C.Damage(B);
    Replay::TGame G;
    std::string Why;
    EXPECT_FALSE(Replay::Decode(B.data(), B.size(), G, Why)) << C.What;
    EXPECT_NE(Why.find(C.Said), std::string::npos) << C.What << ": " << Why;
  }
}

// Numbers no recording can hold are refused before a re-run could loop for
// ever on them or overflow the clocks.
TEST(ReplayFile, NumbersOutOfRangeAreRefused) {
  struct Case {
    const char* What;
    std::function<void(Replay::TGame&)> Make;
  } Cases[] = {
      {"points past the bound",
       [](Replay::TGame& G) {
         G.Steps.push_back({Replay::MaxPoints + 1, Event::MakeKey('a')});
       }},
      {"a clock past the bound",
       [](Replay::TGame& G) {
         G.Steps.push_back({1, Event::MakeTime(Replay::MaxClock + 1)});
       }},
      {"a clock before the bound",
       [](Replay::TGame& G) {
         G.Steps.push_back({1, Event::MakeTime(-Replay::MaxClock - 1)});
       }},
      {"a clock origin far off", [](Replay::TGame& G) { G.Start.ClockOrigin = Replay::MaxClock + 1; }},
      {"a monotonic origin far off", [](Replay::TGame& G) { G.Start.MonoOrigin = -Replay::MaxClock - 1; }},
  };
  for (Case& C : Cases) {
    Replay::TGame G = SampleGame(5, 10);
    C.Make(G);
    // Encoded after the change, so the bytes are consistent in themselves and the refusal has to
    // come from the range check, not from the checksum.
    const std::vector<uint8_t> Bytes = Replay::Encode(G);
    Replay::TGame Back;
    std::string Why;
    EXPECT_FALSE(Replay::Decode(Bytes.data(), Bytes.size(), Back, Why)) << C.What;
    EXPECT_NE(Why.find("out of range"), std::string::npos) << C.What << ": " << Why;
  }
  // At the bounds themselves: read.
  Replay::TGame G = SampleGame(5, 0);
  G.Start.MonoOrigin = Replay::MaxClock - 1000;
  // The bounds are inclusive: MaxPoints and MaxClock are read here, while one more of either is
  // refused above.
  G.Steps = {{Replay::MaxPoints, Event::MakeTime(Replay::MaxClock)}};
  const std::vector<uint8_t> Bytes = Replay::Encode(G);
  Replay::TGame Back;
  std::string Why;
  EXPECT_TRUE(Replay::Decode(Bytes.data(), Bytes.size(), Back, Why)) << Why;
}

}  // namespace
