// The SDL backend as a module of its own (ringshot-sdl.so): the program
// loads it, and with it SDL and its libraries, only to open a window.
#include "platform/backends/sdl/SdlBackend.h"

extern "C" Platform::Backend* ringshot_sdl_backend(bool WholeWindow) {
  SdlBackend* Backend = new SdlBackend;
  Backend->SetWholeWindowPresents(WholeWindow);
  return Backend;
}
