// Records every game the program plays: a tap on the input stream and a
// watcher of the main loop. Each game, from the pass that started it to the
// pass in which it ended (game over with its name entry, the top list, a
// restart, or the program leaving), becomes one file in the folder.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Platform.h"
#include "Replay.h"
#include "ReplayInternal.h"
#include "Ringshot.h"

namespace Replay {

class Recorder : public PassWatcher, public Platform::EventTap {
 public:
  // Folder: where the files go ("replays" of the game's folder); made when
  // the first game ends.
  explicit Recorder(std::string Folder);
  ~Recorder() override;
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  void BeforePass() override;
  void AfterPass() override;
  void Delivered(uint64_t Point, const Platform::Event& E) override;

  // The last game recorded, and where it went ("" when it could not be written).
  const TGame& LastGame() const { return Last; }
  const std::string& LastPath() const { return LastFile; }
  int GamesRecorded() const { return Recorded; }

  // Told the path of each replay once it stands under its final name (the
  // browser page offers it for download).
  std::function<void(const std::string& Path)> OnWritten;

 private:
  void Finish();
  void Write(const TGame& Game);

  std::string Folder;
  // The pass under way: the state it began in and what came in during it.
  TStart PassStart;
  uint64_t PassBase = 0;
  uint32_t PassGames = 0;
  TPassBegan PassState;
  std::vector<TStep> PassSteps;
  bool InPass = false;
  // The bar as the main screen drew it, seen before the first pass, and as
  // it was when this pass began.
  std::vector<uint8_t> FreshBar, PassBar;
  // The game being recorded.
  bool Active = false;
  TGame Game;
  uint64_t GameBase = 0;
  uint32_t GamesBefore = 0;
  TGame Last;
  std::string LastFile;
  int Recorded = 0;
};

}  // namespace Replay
