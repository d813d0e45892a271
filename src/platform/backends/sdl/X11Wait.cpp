#include "X11Wait.h"

#include <SDL_syswm.h>
#include <poll.h>

namespace X11Wait {

void* ConnectionOf(SDL_Window* Window) {
  SDL_SysWMinfo Info;
  SDL_VERSION(&Info.version);
  if (SDL_GetWindowWMInfo(Window, &Info) != SDL_TRUE || Info.subsystem != SDL_SYSWM_X11) return nullptr;
  return Info.info.x11.display;
}

bool Wait(void* Connection, int Ms) {
  auto* D = static_cast<Display*>(Connection);
  // Events Xlib has read already would not wake the poll.
  if (XEventsQueued(D, QueuedAlready) > 0) return true;
  XFlush(D);
  pollfd Fd{ConnectionNumber(D), POLLIN, 0};
  return ::poll(&Fd, 1, Ms) != 0;
}

}  // namespace X11Wait
