// The command-line faces of replays: --verify and --replay.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace Replay {

// Where a command's text goes, a line or more at a time. The browser's
// build writes to its C streams: a C++ stream there would bring in its
// locales, a quarter of that program's code.
using TSink = std::function<void(const std::string&)>;
inline TSink ToStream(std::ostream& To) {
  return [&To](const std::string& Text) { To << Text; };
}

// Re-runs each file with no window and prints, a line each, its date,
// score, hits, level and "ok" or what differs. 0 only when every file
// reproduced its recorded result and final picture. Jobs files are re-run
// at once (0: one per core); the lines come in the files' order whatever it is.
int VerifyMain(const std::vector<std::string>& Files, const TSink& Out, const TSink& Err, unsigned Jobs = 1);
inline int VerifyMain(const std::vector<std::string>& Files, std::ostream& Out, std::ostream& Err, unsigned Jobs = 1) {
  return VerifyMain(Files, ToStream(Out), ToStream(Err), Jobs);
}

// Plays the file on Display at real speed, the recorded pointer drawn; Esc,
// F10 or closing the window stops it, Space pauses it, 1-4 set its speed.
// At its end it stays shown until stopped, or with ExitAtEnd ends there.
// 0 when it reproduced its result (or was stopped before its end).
int WatchMain(const std::string& File, Platform::Backend& Display, const TSink& Err, bool ExitAtEnd = false);
inline int WatchMain(const std::string& File, Platform::Backend& Display, std::ostream& Err, bool ExitAtEnd = false) {
  return WatchMain(File, Display, ToStream(Err), ExitAtEnd);
}

}  // namespace Replay
