/* Preloaded into the game by the fault tests: moves the monotonic clock
 * (the one the game's time runs on) forward by a number of nanoseconds that
 * the test writes, as a little-endian 64-bit integer, into the file named by
 * RINGSHOT_CLOCK_SHIFT. A two-minute game then ends the moment the test
 * wants it to, with no change to the program itself. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

typedef int (*ClockGettime)(clockid_t, struct timespec*);

static ClockGettime Real;

static ClockGettime Next(void) {
  /* ISO C has no cast from an object pointer to a function pointer. */
  void* Symbol = dlsym(RTLD_NEXT, "clock_gettime");
  ClockGettime F;
  memcpy(&F, &Symbol, sizeof F);
  return F;
}
static const volatile int64_t* Shift;

__attribute__((constructor)) static void Init(void) {
  Real = Next();
  const char* Path = getenv("RINGSHOT_CLOCK_SHIFT");
  if (Path == NULL) return;
  const int Fd = open(Path, O_RDONLY | O_CLOEXEC);
  if (Fd < 0) return;
  void* Map = mmap(NULL, sizeof(int64_t), PROT_READ, MAP_SHARED, Fd, 0);
  close(Fd);
  if (Map != MAP_FAILED) Shift = (const volatile int64_t*)Map;
}

int clock_gettime(clockid_t Clock, struct timespec* Ts) {
  if (Real == NULL) Real = Next();
  const int Result = Real(Clock, Ts);
  if (Result != 0 || Shift == NULL || Clock != CLOCK_MONOTONIC) return Result;
  const int64_t Ns = (int64_t)Ts->tv_sec * 1000000000 + Ts->tv_nsec + *Shift;
  Ts->tv_sec = (time_t)(Ns / 1000000000);
  Ts->tv_nsec = (long)(Ns % 1000000000);
  return Result;
}
