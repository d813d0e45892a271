/* Press to changed pixel, as the X server sees it.
 *
 * Usage: press_latency WINDOW PRESS_X PRESS_Y WATCH_X WATCH_Y [COUNT]
 *
 * Moves the pointer to (PRESS_X, PRESS_Y) in the window, then COUNT times
 * (30 by default): reads the pixel at (WATCH_X, WATCH_Y) of the window,
 * presses the left button through XTest, and reads that pixel from the server
 * again and again until it changes; then lets go, waits for the pixel to
 * change back and rests 0.1 s. Prints each time and then one line
 *   median_ms=M worst_ms=W count=N
 * Exits 1 with a message when the pixel does not change within 2 s.
 * Build: cc -O2 press_latency.c -o press_latency -lXtst -lX11
 */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

static unsigned long pixel(Display *d, Window w, int x, int y) {
  XImage *image = XGetImage(d, w, x, y, 1, 1, AllPlanes, ZPixmap);
  if (image == NULL) {
    fprintf(stderr, "press_latency: cannot read the window's pixel (%d, %d)\n", x, y);
    exit(1);
  }
  unsigned long p = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  return p;
}

/* Polls until the pixel is (Changed) or is not (!Changed) Before; the time taken. */
static double wait_for(Display *d, Window w, int x, int y, unsigned long before, int changed, double start) {
  for (;;) {
    const unsigned long p = pixel(d, w, x, y);
    const double t = now_ms();
    if ((p != before) == changed) return t - start;
    if (t - start > 2000) {
      fprintf(stderr, "press_latency: the pixel did not %s within 2 s\n", changed ? "change" : "change back");
      exit(1);
    }
  }
}

static void rest(double ms) {
  struct timespec t = {(time_t)(ms / 1000), (long)((ms - (double)(long)(ms / 1000) * 1000) * 1e6)};
  nanosleep(&t, NULL);
}

static int by_value(const void *a, const void *b) {
  const double x = *(const double *)a, y = *(const double *)b;
  return (x > y) - (x < y);
}

int main(int argc, char **argv) {
  if (argc < 6) {
    fprintf(stderr, "usage: press_latency WINDOW PRESS_X PRESS_Y WATCH_X WATCH_Y [COUNT]\n");
    return 2;
  }
  const Window w = (Window)strtoul(argv[1], NULL, 0);
  const int px = atoi(argv[2]), py = atoi(argv[3]), wx = atoi(argv[4]), wy = atoi(argv[5]);
  const int count = argc > 6 ? atoi(argv[6]) : 30;
  if (count < 1 || count > 1000) {
    fprintf(stderr, "press_latency: COUNT must be 1 to 1000\n");
    return 2;
  }
  Display *d = XOpenDisplay(NULL);
  if (d == NULL) {
    fprintf(stderr, "press_latency: cannot open the display\n");
    return 1;
  }
  int event, error, major, minor;
  if (!XTestQueryExtension(d, &event, &error, &major, &minor)) {
    fprintf(stderr, "press_latency: the X server has no XTest\n");
    return 1;
  }
  int rx = 0, ry = 0;
  Window child;
  XTranslateCoordinates(d, w, DefaultRootWindow(d), px, py, &rx, &ry, &child);
  XTestFakeMotionEvent(d, -1, rx, ry, CurrentTime);
  XSync(d, False);
  rest(300);

  double *times = calloc((size_t)count, sizeof *times);
  for (int i = 0; i < count; ++i) {
    const unsigned long before = pixel(d, w, wx, wy);
    const double start = now_ms();
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XFlush(d);
    times[i] = wait_for(d, w, wx, wy, before, 1, start);
    printf("%.3f\n", times[i]);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XFlush(d);
    wait_for(d, w, wx, wy, before, 0, now_ms());
    rest(100);
  }
  qsort(times, (size_t)count, sizeof *times, by_value);
  const double median = count % 2 ? times[count / 2] : (times[count / 2 - 1] + times[count / 2]) / 2;
  printf("median_ms=%.3f worst_ms=%.3f count=%d\n", median, times[count - 1], count);
  free(times);
  XCloseDisplay(d);
  return 0;
}
