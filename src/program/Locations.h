// Where the installed game keeps its files, and the player's data folder.
#pragma once

#include <string>

namespace Locations {

// The running program's own file, symbolic links resolved; empty when the
// system does not say.
std::string ProgramPath();

// The initial top list installed with the program at ProgramPath, looked up
// beside it: PROGRAM/../share/games/ringshot/Toplist.tpl (the layout of
// Debian's games) or PROGRAM/../share/ringshot/Toplist.tpl. Empty when
// neither is there, as for a program run from its build tree.
std::string InstalledInitialList(const std::string& ProgramPath);

// The other way for a player without a list, when there is an installed one
// to seed the data folder from: playing there (--home).
std::string ListElsewhere(const std::string& InstalledList);

// $XDG_DATA_HOME/ringshot, by default ~/.local/share/ringshot. Empty, with
// the reason in Why, when there is no home folder to put it in.
std::string DataFolder(std::string& Why);

// Makes Folder (and the folders above it) where missing, and gives it a
// copy of InitialList when nothing is named Toplist.tpl there yet. Never
// replaces or changes anything already there; a copy cut short is never left
// as Toplist.tpl. False with a one-line reason in Why.
bool PrepareDataFolder(const std::string& Folder, const std::string& InitialList, std::string& Why);

}  // namespace Locations
