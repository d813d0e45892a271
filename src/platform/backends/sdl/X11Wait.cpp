#include "platform/backends/sdl/X11Wait.h"

#include <SDL_syswm.h>

namespace X11Wait {

void* ConnectionOf(SDL_Window* Window) {
  SDL_SysWMinfo Info;
  SDL_VERSION(&Info.version);
  if (SDL_GetWindowWMInfo(Window, &Info) != SDL_TRUE || Info.subsystem != SDL_SYSWM_X11) return nullptr;
  return Info.info.x11.display;
}

namespace {

// The request Xlib was at when this connection was last flushed here.
Display* Flushed = nullptr;
unsigned long FlushedAt = 0;
PollFunction Sleep = ::poll;

}  // namespace

bool Wait(void* Connection, int Ms, int WakeFd) {
  auto* D = static_cast<Display*>(Connection);
  // Events Xlib has read already would not wake the poll (its own count,
  // no call into Xlib).
  if (QLength(D) > 0) return true;
  // A flush costs a round of socket reads even with nothing to send: only
  // when a request was made since the last flush here, or since the server
  // answered the last one (a present waits for that).
  const auto* P = reinterpret_cast<_XPrivDisplay>(D);
  if (P->request != P->last_request_read && (D != Flushed || P->request != FlushedAt)) {
    XFlush(D);
    Flushed = D;
    FlushedAt = P->request;
  }
  // poll passes over a negative descriptor.
  pollfd Fds[2] = {{ConnectionNumber(D), POLLIN, 0}, {WakeFd, POLLIN, 0}};
  return Sleep(Fds, 2, Ms) != 0;
}

void SetPoll(PollFunction Poll) { Sleep = Poll != nullptr ? Poll : ::poll; }

}  // namespace X11Wait
