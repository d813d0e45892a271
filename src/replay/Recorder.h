// Records every game the program plays: a tap on the input stream and a
// watcher of the main loop. Each game, from the pass that started it to the
// pass in which it ended (game over with its name entry, the top list, a
// restart, or the program leaving), becomes one file in the folder.
//
// The file is written off the game's thread (in the browser, which has no
// threads, into the folder in memory, which reaches storage beside the
// game), so a game started in the pass that ended the last one never waits
// for storage.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "machine/Ringshot.h"
#include "platform/Platform.h"
#include "replay/Replay.h"
#include "replay/ReplayInternal.h"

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

  // The last game recorded, and where it went ("" when it could not be
  // written, or while it is being written).
  const TGame& LastGame() const { return Last; }
  const std::string& LastPath() const { return LastFile; }
  int GamesRecorded() const { return Recorded; }

  // Told the path of each replay once it stands under its final name (the
  // browser page offers it for download); on the game's thread, in the
  // order the games were played.
  std::function<void(const std::string& Path)> OnWritten;

  // How a written replay gets its name; left empty, the system's link and
  // rename. Set before the first game ends (a test plays a file system
  // without hard links, or another program taking a name at the worst moment).
  struct NamingCalls {
    int (*Link)(const char* From, const char* To) = nullptr;
    int (*Rename)(const char* From, const char* To) = nullptr;
  };
  NamingCalls Calls;

  // Waits until every replay of a game that ended stands under its name
  // (or was reported as not written), and tells of them.
  void Settle();

  // The program leaves at once (a runtime error): the game being recorded
  // is finished as it stands, and every replay written, before it goes.
  void LeaveAtExit();

  // The name of a replay of a game started at When: the date, the time of
  // day, and Number, the how-manieth game of that second in the folder.
  static std::string FileName(const TStart& When, int Number);

 private:
  struct Job {
    std::vector<uint8_t> Bytes;
    TStart When;
  };
  void Finish();
  void Write(const TGame& Game);
  // Writes one replay; returns its path, "" after reporting why not.
  std::string Store(const Job& J);
  void Work();
  // Tells of the replays written since the last call.
  void TellWritten();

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
  uint64_t GameInputs = 0;  // its keys, presses and releases
  uint32_t GamesBefore = 0;
  TGame Last;
  std::string LastFile;
  int Recorded = 0;
  // The writes: queued on the game's thread, done by Worker (or, without
  // threads, by the game's thread at the end of the pass).
  std::mutex Lock;
  std::condition_variable Wake, Done;
  std::deque<Job> Jobs;
  std::vector<std::string> Written;
  bool Writing = false;
  bool Stopping = false;
  std::thread Worker;
  // The worker's own: the second last named and the number it took, so a
  // game of the same second never takes a lower number than the one before.
  std::string LastStamp;
  int LastNumber = 0;
};

}  // namespace Replay
