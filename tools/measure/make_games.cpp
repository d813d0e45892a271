// Records many whole two-minute games into a folder, for measuring --verify
// and --stats in bulk: the program plays them on the scripted backend, a
// press after a human-looking pause (0.3 to 0.9 s), a few pixels off the
// target's centre, now and then a wide miss or a second press at a target
// already hit; a few games a sitting, each sitting a program run of its
// own. The same count gives the same files.
//
//   make_games COUNT FOLDER
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "FreshProgram.h"
#include "engine/Engine.h"
#include "machine/Ringshot.h"
#include "platform/Platform.h"
#include "platform/backends/scripted/ScriptedBackend.h"
#include "replay/Recorder.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_games COUNT FOLDER\n");
    return 2;
  }
  const long Count = std::strtol(argv[1], nullptr, 10);
  if (Count < 1 || Count > 1'000'000) {
    std::fprintf(stderr, "make_games: COUNT must be from 1 to 1000000\n");
    return 2;
  }
  namespace fs = std::filesystem;
  const fs::path Folder = fs::absolute(argv[2]);
  std::error_code Error;
  fs::create_directories(Folder, Error);
  const fs::path Work = Folder / ".making";
  fs::create_directories(Work, Error);
  if (Error || ::chdir(Work.c_str()) != 0) {
    std::fprintf(stderr, "make_games: cannot work in %s\n", Work.c_str());
    return 1;
  }
  {
    // A list no game beats: no name is ever asked for.
    std::ofstream List("Toplist.tpl", std::ios::binary);
    for (int I = 0; I < Engine::TopCount; ++I) {
      const char Record[16] = {
          1, 'A', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, static_cast<char>(0x60), static_cast<char>(0xEA)};
      List.write(Record, sizeof Record);
    }
  }
  std::mt19937 Gen(17);
  auto Uniform = [&Gen](int N) { return static_cast<int>(Gen() % static_cast<uint32_t>(N)); };
  // A player's sitting: a few games, then the program ends.
  constexpr long PerSitting = 8;
  constexpr int64_t Slot = Engine::GameTime + 300;
  for (long First = 0; First < Count; First += PerSitting) {
    const long Games = std::min(PerSitting, Count - First);
    Scripted::ScriptedBackend Backend;
    TestSupport::BindOwnCore();
    Platform::SetBackend(&Backend);
    TestSupport::ResetProgram();
    // Each sitting an hour after the one before: the files' names differ.
    Backend.JumpWallClock(First / PerSitting * 360'000);
    for (long G = 0; G < Games; ++G) {
      const int64_t Start = 100 + G * Slot;
      Backend.FunctionKey(1, Start);
      for (int64_t T = Start + 40 + Uniform(40); T < Start + Engine::GameTime; T += 30 + Uniform(35) + Uniform(35)) {
        const int DX = Uniform(13) + Uniform(13) - 12 + (Uniform(20) == 0 ? 35 : 0);
        const int DY = Uniform(13) + Uniform(13) - 12;
        const bool Twice = Uniform(25) == 0;
        Backend.Do(
            [&Backend, DX, DY] { Backend.Click(Engine::State().TargetX + 40 + DX, Engine::State().TargetY + 40 + DY); },
            T);
        if (Twice)
          Backend.Do([&Backend, DX,
                      DY] { Backend.Click(Engine::State().TargetX + 40 + DY, Engine::State().TargetY + 40 + DX); },
                     T + 8);
      }
    }
    Backend.FunctionKey(10, 100 + Games * Slot);
    {
      Replay::Recorder Recorder("replays");
      RingshotMain(&Recorder);
    }
    Platform::SetBackend(nullptr);
  }
  long Moved = 0;
  for (const fs::directory_entry& E : fs::directory_iterator(Work / "replays", Error)) {
    fs::rename(E.path(), Folder / E.path().filename(), Error);
    if (!Error) ++Moved;
  }
  fs::remove_all(Work, Error);
  std::printf("%ld games in %s\n", Moved, Folder.c_str());
  return Moved == Count ? 0 : 1;
}
