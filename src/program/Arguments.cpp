/*
 * Holds the option table and builds from it both the parser's input and the help text. Read hands
 * the table to Options::Parse and wraps a failure in two lines for the error stream, while Help
 * has Options::OptionLines lay out the same rows, so a new row is accepted and listed at once.
 * Which options go together is not checked here: RingshotCommandLine does that after Read, and
 * also carries the options out. The build has to define RINGSHOT_VERSION, or compilation stops.
 */
#include "program/Arguments.h"

#ifndef RINGSHOT_VERSION
#error "RINGSHOT_VERSION must be the version of the program"
#endif

namespace Arguments {
namespace {

// Parsed uses point at these rows, so the table must outlive every TCommandLine read with it. Row
// order is the order in the help. Names may be shortened to a unique beginning, so a new row can
// make a short form ambiguous: --st means stats, but --ver fits both verify and version.
const Options::TOption Table[] = {
    {"home", Options::TTakes::Nothing, "",
     "play in the data folder $XDG_DATA_HOME/ringshot (by default ~/.local/share/ringshot), which is made "
     "and given a copy of the installed initial list on the first run"},
    {"replay", Options::TTakes::OneValue, "FILE",
     "play the recorded game FILE in the window at real speed; Space pauses it, 1-4 set its speed (0.5x, 1x, "
     "2x, 4x; + and - step), Esc or F10 stops it; its end stays shown until Esc"},
    {"exit-at-end", Options::TTakes::Nothing, "",
     "with --replay: exit as soon as the replay ends (for scripts and screen recorders)"},
    {"verify", Options::TTakes::Values, "FILE",
     "replay each recorded game FILE with no window, as fast as possible, and say whether it reproduces its "
     "score, hits, level and final picture"},
    {"stats", Options::TTakes::AnyValues, "FILE|FOLDER",
     "print the aim statistics of the recorded games (by default those in replays/) and draw them in "
     "ringshot-stats.png and ringshot-stats.svg"},
    {"jobs", Options::TTakes::OneValue, "N",
     "with --verify or --stats: re-run N recorded games at once (by default one for each core); the output "
     "is the same whatever N"},
    {"no-replays", Options::TTakes::Nothing, "", "do not record the games in replays/"},
    {"board", Options::TTakes::OneValue, "URL",
     "play for the shared board at URL: each game started with F1 takes a seed the board issued, and each "
     "whole game is sent to it when it ends, its verdict and rank printed; needs --name"},
    {"name", Options::TTakes::OneValue, "NAME", "the name shown on the board: 1 to 13 characters"},
    {"help", Options::TTakes::Nothing, "", "display this help and exit"},
    {"version", Options::TTakes::Nothing, "", "output version information and exit"},
};

std::string Synopsis() { return std::string("Usage: ") + Program + " [OPTION]...\n"; }

}  // namespace

bool Read(std::span<const std::string> Args, Options::TCommandLine& Line, std::string& Complaint) {
  std::string Error;
  // On success Complaint is left as it was. On failure Line may still hold the options read before
  // the mistake, so it is not to be used then.
  if (Options::Parse(Table, Args, Line, Error)) return true;
  // One line on what is wrong, as GNU programs answer; the options are in --help.
  Complaint = std::string(Program) + ": " + Error + "\n" + "Try '" + Program + " --help' for more information.\n";
  return false;
}

std::string Help() {
  return Synopsis() +
         "Practise aiming and clicking with the mouse: click the round targets before\n"
         "they jump elsewhere. A game lasts two minutes; the five best scores are kept.\n"
         "\n"
         "Without an option, the game plays with the top list Toplist.tpl of the current\n"
         "folder, and saves its screenshots there; it does not start without one. Every\n"
         "game is recorded in replays/ of that folder.\n"
         "\n" +
         Options::OptionLines(Table) +
         "\n"
         "Keys: F1 starts a game, F4 shows the top list, F10 quits, Alt+Enter or F11\n"
         "toggles fullscreen, PrintScreen saves a screenshot.\n"
         "\n"
         "Exit status: 0 when the game ends normally, 1 when it cannot start (no display,\n"
         "or no data folder for --home), when a replay does not reproduce or cannot be\n"
         "read, or when --stats finds no recorded game it can read; 2 for a mistake in\n"
         "the options; a runtime error (a top list that cannot be read or written) exits\n"
         "with its number, and the message says what to do. See ringshot(6).\n";
}

std::string Version() {
  // RINGSHOT_VERSION is joined to a std::string, so it has to be defined with its quotes, as text;
  // a bare number does not compile.
  return std::string(Program) + " (Ringshot) " + RINGSHOT_VERSION + "\n" + "Copyright (C) 2026 the Ringshot authors.\n";
}

}  // namespace Arguments
