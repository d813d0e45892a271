#include "FreshProgram.h"

#include "Engine.h"
#include "F_Mouse.h"
#include "Files.h"
#include "Graph.h"
#include "Platform.h"
#include "Ringshot.h"

namespace TestSupport {

void ResetProgram() {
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
