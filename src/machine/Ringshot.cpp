// The program block: start-up, the main loop, shut-down.
#include "machine/Ringshot.h"

#include "engine/Engine.h"
#include "f_mouse/F_Mouse.h"
#include "machine/Machine.h"
#include "platform/Core.h"
#include "platform/Crt.h"
#include "platform/Dos.h"
#include "platform/Keys.h"
#include "platform/Platform.h"

namespace {

// The status box says "Game over." where the points stood: they go beside the picture.
void ShowLastGame(uint16_t Points) {
  if (Platform::Backend* B = Platform::CurrentBackend())
    B->ShowNote(Platform::Backend::Note::LastGame, LastGameNote(Points));
}

}  // namespace

std::string LastGameNote(uint16_t Points) {
  return "last game " + std::to_string(Points) + (Points == 1 ? " point" : " points");
}

void MainLoopPass() {
  unsigned char& PressedKey = Machine::Block().PressedKey;
  PressedKey = 255;  // no key this time round
  if (Crt::KeyPressed()) PressedKey = Crt::ReadKey();
  // Only function keys F1..F10 mean something; other keys are dropped.
  if (PressedKey == Keys::ScanPrefix) {
    PressedKey = Crt::ReadKey();
    if (const int F = Keys::FunctionNumber(PressedKey)) Engine::PushButton(static_cast<uint8_t>(F - 1));
  }
  Engine::CheckMouse();
  if (Engine::State().bRan) Engine::RedrawTarget();
  // Asked afresh: the target's replacement may have ended the game.
  if (Engine::State().bRan) Engine::DisplayState();
  // Without input nothing changes before then: the platform may sleep.
  Platform::WakeAt(Engine::State().bRan ? Dos::LastMonotonicSec100() + Engine::TicksToNextChange() : -1);
}

void BindProgramState() {
  // Never freed: what runs at exit still finds the game.
  auto* const Program = new Machine::TMachine;
  Platform::BindCore(&Program->Core);
  F_Mouse::Bind(&Program->Mouse);
  Engine::Bind(&Program->Engine);
  Machine::Bind(&Program->Program);
}

void ResetProgramBlock() { Machine::Block() = Machine::TProgramBlock{}; }

void ResetProgram() {
  Platform::Reset();
  Engine::ResetUnit();
  F_Mouse::ResetUnit();
  ResetProgramBlock();
}

int RingshotMain(PassWatcher* Watcher) {
  Engine::State().GameEnded = &ShowLastGame;
  Engine::InitProgram();
  do {
    if (Watcher != nullptr) Watcher->BeforePass();
    MainLoopPass();
    if (Watcher != nullptr) Watcher->AfterPass();
  } while (!Engine::State().bExit);
  Engine::CleanUp();
  return 0;
}
