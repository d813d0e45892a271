#include "platform/backends/sdl/QuitSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

namespace QuitSignals {

namespace {

constexpr int Caught[] = {SIGINT, SIGTERM};
constexpr int Kinds = sizeof Caught / sizeof Caught[0];

// Written by the handler, which may run on any thread, between any two
// instructions of the program. The pipe, once made, stays for good: a
// handler running late on another thread never writes into a file that
// took over its number.
int Pipe[2] = {-1, -1};
bool Catching = false;
std::atomic<bool> Came{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the handler may only touch lock-free atomics");

struct sigaction Before[Kinds];
bool Installed[Kinds] = {};

extern "C" void OnQuitSignal(int) {
  const int Saved = errno;
  Came.store(true);
  // A full pipe wakes every wait already.
  const char Byte = 1;
  if (::write(Pipe[1], &Byte, 1) < 0) {
  }
  errno = Saved;
}

bool AtDefault(const struct sigaction& A) { return (A.sa_flags & SA_SIGINFO) == 0 && A.sa_handler == SIG_DFL; }

void Empty() {
  char Bytes[64];
  while (::read(Pipe[0], Bytes, sizeof Bytes) > 0) {
  }
}

}  // namespace

bool Catch() {
  if (Catching) return true;
  if (Pipe[0] < 0 && ::pipe2(Pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
    Pipe[0] = Pipe[1] = -1;
    return false;
  }
  Came.store(false);
  Empty();
  for (int I = 0; I < Kinds; ++I) {
    Installed[I] = false;
    struct sigaction Now {};
    if (sigaction(Caught[I], nullptr, &Now) != 0 || !AtDefault(Now)) continue;
    struct sigaction Ours {};
    Ours.sa_handler = OnQuitSignal;
    sigemptyset(&Ours.sa_mask);
    // No SA_RESTART: a wait the signal interrupts ends.
    Ours.sa_flags = 0;
    Installed[I] = sigaction(Caught[I], &Ours, &Before[I]) == 0;
  }
  Catching = true;
  return true;
}

void Release() {
  if (!Catching) return;
  Catching = false;
  for (int I = 0; I < Kinds; ++I) {
    if (!Installed[I]) continue;
    Installed[I] = false;
    // Unless someone put a handler of their own there meanwhile.
    struct sigaction Now {};
    if (sigaction(Caught[I], nullptr, &Now) == 0 && (Now.sa_flags & SA_SIGINFO) == 0 &&
        Now.sa_handler == OnQuitSignal) {
      sigaction(Caught[I], &Before[I], nullptr);
    }
  }
  Came.store(false);
  Empty();
}

int WakeFd() { return Catching ? Pipe[0] : -1; }

bool Pending() { return Came.load(); }

bool Take() {
  if (!Came.exchange(false)) return false;
  // A signal from here on leaves a byte the next wait sees; one between the
  // exchange and this read is taken now with the one that came before.
  Empty();
  return true;
}

}  // namespace QuitSignals
