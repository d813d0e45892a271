// Which core the calling thread's platform calls act on.
#include "platform/Core.h"

#include <cstdio>
#include <cstdlib>

namespace Platform {

namespace Internal {

constinit thread_local TCore* Bound = nullptr;

void NoCoreBound() {
  // A programming error: an entry point forgot to give its thread a core.
  std::fputs("No platform core is bound to this thread.\n", stderr);
  std::exit(1);
}

}  // namespace Internal

TCore* BindCore(TCore* Core) {
  TCore* const Before = Internal::Bound;
  Internal::Bound = Core;
  return Before;
}

}  // namespace Platform
