// The browser program: the game on a canvas, its top list and the replays
// of its games in a folder the browser keeps in IndexedDB. Its options are
// the desktop program's: the page's address parameters (?no-replays), and
// "--replay FILE" or "--verify FILE" from the page to show or check a
// replay chosen there. The address also sets the measuring switches
// (?wake=every-hundredth).
// The JavaScript in EM_JS and EM_ASYNC_JS is not C++: the formatter keeps out.
// clang-format off
#include <emscripten.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "program/Arguments.h"
#include "board/BoardSeeding.h"
#include "replay/Commands.h"
#include "platform/Core.h"
#include "engine/Engine.h"
#include "platform/Platform.h"
#include "replay/Recorder.h"
#include "machine/Ringshot.h"
#include "platform/backends/web/ScoreFolder.h"
#include "program/Switches.h"
#include "platform/backends/web/WebBackend.h"

namespace {

const char* const Folder = "/ringshot";
// Built into the program from the game's data folder.
const std::string InitialList = std::string("/initial/") + Engine::TopFileName;

// The page may take the replay (to offer it for download) once IndexedDB
// holds it (at once when Store is 0); the store runs beside the game, which
// never waits for it, in its turn after the stores before it. A fault of the
// page's must not stop the game.
EM_JS(void, TellReplaySavedOnceStored, (const char* Path, int Store), {
  const Name = UTF8ToString(Path);
  const Tell = () => {
    try {
      if (Module.onReplaySaved) Module.onReplaySaved(Name);
    } catch (E) {
      console.error('onReplaySaved:', E);
    }
  };
  if (!Store) return Tell();
  Module.ringshotStore().then(Failed => {
    if (Failed) console.error("Cannot keep the replay " + Name + " in the browser storage.");
    Tell();
  });
});

// The page's address parameters, decoded, in the order given.
EM_JS(int, AddressParameterCount, (), { return [...new URLSearchParams(location.search)].length; });

// Parameter I's name (Which 0) or value (Which 1), in memory the caller frees.
EM_JS(char*, AddressParameter, (int I, int Which), {
  return allocateUTF8([...new URLSearchParams(location.search)][I][Which]);
});

std::vector<std::pair<std::string, std::string>> AddressParameters() {
  std::vector<std::pair<std::string, std::string>> Parameters;
  for (int I = 0, N = AddressParameterCount(); I < N; ++I) {
    char* Name = AddressParameter(I, 0);
    char* Value = AddressParameter(I, 1);
    Parameters.emplace_back(Name, Value);
    std::free(Name);
    std::free(Value);
  }
  return Parameters;
}

// The words the page's arguments make: the address's parameters that are
// no switch, as options ("?a&b=c" is "--a --b=c"), then the page's own.
std::vector<std::string> Words(const std::vector<std::pair<std::string, std::string>>& Parameters, int argc,
                               char** argv) {
  std::vector<std::string> Args;
  for (const auto& [Name, Value] : Parameters) {
    if (Switches::Knows(Switches::TSource::Address, Name)) continue;
    // The board's links (?watch=URL) are for the page's script, which
    // fetches the replay and starts the program again to watch it.
    if (Name == "watch") continue;
    Args.push_back("--" + Name + (Value.empty() ? "" : "=" + Value));
  }
  Args.insert(Args.end(), argv + 1, argv + argc);
  return Args;
}

// Playing for a board (ringshot-board.js, when the page's server has one):
// the seed of the challenge the page holds ready, -2 while one is on its
// way, or -1 when the player does not play for the board. A fault of the
// page's must not stop the game.
EM_JS(double, BoardSeedReady, (), {
  try {
    return Module.ringshotBoard ? Module.ringshotBoard.ready() : -1;
  } catch (E) {
    console.error('ringshotBoard:', E);
    return -1;
  }
});

EM_JS(void, TellBoard, (const char* What, double Seed, const uint8_t* Bytes, int Size), {
  try {
    if (Module.ringshotBoard) Module.ringshotBoard[UTF8ToString(What)](Seed, HEAPU8.slice(Bytes, Bytes + Size));
  } catch (E) {
    console.error('ringshotBoard:', E);
  }
});

BoardClient::Seeding::THooks BoardHooks() {
  using BoardClient::TChallenge;
  BoardClient::Seeding::THooks H;
  H.Ready = []() -> BoardClient::TOffer {
    // -1: not playing for the board; -2: a challenge is on its way.
    const double Seed = BoardSeedReady();
    if (Seed == -2) return {std::nullopt, BoardClient::LookAgainWaiting};
    if (!(Seed >= 0 && Seed <= 4294967295.0) || Seed != static_cast<double>(static_cast<uint32_t>(Seed)))
      return {};
    return {TChallenge{"", static_cast<uint32_t>(Seed)}, BoardClient::LookAgainReady};
  };
  H.Taken = [](const TChallenge& C) { TellBoard("taken", C.Seed, nullptr, 0); };
  H.Whole = [](const TChallenge& C, const std::vector<uint8_t>& Replay) {
    TellBoard("whole", C.Seed, Replay.data(), static_cast<int>(Replay.size()));
  };
  H.Cut = [](const TChallenge& C) { TellBoard("cut", C.Seed, nullptr, 0); };
  return H;
}

}  // namespace

