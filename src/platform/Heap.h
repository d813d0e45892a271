// The program's heap: a bump allocator over a fixed arena with Mark and
// Release, so everything allocated after a mark goes in one sweep.
#pragma once

#include <cstddef>

namespace Heap {

using TMark = std::size_t;

void Mark(TMark& M);
// Never returns null: an exhausted heap ends the program with runtime error 203.
void* GetMem(std::size_t Size);
void Release(TMark M);
std::size_t InUse();

}  // namespace Heap
