#include "Heap.h"

#include <cstdio>
#include <cstdlib>

namespace Heap {
namespace {

constexpr std::size_t ArenaSize = 64 * 1024;
alignas(std::max_align_t) unsigned char Arena[ArenaSize];
std::size_t Top = 0;

}  // namespace

void Mark(TMark& M) { M = Top; }

void* GetMem(std::size_t Size) {
  constexpr std::size_t Align = alignof(std::max_align_t);
  const std::size_t Start = (Top + Align - 1) / Align * Align;
  if (Size > ArenaSize || Start > ArenaSize - Size) {
    std::fprintf(stderr, "Runtime error 203 at GetMem(%zu): heap overflow.\n", Size);
    std::exit(203);
  }
  Top = Start + Size;
  return Arena + Start;
}

void Release(TMark M) {
  if (M < Top) Top = M;
}

std::size_t InUse() { return Top; }

}  // namespace Heap
