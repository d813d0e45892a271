// ringshot's options: one table for both programs, the desktop's command
// line and the browser's page, whose address parameters are its options
// (?no-replays is --no-replays).
#pragma once

#include <span>
#include <string>

#include "program/Options.h"

namespace Arguments {

constexpr const char* Program = "ringshot";
// A mistake in the options, as GNU programs exit on one.
constexpr int UsageError = 2;

// Reads Args (the words after the program's name). False on a mistake, with
// Complaint what the program prints on its error stream before it exits
// with UsageError.
bool Read(std::span<const std::string> Args, Options::TCommandLine& Line, std::string& Complaint);

// What --help and --version print.
std::string Help();
std::string Version();

}  // namespace Arguments
