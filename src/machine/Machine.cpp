#include "machine/Machine.h"

#include <cstdio>
#include <cstdlib>

namespace Machine {
namespace {

constinit thread_local TProgramBlock* BoundBlock = nullptr;

}  // namespace

TProgramBlock* Bind(TProgramBlock* B) {
  TProgramBlock* const Before = BoundBlock;
  BoundBlock = B;
  return Before;
}

TProgramBlock& Block() {
  if (BoundBlock == nullptr) {
    // A programming error: an entry point forgot to give its thread a game.
    std::fputs("No program block is bound to this thread.\n", stderr);
    std::exit(1);
  }
  return *BoundBlock;
}

TBinding::TBinding(TMachine& M)
    : CoreBefore(Platform::BindCore(&M.Core)),
      MouseBefore(F_Mouse::Bind(&M.Mouse)),
      EngineBefore(Engine::Bind(&M.Engine)),
      ProgramBefore(Bind(&M.Program)) {}

TBinding::~TBinding() {
  Bind(ProgramBefore);
  Engine::Bind(EngineBefore);
  F_Mouse::Bind(MouseBefore);
  Platform::BindCore(CoreBefore);
}

}  // namespace Machine
