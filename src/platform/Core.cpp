// Which core the calling thread's platform calls act on.
#include "platform/Core.h"

#include <cstdio>
#include <cstdlib>

namespace Platform {

// A programming error: an entry point forgot to give its thread a core.
constinit thread_local TBound<TCore> Internal::Bound("No platform core is bound to this thread.", TUnbound::Exit);

void EndUnbound(const char* Message, TUnbound How) {
  std::fputs(Message, stderr);
  std::fputc('\n', stderr);
  if (How == TUnbound::Abort) std::abort();
  std::exit(1);
}

}  // namespace Platform
