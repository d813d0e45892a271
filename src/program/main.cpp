// The desktop program: the game on an SDL window.
#include "Platform.h"
#include "Ringshot.h"
#include "SdlBackend.h"

int main() {
  SdlBackend Backend;
  Platform::SetBackend(&Backend);
  return RingshotMain();
}
