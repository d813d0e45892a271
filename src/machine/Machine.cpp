#include "machine/Machine.h"

#include <mutex>
#include <new>

namespace Machine {

// A programming error: an entry point forgot to give its thread a game.
constinit thread_local Platform::TBound<TProgramBlock> Internal::Bound("No program block is bound to this thread.",
                                                                       Platform::TUnbound::Exit);

namespace {

// Memory of finished machines, for the next ones: no game's, only room, so
// one for the process. About one per thread that re-runs is ever kept.
// Plain arrays, so that a re-run at the program's exit still finds them.
constexpr size_t MaxSpare = 64;
constinit std::mutex SpareLock;
constinit void* Spare[MaxSpare] = {};
constinit size_t SpareCount = 0;

}  // namespace

TFresh MakeFresh() {
  void* Room = nullptr;
  {
    const std::lock_guard<std::mutex> Hold(SpareLock);
    if (SpareCount > 0) Room = Spare[--SpareCount];
  }
  if (Room == nullptr) Room = ::operator new (sizeof(TMachine), std::align_val_t{alignof(TMachine)});
  // Value-initialised, as a machine made with new TMachine() is.
  return TFresh(::new (Room) TMachine());
}

void TGiveBack::operator()(TMachine* M) const {
  std::destroy_at(M);
  {
    const std::lock_guard<std::mutex> Hold(SpareLock);
    if (SpareCount < MaxSpare) {
      Spare[SpareCount++] = M;
      return;
    }
  }
  ::operator delete (M, std::align_val_t{alignof(TMachine)});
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
