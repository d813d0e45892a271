#include "FreshProgram.h"

#include "Core.h"
#include "Engine.h"
#include "F_Mouse.h"
#include "Files.h"
#include "Graph.h"
#include "Platform.h"
#include "Ringshot.h"

namespace TestSupport {

namespace {

// Never freed: what a test leaves to run at exit (atexit handlers, the
// death tests' reports) still finds its core there.
thread_local Platform::TCore* OwnCore = nullptr;

}  // namespace

void BindOwnCore() {
  if (OwnCore == nullptr) OwnCore = new Platform::TCore;
  Platform::BindCore(OwnCore);
}

void ResetProgram() {
  BindOwnCore();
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
