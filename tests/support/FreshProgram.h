// A fresh program in one process: every unit back at its start values.
#pragma once

namespace TestSupport {

// Gives the calling thread a platform core of its own (made on the first
// call, kept for the thread's life) and binds it; the core is left as it is.
void BindOwnCore();

// The platform (graphics closed, empty key queue, mouse driver at power-on,
// the build's own file store), the units Engine and F_Mouse and the program
// block, as at program start, on the calling thread's own core (bound first)
// and its own values of the units, bound to it too. The backend stays as set.
void ResetProgram();

// Graphics open on an empty 640 x 480 screen, as the game opens them; true
// when they did.
bool OpenGraphics();

}  // namespace TestSupport
