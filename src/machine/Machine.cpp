#include "machine/Machine.h"

namespace Machine {

// A programming error: an entry point forgot to give its thread a game.
constinit thread_local Platform::TBound<TProgramBlock> Internal::Bound("No program block is bound to this thread.",
                                                                       Platform::TUnbound::Exit);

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
