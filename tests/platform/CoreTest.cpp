// One platform core per thread: cores bound on different threads keep
// their own picture, keys, pointer, clock and heap while running at once.
#include <gtest/gtest.h>

#include <barrier>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "FreshProgram.h"
#include "platform/Core.h"
#include "platform/Crt.h"
#include "platform/Dos.h"
#include "platform/Files.h"
#include "platform/Graph.h"
#include "platform/Heap.h"
#include "platform/Platform.h"
#include "platform/backends/scripted/ScriptedBackend.h"

namespace {

// What one thread does to its core.
struct Side {
  // Filled over the whole screen and compared with the raw framebuffer bytes, so it has to be the
  // value a pixel holds.
  uint16_t Colour;
  std::string Keys;
  int X, Y;
  int64_t Sec100;
  std::size_t HeapBytes;
};

// What it finds there afterwards.
struct Seen {
  int PixelsOfItsColour = 0;
  int OtherPixels = 0;
  std::string Keys;
  int X = -1, Y = -1;
  int64_t Clock = -1;
  std::size_t HeapInUse = 0;
  bool GraphicsOpen = false;
};

// Runs in three phases divided by the barrier: bind a core and open graphics, change the state,
// read it back. The barrier counts two threads, so each must reach all three waits. That is why
// failures go into Out instead of returning early, which would leave the other thread waiting for
// good.
void Play(const Side& S, std::barrier<>& Sync, Seen& Out) {
  auto Core = std::make_unique<Platform::TCore>();
  Platform::BindCore(Core.get());
  Scripted::ScriptedBackend Backend;
  Platform::SetBackend(&Backend);
  Out.GraphicsOpen = TestSupport::OpenGraphics();
  Sync.arrive_and_wait();
  // Both threads draw, type, point and take time at once.
  Graph::SetFillStyle(Graph::SolidFill, S.Colour);
  Graph::Bar(0, 0, 639, 479);
  Graph::SetColor(S.Colour);
  // Drawn in the fill colour, the line changes no pixel. A byte of another colour can then only
  // have come from outside this thread's own drawing.
  Graph::Line(0, 0, 639, 479);
  Backend.Type(S.Keys);
  Backend.Move(S.X, S.Y);
  Backend.Advance(S.Sec100);
  Crt::KeyPressed();
  Heap::GetMem(S.HeapBytes);
  // Reading starts only after both threads have finished changing things, so anything one wrote
  // into the other's core is there to be found.
  Sync.arrive_and_wait();
  const uint8_t* Fb = Platform::Framebuffer();
  for (int I = 0; I < Platform::ScreenWidth * Platform::ScreenHeight; ++I)
    ++(Fb[I] == S.Colour ? Out.PixelsOfItsColour : Out.OtherPixels);
  // As many as are queued: once the script runs out, a wait would quit.
  for (int N = Platform::BoundCore().Keyboard.Count; N > 0; --N) Out.Keys += static_cast<char>(Crt::ReadKey());
  Dos::Registers R{};
  R.AX = Dos::FnState;
  Dos::Intr(Dos::MouseInt, R);
  Out.X = R.CX;
  Out.Y = R.DX;
  Out.Clock = Dos::GetMonotonicSec100();
  Out.HeapInUse = Heap::InUse();
  // Holds both cores open until the other thread has read its results too.
  Sync.arrive_and_wait();
  Graph::CloseGraph();
  // The core is freed when this function returns, so the thread must let go of it first.
  Platform::BindCore(nullptr);
}

TEST(CoreThreads, TwoCoresRunningAtOnceKeepTheirOwnState) {
  // The two sides differ in every field, so a value that strays from one core to the other fails a
  // check.
  const Side Sides[2] = {{Graph::Blue, "abc", 10, 20, 100, 96}, {Graph::Yellow, "xyz", 300, 150, 250, 1024}};
  Seen Found[2];
  std::barrier<> Sync(2);
  // std::thread copies its arguments, hence the wrappers. Each thread fills its own element of
  // Found, which is read only after both joins.
  std::thread First(Play, std::cref(Sides[0]), std::ref(Sync), std::ref(Found[0]));
  std::thread Second(Play, std::cref(Sides[1]), std::ref(Sync), std::ref(Found[1]));
  First.join();
  Second.join();
  for (int K = 0; K < 2; ++K) {
    SCOPED_TRACE(K);
    EXPECT_TRUE(Found[K].GraphicsOpen);
    EXPECT_EQ(Found[K].PixelsOfItsColour, Platform::ScreenWidth * Platform::ScreenHeight);
    EXPECT_EQ(Found[K].OtherPixels, 0);
    EXPECT_EQ(Found[K].Keys, Sides[K].Keys);
    EXPECT_EQ(Found[K].X, Sides[K].X);
    EXPECT_EQ(Found[K].Y, Sides[K].Y);
    EXPECT_EQ(Found[K].Clock, Sides[K].Sec100);
    EXPECT_GE(Found[K].HeapInUse, Sides[K].HeapBytes);
    // Allows for rounding up to the alignment: with an alignment of 16, a request for 96 bytes may
    // count as up to 111.
    EXPECT_LT(Found[K].HeapInUse, Sides[K].HeapBytes + alignof(std::max_align_t));
  }
}

TEST(CoreThreads, BindingSaysWhatWasBoundBefore) {
  Platform::TCore A, B;
  Platform::TCore* const Outer = Platform::BindCore(&A);
  EXPECT_EQ(Platform::BindCore(&B), &A);
  EXPECT_EQ(&Platform::BoundCore(), &B);
  // Puts the earlier core back before A and B go out of scope, and checks the last link of the
  // chain Outer, A, B.
  EXPECT_EQ(Platform::BindCore(Outer), &B);
}

TEST(CoreThreadsDeath, CallingTheCoreWithNoneBoundEndsTheProgram) {
  // Starts the child by running the test binary afresh instead of only forking, which matters in a
  // process that also starts threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        Platform::BindCore(nullptr);
        Platform::ClockSec100();
      },
      ::testing::ExitedWithCode(1), "^No platform core is bound to this thread\\.\n$");
}

