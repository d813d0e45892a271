#include "FreshProgram.h"

#include "Engine.h"
#include "F_Mouse.h"
#include "Files.h"
#include "Platform.h"
#include "Ringshot.h"

namespace TestSupport {

void ResetProgram() {
  Platform::SetFileStore(nullptr);
  ::ResetProgram();
}

}  // namespace TestSupport
