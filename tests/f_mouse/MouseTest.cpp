// The mouse layer over the emulated driver, with and without a driver.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>

#include "ScriptedTest.h"
#include "f_mouse/F_Mouse.h"
#include "platform/Graph.h"
#include "platform/Platform.h"

namespace {

using namespace F_Mouse;

// Lets a test compare all four limits in one EXPECT_EQ. The initialiser order is the left and top
// edges, then the right and bottom ones.
struct TLimits {
  int MinX, MinY, MaxX, MaxY;
  bool operator==(const TLimits&) const = default;
};

// Used by GoogleTest when a comparison fails. It groups by axis, unlike the fields: {0, 0, 639,
// 479} prints as 0..639 x 0..479.
std::ostream& operator<<(std::ostream& Os, const TLimits& L) {
  return Os << L.MinX << ".." << L.MaxX << " x " << L.MinY << ".." << L.MaxY;
}

class MouseTest : public Harness::ScriptedTest {
 protected:
  void SetUp() override {
    ScriptedTest::SetUp();
    // Bind makes Fresh the unit's current state and returns the one used before, which TearDown
    // puts back.
    Before = F_Mouse::Bind(&Fresh);
  }

  void TearDown() override {
    Graph::CloseGraph();
    // Must happen before the fixture is destroyed, because Fresh is a member of it and the unit
    // would be left with a dangling pointer.
    F_Mouse::Bind(Before);
    ScriptedTest::TearDown();
  }

  F_Mouse::TState Fresh;  // the unit at program start
  F_Mouse::TState* Before = nullptr;

  // The move is posted first so that the press is recorded at (X, Y) and not at the pointer's
  // former position.
  static void Press(int X, int Y) {
    Platform::Post(Platform::Event::MakeMove(X, Y));
    Platform::Post(Platform::Event::MakeButton(0, true));
  }
  static void Release(int X, int Y) {
    Platform::Post(Platform::Event::MakeMove(X, Y));
    Platform::Post(Platform::Event::MakeButton(0, false));
  }