// Everything of a running game goes: the reset is a fresh core but for the
// backend and the file store chosen.
TEST(CoreReset, ResetLeavesNothingOfTheGameButTheBackendAndTheStore) {
  TestSupport::BindOwnCore();
  Scripted::ScriptedBackend Backend;
  Platform::MemoryFileStore Store;
  Platform::SetBackend(&Backend);
  Platform::SetFileStore(&Store);
  ASSERT_TRUE(TestSupport::OpenGraphics());
  Graph::SetFillStyle(Graph::SolidFill, Graph::Red);
  Graph::Bar(0, 0, 9, 9);
  Backend.Type("q");
  Backend.Advance(7);
  Crt::KeyPressed();
  Dos::GetMonotonicSec100();
  Heap::GetMem(64);
  Platform::WakeAt(12);
  Platform::SetWakeEveryHundredth(true);
  Platform::SetPaceEveryPresent(true);
  // The tap does nothing because only its address counts: it must be gone from the core after the
  // reset.
  struct : Platform::EventTap {
    void Delivered(uint64_t, const Platform::Event&) override {}
  } Tap;
  Platform::SetEventTap(&Tap);

  Platform::Reset();

  const Platform::TCore& C = Platform::BoundCore();
  EXPECT_EQ(C.TheBackend, &Backend);
  EXPECT_EQ(&Platform::Files(), &Store);
  EXPECT_FALSE(Platform::GraphicsOpen());
  EXPECT_EQ(C.Graph.Pixels[0], 0);
  EXPECT_EQ(C.Keyboard.Count, 0);
  EXPECT_EQ(Platform::ClockSec100(), 0);
  EXPECT_EQ(Platform::DeliveryPoint(), 0u);
  EXPECT_EQ(Heap::InUse(), 0u);
  EXPECT_FALSE(C.HintGiven);
  EXPECT_FALSE(C.EveryHundredth);
  EXPECT_FALSE(C.PaceEveryPresent);
  EXPECT_EQ(C.Tap, nullptr);
  EXPECT_EQ(Platform::BackgroundColour(), 0);
  // The reset kept pointers to two locals of this test, so both are taken back before the locals
  // are destroyed.
  Platform::SetFileStore(nullptr);
  Platform::SetBackend(nullptr);
}

}  // namespace
