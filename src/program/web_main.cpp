// The browser program: the game on a canvas, its top list in a folder the
// browser keeps in IndexedDB.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Platform.h"
#include "Ringshot.h"
#include "ScoreFolder.h"
#include "WebBackend.h"

namespace {

const char* const Folder = "/ringshot";
// Built into the program from the game's data folder.
const char* const InitialList = "/initial/Toplist.tpl";

}  // namespace

int main() {
  std::string Why;
  if (!ScoreFolder::Open(Folder, "Toplist.tpl", InitialList, Why)) {
    std::fprintf(stderr, "%s\n", Why.c_str());
  }
  if (::chdir(Folder) != 0) {
    std::perror(Folder);
    return 1;
  }
  static WebBackend Backend;
  Platform::SetBackend(&Backend);
  // Returning from main would not end a program that has been suspended:
  // exit does, and tells the page.
  std::exit(RingshotMain());
}
