/*
 * Allocation only advances one offset, Top, in the bound core's arena; a mark is a copy of that
 * offset and a release moves it back, so single blocks cannot be freed.
 */
#include "platform/Heap.h"

#include <cstdio>
#include <cstdlib>

#include "platform/Core.h"

namespace Heap {
namespace {

constexpr std::size_t ArenaSize = Platform::THeapArena::Size;

Platform::THeapArena& TheHeap() { return Platform::BoundCore().Heap; }

}  // namespace

void Mark(TMark& M) { M = TheHeap().Top; }

void* GetMem(std::size_t Size) {
  Platform::THeapArena& H = TheHeap();
  constexpr std::size_t Align = alignof(std::max_align_t);
  // Rounds up to the alignment: if that is 16, a Top of 20 gives 32.
  const std::size_t Start = (H.Top + Align - 1) / Align * Align;
  // Subtracting from ArenaSize avoids the wrap that Start + Size could suffer.
  if (Size > ArenaSize || Start > ArenaSize - Size) {
    std::fprintf(stderr, "Runtime error 203 at GetMem(%zu): heap overflow.\n", Size);
    std::exit(203);
  }
  H.Top = Start + Size;
  return H.Arena + Start;
}

void Release(TMark M) {
  Platform::THeapArena& H = TheHeap();
  // A mark above Top is ignored, so a release never grows the heap.
  if (M < H.Top) H.Top = M;
}

std::size_t InUse() { return TheHeap().Top; }

}  // namespace Heap
