/* What the machine's cores give at once, the yardstick of a speed-up on all
   of them: a loop of integer arithmetic that touches no memory, run alone
   and then as one copy a core, all started together. Each copy times
   itself by its own CPU time, so what this sees is cores that run slower
   at once (execution units shared on the host, a lower clock), not copies
   waiting for a core. Prints the fastest and slowest copy and the sum over
   the copies of the fastest time over each one's: on cores that all run at
   full speed at once, the number of copies.

   Usage: core_ceiling [COPIES]   (one a core by default) */
#define _GNU_SOURCE
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double own_seconds(void) {
  struct timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

/* Eight independent chains, so that a core's execution units are kept busy
   (one chain would leave room for a neighbour sharing them). */
static double spin(void) {
  const double start = own_seconds();
  volatile uint64_t sink;
  uint64_t a = 1, b = 2, c = 3, d = 4, e = 5, f = 6, g = 7, h = 8;
  for (uint64_t i = 0; i < 200000000u; i++) {
    a = a * 3 + i;
    b ^= b >> 3 ^ i;
    c += c << 1 ^ i;
    d = d * 5 + 1;
    e ^= e << 7;
    f += i * 7;
    g ^= g >> 5;
    h = h * 9 + i;
  }
  sink = a ^ b ^ c ^ d ^ e ^ f ^ g ^ h;
  (void)sink;
  return own_seconds() - start;
}

int main(int argc, char** argv) {
  long copies = argc > 1 ? strtol(argv[1], NULL, 10) : sysconf(_SC_NPROCESSORS_ONLN);
  if (copies < 1 || copies > 1024) {
    fprintf(stderr, "core_ceiling: COPIES must be 1 to 1024\n");
    return 2;
  }
  const double alone = spin();
  int pipes[2];
  if (pipe(pipes) != 0) {
    perror("core_ceiling: pipe");
    return 1;
  }
  for (long i = 0; i < copies; i++) {
    const pid_t child = fork();
    if (child < 0) {
      perror("core_ceiling: fork");
      return 1;
    }
    if (child == 0) {
      const double took = spin();
      if (write(pipes[1], &took, sizeof took) != (ssize_t)sizeof took) _exit(1);
      _exit(0);
    }
  }
  close(pipes[1]);
  double fastest = alone, slowest = 0, took[1024];
  long got = 0;
  while (got < copies && read(pipes[0], &took[got], sizeof took[got]) == (ssize_t)sizeof took[got]) {
    if (took[got] < fastest) fastest = took[got];
    if (took[got] > slowest) slowest = took[got];
    got++;
  }
  while (wait(NULL) > 0) {
  }
  if (got != copies) {
    fprintf(stderr, "core_ceiling: %ld of %ld copies reported\n", got, copies);
    return 1;
  }
  double work = 0;
  for (long i = 0; i < copies; i++) work += fastest / took[i];
  printf("alone %.3f s; %ld at once: fastest %.3f s, slowest %.3f s; %.1f fastest copies' work at once\n", alone,
         copies, fastest, slowest, work);
  return 0;
}
