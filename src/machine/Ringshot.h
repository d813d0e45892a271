// The program block: start-up, the main loop, shut-down. Runs on whatever
// backend Platform::SetBackend chose; returns the exit code.
#pragma once

#include <cstdint>
#include <string>

// One iteration of the main loop.
void MainLoopPass();

// Is told before and after every pass of the main loop (the replay recorder).
class PassWatcher {
 public:
  virtual ~PassWatcher() = default;
  virtual void BeforePass() = 0;
  virtual void AfterPass() = 0;
};

// Shows each game's final score beside the picture (Backend::ShowNote).
int RingshotMain(PassWatcher* Watcher = nullptr);
// "last game 530 points"
std::string LastGameNote(uint16_t Points);

// The game a program plays: one machine bound to the calling thread (the
// main thread, at start) for as long as the program lasts.
void BindProgramState();

// The program block's variables as at program start.
void ResetProgramBlock();
// The whole program as at its start, in this process: the platform core,
// the units and the program block (the file store chosen stays).
void ResetProgram();
