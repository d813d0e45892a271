// The INT 33h emulation: hide counter, press and release counters, limits,
// and the video mode query.
#include <gtest/gtest.h>

#include "ScriptedTest.h"
#include "platform/Dos.h"
#include "platform/Graph.h"
#include "platform/Platform.h"

namespace {

// Checks the emulated mouse driver as a DOS program meets it: a test loads registers, raises an
// interrupt and reads the answer from the same registers. User input enters by the other side,
// through Platform::Post or the scripted Backend, so the tests show how posted events become
// driver state. Most begin with function 0, which resets the counters and hides the pointer, so
// the order of calls within a test matters.
class MouseDriverTest : public Harness::ScriptedTest {
 protected:
  static Dos::Registers Call(uint16_t AX, uint16_t BX = 0, uint16_t CX = 0, uint16_t DX = 0) {
    Dos::Registers R{};
    R.AX = AX;
    R.BX = BX;
    R.CX = CX;
    R.DX = DX;
    Dos::Intr(0x33, R);
    return R;
  }
  static int VideoMode() {
    Dos::Registers R{};
    // Function 0Fh goes in AH; the mode comes back in AL, hence only the low byte is returned.
    R.AX = 0x0F00;
    Dos::Intr(0x10, R);
    return Dos::Lo(R.AX);
  }
};

TEST_F(MouseDriverTest, ResetAnswersAndLeavesPointerHiddenAndCentred) {
  OpenGraphics();
  // Moves the pointer off centre first, so that 320, 240 can only come from the reset.
  Platform::Post(Platform::Event::MakeMove(5, 5));
  const Dos::Registers R = Call(0);
  EXPECT_EQ(R.AX, 0xFFFF);
  EXPECT_EQ(R.BX, 2);
  EXPECT_FALSE(Platform::PointerShown());
  const Dos::Registers P = Call(3);
  EXPECT_EQ(P.CX, 320);
  EXPECT_EQ(P.DX, 240);
}

// The counter runs -1 after the reset, -2, -1, then 0, where the pointer appears. The extra show
// must leave it at 0: if it rose to 1, the hide that follows would not hide the pointer.
TEST_F(MouseDriverTest, ShowsOnlyWhenHideCounterComesBackToZero) {
  Call(0);
  Call(2);  // hidden twice now
  Call(1);
  EXPECT_FALSE(Platform::PointerShown());
  Call(1);
  EXPECT_TRUE(Platform::PointerShown());
  Call(1);  // never above zero
  Call(2);
  EXPECT_FALSE(Platform::PointerShown());
}

TEST_F(MouseDriverTest, CountsPressesAndReleasesUntilAsked) {
  OpenGraphics();
  Call(0);  // hidden: presses still count
  Platform::Post(Platform::Event::MakeMove(100, 200));
  Platform::Post(Platform::Event::MakeButton(0, true));
  Platform::Post(Platform::Event::MakeButton(0, true));  // no change, no count
  Platform::Post(Platform::Event::MakeButton(0, false));
  Platform::Post(Platform::Event::MakeMove(300, 50));
  Platform::Post(Platform::Event::MakeButton(0, true));
  Platform::Post(Platform::Event::MakeButton(1, true));

  // BX counts the two real presses, while CX and DX give the place of the last one, not the
  // pointer's path. AX is the current button mask: 1 for left plus 2 for right.
  Dos::Registers R = Call(5, 0);
  EXPECT_EQ(R.AX, 3) << "both buttons down now";
  EXPECT_EQ(R.BX, 2);
  EXPECT_EQ(R.CX, 300);
  EXPECT_EQ(R.DX, 50);
  EXPECT_EQ(Call(5, 0).BX, 0) << "a count is reported once";
  EXPECT_EQ(Call(5, 1).BX, 1) << "the right button counts on its own";

  Platform::Post(Platform::Event::MakeMove(400, 60));
  Platform::Post(Platform::Event::MakeButton(0, false));
  R = Call(6, 0);
  EXPECT_EQ(R.AX, 2);
  EXPECT_EQ(R.BX, 2);
  EXPECT_EQ(R.CX, 400);
  EXPECT_EQ(R.DX, 60);
  EXPECT_EQ(Call(6, 0).BX, 0);

  Platform::Post(Platform::Event::MakeButton(0, true));
  Platform::Post(Platform::Event::MakeButton(0, false));
  Call(0);
  EXPECT_EQ(Call(6, 0).BX, 0) << "reset clears the counts";
}

TEST_F(MouseDriverTest, LimitsSwapReversedPairAndMoveThePointerInside) {
  OpenGraphics();
  Call(0);
  Platform::Post(Platform::Event::MakeMove(630, 2));
  Call(7, 0, 624, 6);  // reversed
  Call(8, 0, 12, 479);
  int MinX, MinY, MaxX, MaxY;
  Platform::PointerLimits(MinX, MinY, MaxX, MaxY);
  EXPECT_EQ(MinX, 6);
  EXPECT_EQ(MaxX, 624);
  EXPECT_EQ(MinY, 12);
  EXPECT_EQ(MaxY, 479);
  // No move was posted since the limits were set, so setting them must itself have pulled the
  // pointer from 630, 2 to 624, 12.
  Dos::Registers R = Call(3);
  EXPECT_EQ(R.CX, 624);
  EXPECT_EQ(R.DX, 12);

  struct Case {
    int X, Y, WantX, WantY;
  } Cases[] = {{-50, -50, 6, 12}, {10000, 10000, 624, 479}, {6, 479, 6, 479}, {300, 300, 300, 300}};
  for (const Case& C : Cases) {
    Platform::Post(Platform::Event::MakeMove(C.X, C.Y));
    R = Call(3);
    EXPECT_EQ(R.CX, C.WantX) << C.X;
    EXPECT_EQ(R.DX, C.WantY) << C.Y;
  }
}

TEST_F(MouseDriverTest, VideoModeFollowsGraphics) {
  EXPECT_EQ(VideoMode(), 3);
  OpenGraphics();
  EXPECT_EQ(VideoMode(), 0x12);
  Graph::CloseGraph();
  EXPECT_EQ(VideoMode(), 3);
}

TEST_F(MouseDriverTest, WithoutDriverNothingAnswers) {
  Platform::SetMouseDriverInstalled(false);
  // Starts as a non-null address, so a null afterwards proves that GetIntVec wrote it.
  void* Vector = &Backend;
  Dos::GetIntVec(0x33, Vector);
  EXPECT_EQ(Vector, nullptr);
  const Dos::Registers R = Call(0);
  EXPECT_EQ(R.AX, 0);
  EXPECT_EQ(R.BX, 0);
  Platform::SetMouseDriverInstalled(true);
  Dos::GetIntVec(0x33, Vector);
  EXPECT_NE(Vector, nullptr);
}

TEST_F(MouseDriverTest, WaitingForReleaseSleepsUntilTheButtonComesUp) {
  OpenGraphics();
  Call(0);
  Platform::Post(Platform::Event::MakeButton(0, true));
  // Scheduled, not posted: the release arrives only once the scripted clock reaches 250, and
  // nothing but the polling below can move it there.
  Backend.Release(0, 250);
  int Polls = 0;
  while (Call(6, 0).AX & 1) ++Polls;
  EXPECT_EQ(Backend.Now(), 250) << "the clock moved to the release, not further";
  EXPECT_LE(Polls, 3) << "the loop slept instead of spinning";
}

}  // namespace
