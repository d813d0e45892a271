// Which core the calling thread's platform calls act on.
#include "Core.h"

#include <cstdio>
#include <cstdlib>

namespace Platform {
namespace {

thread_local TCore* Bound = nullptr;

}  // namespace

TCore* BindCore(TCore* Core) {
  TCore* const Before = Bound;
  Bound = Core;
  return Before;
}

TCore& BoundCore() {
  if (Bound == nullptr) {
    // A programming error: an entry point forgot to give its thread a core.
    std::fputs("No platform core is bound to this thread.\n", stderr);
    std::exit(1);
  }
  return *Bound;
}

}  // namespace Platform
