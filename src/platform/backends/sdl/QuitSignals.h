// SIGINT and SIGTERM caught by the backend rather than by SDL. SDL's own
// handler only marks a quit that its next event fetch turns into SDL_QUIT:
// a signal landing after the last fetch, just before a wait blocks, then
// waits for the next input, which may never come. Ours also writes a byte
// to a pipe that every wait watches.
#pragma once

namespace QuitSignals {

// Catches both from now on, each only if it is at its default: one ignored
// by whoever started the program (a shell's background job ignores SIGINT)
// stays ignored, as SDL left it. False when no pipe could be made: nothing
// is caught then.
bool Catch();
// The handlers put back as they were; a signal not yet taken is forgotten.
void Release();
// Readable once a signal came and until it is taken; -1 when not catching.
int WakeFd();
// Whether a signal came (nothing reads the pipe but Take).
bool Pending();
// Whether a signal came since the last Take; empties the pipe.
bool Take();

}  // namespace QuitSignals
