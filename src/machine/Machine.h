// The one value of a running game: the platform core, the mouse unit's and
// the engine's states and the program block's, bound together to a thread.
#pragma once

#include <memory>

#include "engine/Engine.h"
#include "f_mouse/F_Mouse.h"
#include "platform/Bound.h"
#include "platform/Core.h"

namespace Machine {

// The program block's variables.
struct TProgramBlock {
  unsigned char PressedKey = 0;
};

namespace Internal {
extern constinit thread_local Platform::TBound<TProgramBlock> Bound;
}  // namespace Internal
// Binds Block to the calling thread; returns the one bound before.
inline TProgramBlock* Bind(TProgramBlock* Block) { return Internal::Bound.Bind(Block); }
// The calling thread's; with none bound the program ends with a message.
inline TProgramBlock& Block() { return Internal::Bound.Get(); }

// A default-made machine is a game at program start. Large (the core holds a
// screen and a heap): make it on the heap.
struct TMachine {
  Platform::TCore Core;
  F_Mouse::TState Mouse;
  Engine::TState Engine;
  TProgramBlock Program;
};

// A fresh machine, made in memory a finished one gave back where there is
// some: re-runs one after another on many threads then spare the system
// mapping, faulting in and unmapping their pages each time.
struct TGiveBack {
  void operator()(TMachine* M) const;
};
using TFresh = std::unique_ptr<TMachine, TGiveBack>;
TFresh MakeFresh();

// Binds a machine's parts to the calling thread while it lives; what was
// bound before comes back after.
class TBinding {
 public:
  explicit TBinding(TMachine& M);
  ~TBinding();
  TBinding(const TBinding&) = delete;
  TBinding& operator=(const TBinding&) = delete;

 private:
  Platform::TCore* CoreBefore;
  F_Mouse::TState* MouseBefore;
  Engine::TState* EngineBefore;
  TProgramBlock* ProgramBefore;
};

}  // namespace Machine
