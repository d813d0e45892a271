// The desktop program's command line: its options (Arguments.h), then the
// game.
#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <span>
#include <string>

#include "board/BoardHttp.h"
#include "platform/Platform.h"

// Where the game and --replay get their display, asked only by them: the
// backend, or nullptr with a one-line reason.
using TDisplaySource = std::function<Platform::Backend*(std::string& Why)>;

// Where --board gets its requests from, asked only then: the HTTP side, or
// nullptr with a one-line reason.
using TBoardLink = std::function<std::unique_ptr<BoardClient::Http>(std::string& Why)>;

// Runs ringshot with the words after its name. InstalledList is the initial
// top list installed with the program (empty when there is none). The
// display comes from Display, or without one is the backend already set;
// the board's requests from BoardLink.
// Returns the exit status; a runtime error of the game ends the process
// itself.
int RingshotCommandLine(std::span<const std::string> Args, const std::string& InstalledList, std::ostream& Out,
                        std::ostream& Err, const TDisplaySource& Display = nullptr,
                        const TBoardLink& BoardLink = nullptr);
