// What the press observer is told of each look at the presses during a game,
// and when; and that a fresh engine value forgets the observer and the hint.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineFixture.h"

namespace {

using EngineTests::EngineTest;

class Looks : public Engine::PressObserver {
 public:
  std::vector<Engine::TPress> Seen;
  void Pressed(const Engine::TPress& Press) override { Seen.push_back(Press); }
};

class PressObserverTest : public EngineTest {
 protected:
  void TearDown() override {
    Engine::SetPressObserver(nullptr);
    EngineTest::TearDown();
  }

  // A game whose target stood Age hundredths before its pass began.
  Looks& GameWithTargetAged(int32_t Age) {
    StartGame();
    Engine::SetPressObserver(&Observer);
    Backend.Advance(Age);
    Engine::DisplayState();  // the last reading before the press: Age
    return Observer;
  }

  Looks Observer;
};

// The press comes while the game sleeps; its pass looks first and reads the
// clock after: the look is told of with that reading's time, not with the
// time of the reading before it, nor with a later one of the same pass.
TEST_F(PressObserverTest, ALookIsStampedWithTheClocksNextReading) {
  Looks& L = GameWithTargetAged(30);
  Backend.Advance(12);  // the press, 12 hundredths into the sleep
  PressAndRelease(CentreX(), CentreY());
  Engine::CheckMouse();
  EXPECT_TRUE(L.Seen.empty()) << "told before the clock was read";
  Engine::RedrawTarget();  // the target lives on: one reading
  Backend.Advance(1);
  Engine::DisplayState();  // the same pass, a hundredth on
  ASSERT_EQ(L.Seen.size(), 1u);
  const Engine::TPress& P = L.Seen[0];
  EXPECT_EQ(P.SinceBorn, 42);
  EXPECT_EQ(P.SinceStart, 42);
  EXPECT_EQ(P.Scored, 10);
  EXPECT_TRUE(P.InField);
  EXPECT_EQ(P.CentreX, CentreX());
}

// A look that no reading follows before the next look (a press on the bar
// reads none) is told of as the clock stands then, before the next one.
TEST_F(PressObserverTest, ALookWithNoReadingAfterItIsToldAtTheNextLook) {
  Looks& L = GameWithTargetAged(30);
  PressAndRelease(CentreX() + 25, CentreY());  // scores 1
  Engine::CheckMouse();
  Backend.Advance(7);
  PressAndRelease(CentreX(), CentreY());  // the target is hit already
  Engine::CheckMouse();
  ASSERT_EQ(L.Seen.size(), 1u);
  EXPECT_EQ(L.Seen[0].SinceBorn, 30);
  EXPECT_EQ(L.Seen[0].Scored, 1);
  Engine::DisplayState();
  ASSERT_EQ(L.Seen.size(), 2u);
  EXPECT_EQ(L.Seen[1].SinceBorn, 37);
  EXPECT_TRUE(L.Seen[1].TargetWasHit);
}

// The observer let go is told of the look still waiting first.
TEST_F(PressObserverTest, LettingGoTellsTheWaitingLook) {
  Looks& L = GameWithTargetAged(30);
  PressAndRelease(CentreX(), CentreY());
  Engine::CheckMouse();
  Engine::SetPressObserver(nullptr);
  ASSERT_EQ(L.Seen.size(), 1u);
  EXPECT_EQ(L.Seen[0].SinceBorn, 30);
  Engine::DisplayState();
  EXPECT_EQ(L.Seen.size(), 1u);
}

// A fresh value is the engine at program start: nothing a run set stays,
// neither the observer nor what the hints tell a player without a list.
TEST_F(PressObserverTest, AFreshValueForgetsTheObserverAndTheHint) {
  const std::string Hint = Engine::State().InitialListSource;
  Engine::State().InitialListSource = "the list from elsewhere,";
  Engine::State().ListElsewhere = ", or play elsewhere";
  Engine::SetPressObserver(&Observer);
  Engine::ResetUnit();
  EXPECT_EQ(Engine::State().InitialListSource, Hint);
  EXPECT_EQ(Engine::State().ListElsewhere, "");
  StartGame();
  PressAndRelease(CentreX(), CentreY());
  Engine::CheckMouse();
  Engine::DisplayState();
  Engine::SetPressObserver(nullptr);
  EXPECT_TRUE(Observer.Seen.empty()) << "the observer of the run before was told";
}

}  // namespace
