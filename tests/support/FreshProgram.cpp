#include "FreshProgram.h"

#include "engine/Engine.h"
#include "f_mouse/F_Mouse.h"
#include "machine/Machine.h"
#include "machine/Ringshot.h"
#include "platform/Core.h"
#include "platform/Files.h"
#include "platform/Graph.h"
#include "platform/Platform.h"

namespace TestSupport {

namespace {

// Never freed: what a test leaves to run at exit (atexit handlers, the
// death tests' reports) still finds its core and its game there.
thread_local Platform::TCore* OwnCore = nullptr;
thread_local Engine::TState* OwnEngine = nullptr;
thread_local F_Mouse::TState* OwnMouse = nullptr;
thread_local Machine::TProgramBlock* OwnBlock = nullptr;

}  // namespace

void BindOwnCore() {
  if (OwnCore == nullptr) OwnCore = new Platform::TCore;
  Platform::BindCore(OwnCore);
}

void ResetProgram() {
  BindOwnCore();
  if (OwnEngine == nullptr) OwnEngine = new Engine::TState;
  if (OwnMouse == nullptr) OwnMouse = new F_Mouse::TState;
  Engine::Bind(OwnEngine);
  F_Mouse::Bind(OwnMouse);
  if (OwnBlock == nullptr) OwnBlock = new Machine::TProgramBlock;
  Machine::Bind(OwnBlock);
  Platform::SetFileStore(nullptr);
  ::ResetProgram();
}

bool OpenGraphics() {
  Graph::RegisterBGIdriver(&Graph::EGAVGADriver);
  int16_t Driver = Graph::VGA, Mode = Graph::VGAHi;
  Graph::InitGraph(Driver, Mode, "");
  return Platform::GraphicsOpen();
}

}  // namespace TestSupport
