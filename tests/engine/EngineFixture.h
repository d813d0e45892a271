// A started program driven procedure by procedure, with the scripted clock
// moved by hand.
#pragma once

#include <cstdint>

#include "Harness.h"
#include "engine/Engine.h"
#include "f_mouse/F_Mouse.h"
#include "platform/Graph.h"
#include "platform/Heap.h"
#include "platform/Platform.h"

namespace EngineTests {

class EngineTest : public Harness::GameTest {
 protected:
  void TearDown() override {
    Graph::CloseGraph();
    Harness::GameTest::TearDown();
  }

 public:
  // The program after start-up: main screen drawn, pointer shown and confined.
  static void Start() {
    Engine::InitProgram();
    ASSERT_TRUE(Platform::GraphicsOpen());
  }

  // A game started and its first target put, as the first pass of the loop does.
  static void StartGame() {
    Start();
    Engine::NewGame();
    Engine::RedrawTarget();
  }

  static int CentreX() { return Engine::State().TargetX + 40; }
  static int CentreY() { return Engine::State().TargetY + 40; }

  // A press and release at (X, Y), left for the next poll.
  static void PressAndRelease(int X, int Y) {
    Platform::Post(Platform::Event::MakeMove(X, Y));
    Platform::Post(Platform::Event::MakeButton(0, true));
    Platform::Post(Platform::Event::MakeButton(0, false));
  }

  // A click at (X, Y), polled at once.
  static void Click(int X, int Y) {
    PressAndRelease(X, Y);
    Engine::CheckMouse();
  }

  static void HitTarget() { Click(CentreX(), CentreY()); }

  // The current target's time runs out and the next one is put.
  void NextTarget() {
    Backend.Advance(Engine::Lifetime(Engine::State().Level));
    Engine::RedrawTarget();
  }

  // A button cell was pressed and restored: its inside holds DarkGray, not 0.
  static bool CellRestored(int Cell) { return Pixel(Engine::ButtonCellWidth * Cell + 1, 478) == Graph::DarkGray; }
};

}  // namespace EngineTests
