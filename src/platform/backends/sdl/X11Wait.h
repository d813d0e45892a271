// Waiting on the X server connection itself, for the many waits in which
// nothing happens: cheaper than a round of SDL's event fetching.
#pragma once

#include <SDL.h>
#include <poll.h>

namespace X11Wait {

// The window's X server connection, or null when SDL does not run on X11.
void* ConnectionOf(SDL_Window* Window);

// Sleeps up to Ms milliseconds (no limit when negative) until the server
// has something to say or WakeFd (unless negative) is readable; false when
// neither came (no event can be pending), true when input may be there (or
// a signal came) and events should be fetched.
bool Wait(void* Connection, int Ms, int WakeFd);

// What Wait sleeps in: ::poll, unless a test puts a stand-in there (null
// puts ::poll back).
using PollFunction = int (*)(pollfd* Fds, nfds_t Count, int Ms);
void SetPoll(PollFunction Poll);

}  // namespace X11Wait
