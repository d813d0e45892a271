// The browser program: the game on a canvas, its top list in a folder the
// browser keeps in IndexedDB.
#include <emscripten.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Platform.h"
#include "Ringshot.h"
#include "ScoreFolder.h"
#include "Switches.h"
#include "WebBackend.h"

namespace {

const char* const Folder = "/ringshot";
// Built into the program from the game's data folder.
const char* const InitialList = "/initial/Toplist.tpl";

// The page's address may carry wake=every-hundredth and present=full (for
// side-by-side measurements).
// 0: none or "hint", 1: "every-hundredth", 2: anything else.
EM_JS(int, WakeAsked, (), {
  const Value = new URLSearchParams(location.search).get("wake") || "";
  return Value === "" || Value === "hint" ? 0 : Value === "every-hundredth" ? 1 : 2;
});

EM_JS(int, WholePresentsAsked, (), { return new URLSearchParams(location.search).get("present") === "full" ? 1 : 0; });

}  // namespace

int main() {
  std::string Why;
  const int Wake = WakeAsked();
  if (!ChooseWakeRule(Wake == 0 ? "hint" : Wake == 1 ? "every-hundredth" : "(from the address)", Why)) {
    std::fprintf(stderr, "%s\n", Why.c_str());
    return 1;
  }
  if (!ScoreFolder::Open(Folder, "Toplist.tpl", InitialList, Why)) {
    std::fprintf(stderr, "%s\n", Why.c_str());
  }
  if (::chdir(Folder) != 0) {
    std::perror(Folder);
    return 1;
  }
  static WebBackend Backend;
  Backend.SetWholePresents(WholePresentsAsked() != 0);
  Platform::SetBackend(&Backend);
  // Returning from main would not end a program that has been suspended:
  // exit does, and tells the page.
  std::exit(RingshotMain());
}
