// The program's command line: its options, then the game.
#pragma once

#include <ostream>
#include <span>
#include <string>

#include "Options.h"

// The options ringshot knows.
std::span<const Options::TOption> RingshotOptions();

// Runs ringshot with the words after its name on the backend already set.
// InstalledList is the initial top list installed with the program (empty
// when there is none). Returns the exit status; a runtime error of the game
// ends the process itself.
int RingshotCommandLine(std::span<const std::string> Args, const std::string& InstalledList, std::ostream& Out,
                        std::ostream& Err);