  static TLimits Limits() {
    TLimits L{};
    Platform::PointerLimits(L.MinX, L.MinY, L.MaxX, L.MaxY);
    return L;
  }
};

// ---- Presence --------------------------------------------------------------

TEST_F(MouseTest, InitMouseFindsTheDriverAndLeavesThePointerHidden) {
  OpenGraphics();
  EXPECT_TRUE(InitMouse());
  EXPECT_TRUE(State().MousePresent);
  EXPECT_EQ(State().NButton, 2);
  EXPECT_FALSE(State().MouseVisible);
  EXPECT_FALSE(Platform::PointerShown());
  EXPECT_TRUE(IsMouse());
  // The reset's limits are replaced by those of the graphics screen.
  EXPECT_EQ(Limits(), (TLimits{0, 0, 639, 479}));
}

// The button count of 0 matters beyond this test: it decides whether IsMouse looks for the driver
// again.
TEST_F(MouseTest, WithoutDriverInitMouseReportsNoMouse) {
  Platform::SetMouseDriverInstalled(false);
  OpenGraphics();
  EXPECT_FALSE(InitMouse());
  EXPECT_FALSE(State().MousePresent);
  EXPECT_EQ(State().NButton, 0);
  EXPECT_FALSE(IsMouse());
}

TEST_F(MouseTest, WithoutButtonCountIsMouseLooksForTheDriverOnEveryCall) {
  Platform::SetMouseDriverInstalled(false);
  InitMouse();
  EXPECT_FALSE(IsMouse());
  EXPECT_FALSE(IsMouse());
  // A driver appearing later is found by the next call.
  Platform::SetMouseDriverInstalled(true);
  // Finding the driver here sets MousePresent but doesn't count the buttons. The next call
  // therefore looks again and notices that the driver has gone.
  EXPECT_TRUE(IsMouse());
  EXPECT_TRUE(State().MousePresent);
  Platform::SetMouseDriverInstalled(false);
  EXPECT_FALSE(IsMouse());
}

TEST_F(MouseTest, OnceButtonsAreCountedIsMouseStopsLooking) {
  InitMouse();
  ASSERT_EQ(State().NButton, 2);
  Platform::SetMouseDriverInstalled(false);
  // With two buttons counted by InitMouse, the answer comes from the stored state, so removing the
  // driver goes unnoticed.
  EXPECT_TRUE(IsMouse());
}

// ---- Visibility ------------------------------------------------------------

TEST_F(MouseTest, ShowAndHideAreNeverNested) {
  OpenGraphics();
  InitMouse();
  ShowMouse();
  // A mouse driver may count shows and hides. The second call must not reach such a counter, or
  // the single HideMouse below would not hide the pointer; the repeated hides before the last
  // ShowMouse test the opposite direction.
  ShowMouse();
  EXPECT_TRUE(Platform::PointerShown());
  HideMouse();
  EXPECT_FALSE(Platform::PointerShown());
  EXPECT_FALSE(State().MouseVisible);
  HideMouse();
  HideMouse();
  ShowMouse();
  EXPECT_TRUE(Platform::PointerShown());
  EXPECT_TRUE(State().MouseVisible);
}

TEST_F(MouseTest, WithoutDriverThePointerIsNeverShown) {
  Platform::SetMouseDriverInstalled(false);
  OpenGraphics();
  InitMouse();
  ShowMouse();
  EXPECT_FALSE(State().MouseVisible);
}

// ---- Presses and releases -------------------------------------------------

TEST_F(MouseTest, PressesWhileHiddenAreCountedAndReportedOnce) {
  OpenGraphics();
  InitMouse();
  ShowMouse();
  HideMouse();
  Press(100, 200);
  Release(100, 200);
  Press(150, 250);
  Release(160, 260);
  ShowMouse();
  // -7 is no possible count or coordinate here, so an output that was not written would show up.
  int16_t Stat = -7, Count = -7, X = -7, Y = -7;
  MouseButtPressed(0, Stat, Count, X, Y);
  EXPECT_EQ(Count, 2);
  EXPECT_EQ(X, 150);  // the last press, not the release
  EXPECT_EQ(Y, 250);
  // The first call used up the counter, so the same presses are not reported twice.
  MouseButtPressed(0, Stat, Count, X, Y);
  EXPECT_EQ(Count, 0);
  EXPECT_EQ(Stat, 0);
}

TEST_F(MouseTest, StatReceivesThePressCountNotTheButtonStatus) {
  OpenGraphics();
  InitMouse();
  Press(10, 20);
  Release(10, 20);
  // Two presses with the button still down make the count 2 and the status 1, so the value in Stat
  // tells which of them was stored.
  Press(30, 40);  // still held: status 1, two presses
  int16_t Stat = -7, Count = -7, X = -7, Y = -7;
  MouseButtPressed(0, Stat, Count, X, Y);
  EXPECT_EQ(Count, 2);
  EXPECT_EQ(Stat, 2);
  // One variable for both, as the game passes it.
  Release(30, 40);
  Press(50, 60);
  Release(50, 60);
  Press(70, 80);
  Release(70, 80);
  Press(90, 100);
  int16_t Both = -7;
  // Both references name one variable, so the result would depend on the order of writing if the
  // two values differed. Three presses came since the last call, at x = 50, 70 and 90.
  MouseButtPressed(0, Both, Both, X, Y);
  EXPECT_EQ(Both, 3);
  EXPECT_EQ(X, 90);
  EXPECT_EQ(Y, 100);
}

TEST_F(MouseTest, ButtonsAreCountedSeparately) {
  OpenGraphics();
  InitMouse();
  Platform::Post(Platform::Event::MakeMove(200, 100));
  Platform::Post(Platform::Event::MakeButton(1, true));
  Platform::Post(Platform::Event::MakeButton(1, false));
  int16_t Stat = -7, Count = -7, X = -7, Y = -7;
  MouseButtPressed(0, Stat, Count, X, Y);
  EXPECT_EQ(Count, 0);
  // Asking about button 0 first must leave the count of button 1 untouched.
  MouseButtPressed(1, Stat, Count, X, Y);
  EXPECT_EQ(Count, 1);
  EXPECT_EQ(X, 200);
  EXPECT_EQ(Y, 100);
}

TEST_F(MouseTest, MouseButtReleasedReturnsTheButtonStatus) {
  OpenGraphics();
  InitMouse();
  Press(10, 10);
  Release(20, 30);
  Press(40, 50);  // held again
  int16_t Stat = -7, Count = -7, X = -7, Y = -7;
  // The return value has one bit per button, and bit 0 is button 0. It is set because the button
  // is down again, while X and Y still give the release at (20, 30) and not the later press.
  EXPECT_EQ(MouseButtReleased(0, Stat, Count, X, Y) & 1, 1);
  EXPECT_EQ(Count, 1);
  EXPECT_EQ(Stat, 1);
  EXPECT_EQ(X, 20);
  EXPECT_EQ(Y, 30);
  Release(60, 70);
  EXPECT_EQ(MouseButtReleased(0, Stat, Count, X, Y) & 1, 0);
  EXPECT_EQ(Count, 1);
  EXPECT_EQ(X, 60);
  EXPECT_EQ(Y, 70);
  EXPECT_EQ(MouseButtReleased(0, Stat, Count, X, Y), 0);
  EXPECT_EQ(Count, 0);
}

TEST_F(MouseTest, GetMouseStateReportsButtonsAndPosition) {
  OpenGraphics();
  InitMouse();
  Platform::Post(Platform::Event::MakeMove(321, 123));
  Platform::Post(Platform::Event::MakeButton(1, true));
  int16_t Butt = -7, X = -7, Y = -7;
  GetMouseState(Butt, X, Y);
  // Button 1 alone is bit 1, value 2. With button 0 added, the status becomes 1 + 2 = 3.
  EXPECT_EQ(Butt, 2);
  EXPECT_EQ(X, 321);
  EXPECT_EQ(Y, 123);
  Platform::Post(Platform::Event::MakeButton(0, true));
  GetMouseState(Butt, X, Y);
  EXPECT_EQ(Butt, 3);
}

// ---- Limits and position --------------------------------------------------

TEST_F(MouseTest, MouseWindowConfinesThePointer) {
  OpenGraphics();
  InitMouse();
  MouseWindow(6, 12, 624, 479);
  EXPECT_EQ(Limits(), (TLimits{6, 12, 624, 479}));
  // The move aims outside the window, and the pointer stops at its nearest corner, (6, 12).
  Platform::Post(Platform::Event::MakeMove(0, 0));
  int X = 0, Y = 0;
  Platform::PointerPosition(X, Y);
  EXPECT_EQ(X, 6);
  EXPECT_EQ(Y, 12);
}

TEST_F(MouseTest, MouseScreenFitsTheLimitsToTheVideoMode) {
  OpenGraphics();
  InitMouse();
  MouseWindow(6, 12, 624, 479);
  MouseScreen();
  EXPECT_EQ(Limits(), (TLimits{0, 0, 639, 479}));
  // In this mode 80 columns of 8 units give x a range of 0 to 639, while y ends at 199. The limits
  // follow the mode only when MouseScreen is called again.
  Graph::CloseGraph();  // back to the 80-column text mode
  MouseScreen();
  EXPECT_EQ(Limits(), (TLimits{0, 0, 639, 199}));
}

struct TInCase {
  int X, Y;
  bool In;
};

// GoogleTest finds this by its name and argument type and uses it to print the parameter;
// otherwise it would show the raw bytes.
void PrintTo(const TInCase& C, std::ostream* Os) { *Os << "(" << C.X << ", " << C.Y << ")"; }

class MouseInTest : public MouseTest, public ::testing::WithParamInterface<TInCase> {};

TEST_P(MouseInTest, BoundsAreInclusive) {
  OpenGraphics();
  InitMouse();
  const TInCase C = GetParam();
  // InitMouse has set the limits to the full screen, so the pointer really reaches each point and
  // is not held back at an edge.
  Platform::Post(Platform::Event::MakeMove(C.X, C.Y));
  EXPECT_EQ(MouseIn(6, 12, 624, 468), C.In) << "(" << C.X << ", " << C.Y << ")";
}

// Takes the four corners and one inner point, then one pixel beyond each side: 5 against 6, 625
// against 624, 11 against 12 and 469 against 468.
INSTANTIATE_TEST_SUITE_P(Edges, MouseInTest,
                         ::testing::Values(TInCase{6, 12, true}, TInCase{624, 468, true}, TInCase{6, 468, true},
                                           TInCase{624, 12, true}, TInCase{300, 200, true}, TInCase{5, 200, false},
                                           TInCase{625, 200, false}, TInCase{300, 11, false}, TInCase{300, 469, false},
                                           TInCase{0, 0, false}));

TEST_F(MouseTest, MouseInComparesWithSignedBounds) {
  OpenGraphics();
  InitMouse();
  Platform::Post(Platform::Event::MakeMove(0, 0));
  // Read as an unsigned 16-bit number, -5 would be 65531 and the pointer at 0 would count as left
  // of it. In the second call 0 lies right of the bound -1.
  EXPECT_TRUE(MouseIn(-5, -5, 10, 10));
  EXPECT_FALSE(MouseIn(-5, -5, -1, 10));
}

// ---- Without a driver: nothing happens, outputs stay as they were ---------

TEST_F(MouseTest, WithoutDriverCallsLeaveTheirOutputsAlone) {
  Platform::SetMouseDriverInstalled(false);
  OpenGraphics();
  InitMouse();
  int16_t Stat = 7, Count = 7, X = 7, Y = 7;
  MouseButtPressed(0, Stat, Count, X, Y);
  EXPECT_EQ(Stat, 7);
  EXPECT_EQ(Count, 7);
  EXPECT_EQ(X, 7);
  EXPECT_EQ(Y, 7);
  EXPECT_EQ(MouseButtReleased(0, Stat, Count, X, Y), 0);
  EXPECT_EQ(Stat, 7);
  EXPECT_EQ(Count, 7);
  EXPECT_EQ(X, 7);
  EXPECT_EQ(Y, 7);
  int16_t Butt = 7;
  // Unlike the two calls above, this one does write its outputs: X and Y change from 7 to 0.
  GetMouseState(Butt, X, Y);
  EXPECT_EQ(Butt, 0);
  EXPECT_EQ(X, 0);
  EXPECT_EQ(Y, 0);
  // The bounds span the whole 16-bit range and so contain every position; the answer is false
  // because there is no driver.
  EXPECT_FALSE(MouseIn(-32768, -32768, 32767, 32767));
}

}  // namespace
