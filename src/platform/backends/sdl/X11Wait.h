// Waiting on the X server connection itself, for the many waits in which
// nothing happens: cheaper than a round of SDL's event fetching.
#pragma once

#include <SDL.h>

namespace X11Wait {

// The window's X server connection, or null when SDL does not run on X11.
void* ConnectionOf(SDL_Window* Window);

// Sleeps up to Ms milliseconds until the server has something to say;
// false when it said nothing (no event can be pending), true when input
// may be there (or a signal came) and SDL should fetch events.
bool Wait(void* Connection, int Ms);

}  // namespace X11Wait