// What the page asked for; a mistake in it ends the program. This never
// waits, so it stays out of main, whose code is made able to unwind in a
// wait (see the names in src/program/CMakeLists.txt), and costs no
// unwinding code.
namespace PageArguments {

[[gnu::noinline]] Options::TCommandLine Read(int argc, char** argv, Switches::TChoice& Chosen) {
  const std::vector<std::pair<std::string, std::string>> Parameters = AddressParameters();
  const auto Lookup = [&Parameters](const char* Name) -> const char* {
    const char* Value = nullptr;
    for (const auto& [Key, Given] : Parameters)
      if (Key == Name) Value = Given.c_str();
    return Value;
  };
  std::string Why;
  if (!Switches::Read(Switches::TSource::Address, Lookup, Chosen, Why)) {
    std::fprintf(stderr, "%s\n", Why.c_str());
    std::exit(Switches::BadValue);
  }
  Options::TCommandLine Line;
  if (!Arguments::Read(Words(Parameters, argc, argv), Line, Why)) {
    std::fputs(Why.c_str(), stderr);
    std::exit(Arguments::UsageError);
  }
  if (Line.Find("help") != nullptr) {
    std::fputs(Arguments::Help().c_str(), stdout);
    std::exit(0);
  }
  if (Line.Find("version") != nullptr) {
    std::fputs(Arguments::Version().c_str(), stdout);
    std::exit(0);
  }
  // --home: the page plays in the browser's folder for it whatever it is given.
  if (Line.Find("stats") != nullptr) {
    std::fprintf(stderr, "%s: option '--stats' is the desktop program's; the page shows the charts below the game\n",
                 Arguments::Program);
    std::exit(Arguments::UsageError);
  }
  for (const char* Desktop : {"board", "name"}) {
    if (Line.Find(Desktop) != nullptr) {
      std::fprintf(stderr, "%s: option '--%s' is the desktop program's; the page plays for its server's board with "
                   "its \"Play for the board\"\n", Arguments::Program, Desktop);
      std::exit(Arguments::UsageError);
    }
  }
  return Line;
}

}  // namespace PageArguments

namespace {

Replay::TSink ToFile(std::FILE* To) {
  return [To](const std::string& Text) { std::fwrite(Text.data(), 1, Text.size(), To); };
}

}  // namespace

int main(int argc, char** argv) {
  // The game, platform core and all; the switches are its settings.
  BindProgramState();
  Switches::TChoice Chosen;
  const Options::TCommandLine Line = PageArguments::Read(argc, argv, Chosen);
  Switches::Apply(Chosen);
  static WebBackend Backend;
  Backend.SetWholePresents(Chosen.WholePresents);
  // Returning from main would not end a program that has been suspended:
  // exit does, and tells the page.
  if (const Options::TUse* Verify = Line.Find("verify")) {
    std::exit(Replay::VerifyMain(Verify->Values, ToFile(stdout), ToFile(stderr)));
  }
  if (const Options::TUse* Watch = Line.Find("replay")) {
    // The player's folder is one of its own: storage is never touched.
    std::exit(Replay::WatchMain(Watch->Values.front(), Backend, ToFile(stderr), Line.Find("exit-at-end") != nullptr));
  }

  std::string Why;
  if (!ScoreFolder::Open(Folder, Engine::TopFileName, InitialList, Why)) {
    std::fprintf(stderr, "%s\n", Why.c_str());
  }
  if (::chdir(Folder) != 0) {
    std::perror(Folder);
    std::exit(1);
  }
  Platform::SetBackend(&Backend);
  if (Line.Find("no-replays") != nullptr) std::exit(RingshotMain());
  // Every game, as on the desktop; each file reaches IndexedDB under its
  // final name before the page hears of it.
  static Replay::Recorder Recorder(std::string(Folder) + "/replays");
  Recorder.OnWritten = [](const std::string& Path) {
    TellReplaySavedOnceStored(Path.c_str(), ScoreFolder::Persistent() ? 1 : 0);
  };
  static BoardClient::Seeding Board(Recorder, BoardHooks());
  std::exit(RingshotMain(&Board));
}
