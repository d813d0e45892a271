/* What the X server sees of a program, timed from outside.
 *
 * x11_probe press [-g SECONDS] [-b] WINDOW PRESS_X PRESS_Y WATCH_X WATCH_Y [COUNT]
 *   Moves the pointer to (PRESS_X, PRESS_Y) in the window, then COUNT times
 *   (30 by default, up to 10000): reads the pixel at (WATCH_X, WATCH_Y) of
 *   the window, presses the left button through XTest, and waits until that
 *   pixel changes; then lets go, waits for the pixel to change back and
 *   rests 100 to 150 ms (so that presses fall at every moment of what the
 *   program does on its own). It sleeps until the server reports drawing on
 *   the window (the DAMAGE extension) and then reads the pixel: a probe that
 *   asks for the pixel without pause keeps the X server busy with its own
 *   requests and, on a loaded machine, makes the scheduler treat the server
 *   as a CPU hog, whose wake-ups then wait for whatever else runs. -b polls
 *   that way all the same (without DAMAGE it is the only way). With -g it
 *   first types F1 (which starts a game, afresh during one) and again every
 *   SECONDS seconds between presses, so every press lands during a game.
 *   Prints each time and then
 *     median_ms=M p90_ms=A p99_ms=B worst_ms=W over_2ms=K count=N
 *   (percentiles by nearest rank; K presses took more than 2 ms).
 *
 * x11_probe startup RRGGBB X Y PROGRAM [ARGUMENT ...]
 *   Starts the program and times, from its start, its first mapped window
 *   (found by _NET_WM_PID) and the moment screen pixel (X, Y) of its
 *   640 x 480 picture (scaled by whole factors, centred) shows colour RRGGBB
 *   in the server; then ends the program with SIGTERM. Prints
 *     window_ms=A picture_ms=B
 *
 * Exits 1 with a message when what it waits for does not come within 10 s.
 */
#include <X11/Xatom.h>
#include <X11/Xlibint.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/damageproto.h>
#include <X11/keysym.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

/* Windows come and go (SDL may make its window anew for OpenGL): an error
 * about one that is gone only means looking again. */
static int x_errors;
static int on_x_error(Display* d, XErrorEvent* e) {
  (void)d;
  (void)e;
  ++x_errors;
  return 0;
}

static unsigned long pixel(Display* d, Window w, int x, int y) {
  XImage* image = XGetImage(d, w, x, y, 1, 1, AllPlanes, ZPixmap);
  if (image == NULL && x_errors > 0) return ~0ul;
  if (image == NULL) {
    fprintf(stderr, "x11_probe: cannot read the window's pixel (%d, %d)\n", x, y);
    exit(1);
  }
  unsigned long p = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  return p;
}

/* The DAMAGE extension's event type, once watching a window; -1 otherwise. */
static int damage_event = -1;

static Bool damage_to_event(Display* d, XEvent* event, xEvent* wire) {
  const xDamageNotifyEvent* w = (const xDamageNotifyEvent*)wire;
  event->xany.type = w->type & 0x7F;
  event->xany.serial = _XSetLastRequestRead(d, (xGenericReply*)wire);
  event->xany.send_event = (w->type & 0x80) != 0;
  event->xany.display = d;
  event->xany.window = w->drawable;
  return True;
}

/* Asks the server for an event at every drawing on the window (Xlib's
 * request macros want the display named dpy). */
static int watch_damage(Display* dpy, Window w) {
  int major, first_event, first_error;
  if (!XQueryExtension(dpy, "DAMAGE", &major, &first_event, &first_error)) return 0;
  LockDisplay(dpy);
  xDamageQueryVersionReq* version;
  GetReq(DamageQueryVersion, version);
  version->reqType = (CARD8)major;
  version->damageReqType = X_DamageQueryVersion;
  version->majorVersion = 1;
  version->minorVersion = 1;
  xDamageQueryVersionReply reply;
  const Status known = _XReply(dpy, (xReply*)&reply, 0, xTrue);
  if (known) {
    xDamageCreateReq* create;
    GetReq(DamageCreate, create);
    create->reqType = (CARD8)major;
    create->damageReqType = X_DamageCreate;
    create->damage = (CARD32)XAllocID(dpy);
    create->drawable = (CARD32)w;
    create->level = XDamageReportRawRectangles;
  }
  UnlockDisplay(dpy);
  SyncHandle();
  if (!known) return 0;
  damage_event = first_event + XDamageNotify;
  XESetWireToEvent(dpy, damage_event, damage_to_event);
  XSync(dpy, False);
  return 1;
}

/* Sleeps until the server reports drawing, or until the deadline (ms). */
static void wait_for_damage(Display* d, double deadline) {
  for (;;) {
    while (XPending(d) > 0) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type == damage_event) {
        /* One drawing may come as many rectangles: take them all at once. */
        while (XCheckTypedEvent(d, damage_event, &e)) {
        }
        return;
      }
    }
    const double left = deadline - now_ms();
    if (left <= 0) return;
    struct pollfd fd = {ConnectionNumber(d), POLLIN, 0};
    poll(&fd, 1, (int)left + 1);
  }
}

/* Waits until the pixel is (Changed) or is not (!Changed) Before; the time taken. */
static double wait_for(Display* d, Window w, int x, int y, unsigned long before, int changed, double start) {
  for (;;) {
    const unsigned long p = pixel(d, w, x, y);
    const double t = now_ms();
    if ((p != before) == changed) return t - start;
    if (t - start > 2000) {
      fprintf(stderr, "x11_probe: the pixel did not %s within 2 s\n", changed ? "change" : "change back");
      exit(1);
    }
    if (damage_event >= 0) wait_for_damage(d, start + 2001);
  }
}

static void rest(double ms) {
  struct timespec t = {(time_t)(ms / 1000), (long)((ms - (double)(long)(ms / 1000) * 1000) * 1e6)};
  nanosleep(&t, NULL);
}

/* A mapped window whose _NET_WM_PID is pid, searched from root down. */
static Window window_of(Display* d, Window root, Atom pid_atom, long pid) {
  Window parent, *children = NULL;
  unsigned int n = 0;
  if (!XQueryTree(d, root, &root, &parent, &children, &n)) return 0;
  Window found = 0;
  for (unsigned int i = 0; i < n && !found; ++i) {
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* value = NULL;
    if (XGetWindowProperty(d, children[i], pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                           &value) == Success &&
        value != NULL) {
      if (items == 1 && *(long*)(void*)value == pid) {
        XWindowAttributes a;
        if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable) found = children[i];
      }
      XFree(value);
    }
    if (!found) found = window_of(d, children[i], pid_atom, pid);
  }
  if (children) XFree(children);
  return found;
}

static int startup(Display* d, char** argv) {
  const unsigned long colour = strtoul(argv[0], NULL, 16);
  const int sx = atoi(argv[1]), sy = atoi(argv[2]);
  const double start = now_ms();
  const pid_t pid = fork();
  if (pid == 0) {
    execv(argv[3], argv + 3);
    perror(argv[3]);
    _exit(127);
  }
  const Atom pid_atom = XInternAtom(d, "_NET_WM_PID", False);
  XSetErrorHandler(on_x_error);
  Window w = 0;
  while ((w = window_of(d, DefaultRootWindow(d), pid_atom, pid)) == 0) {
    if (now_ms() - start > 10000 || waitpid(pid, NULL, WNOHANG) == pid) {
      fprintf(stderr, "x11_probe: no window of the program within 10 s\n");
      kill(pid, SIGKILL);
      return 1;
    }
    rest(0.5);
  }
  const double window_ms = now_ms() - start;
  double picture_ms = -1;
  while (picture_ms < 0) {
    XWindowAttributes a;
    const int errors = x_errors;
    w = window_of(d, DefaultRootWindow(d), pid_atom, pid);
    if (w == 0 || !XGetWindowAttributes(d, w, &a) || x_errors != errors) {
      rest(0.5);
      continue;
    }
    int scale = a.width / 640 < a.height / 480 ? a.width / 640 : a.height / 480;
    if (scale < 1) scale = 1;
    const int x = (a.width - 640 * scale) / 2 + sx * scale + scale / 2;
    const int y = (a.height - 480 * scale) / 2 + sy * scale + scale / 2;
    if ((pixel(d, w, x, y) & 0xFFFFFF) == colour)
      picture_ms = now_ms() - start;
    else if (now_ms() - start > 10000) {
      fprintf(stderr, "x11_probe: the picture did not show within 10 s\n");
      kill(pid, SIGKILL);
      return 1;
    } else {
      rest(0.5);
    }
  }
  kill(pid, SIGTERM);
  waitpid(pid, NULL, 0);
  printf("window_ms=%.1f picture_ms=%.1f\n", window_ms, picture_ms);
  return 0;
}

static int by_value(const void* a, const void* b) {
  const double x = *(const double*)a, y = *(const double*)b;
  return (x > y) - (x < y);
}

static int usage(void) {
  fprintf(stderr,
          "usage: x11_probe press [-g SECONDS] [-b] WINDOW PRESS_X PRESS_Y WATCH_X WATCH_Y [COUNT]\n"
          "       x11_probe startup RRGGBB X Y PROGRAM [ARGUMENT ...]\n");
  return 2;
}

/* The value at rank ceil(q * count) of the sorted times. */
static double percentile(const double* sorted, int count, double q) {
  int rank = (int)(q * count + 0.999999);
  if (rank < 1) rank = 1;
  if (rank > count) rank = count;
  return sorted[rank - 1];
}

static void type_f1(Display* d) {
  const KeyCode f1 = XKeysymToKeycode(d, XK_F1);
  XTestFakeKeyEvent(d, f1, True, CurrentTime);
  XTestFakeKeyEvent(d, f1, False, CurrentTime);
  XSync(d, False);
  rest(300);
}

int main(int argc, char** argv) {
  int press = argc >= 2 && strcmp(argv[1], "press") == 0;
  double game_s = 0;
  char** args = argv + 2;
  int left = argc - 2;
  if (press && left >= 2 && strcmp(args[0], "-g") == 0) {
    char* end;
    game_s = strtod(args[1], &end);
    if (*end != '\0' || !(game_s >= 1 && game_s <= 3600)) {
      fprintf(stderr, "x11_probe: -g takes 1 to 3600 seconds\n");
      return 2;
    }
    args += 2;
    left -= 2;
  }
  int busy = 0;
  if (press && left >= 1 && strcmp(args[0], "-b") == 0) {
    busy = 1;
    ++args;
    --left;
  }
  press = press && left >= 5;
  if (!press && !(argc >= 6 && strcmp(argv[1], "startup") == 0)) return usage();
  Display* d = XOpenDisplay(NULL);
  if (d == NULL) {
    fprintf(stderr, "x11_probe: cannot open the display\n");
    return 1;
  }
  if (!press) return startup(d, argv + 2);
  const Window w = (Window)strtoul(args[0], NULL, 0);
  const int px = atoi(args[1]), py = atoi(args[2]), wx = atoi(args[3]), wy = atoi(args[4]);
  const int count = left > 5 ? atoi(args[5]) : 30;
  if (count < 1 || count > 10000) {
    fprintf(stderr, "x11_probe: COUNT must be 1 to 10000\n");
    return 2;
  }
  int event, error, major, minor;
  if (!XTestQueryExtension(d, &event, &error, &major, &minor)) {
    fprintf(stderr, "x11_probe: the X server has no XTest\n");
    return 1;
  }
  if (!busy && !watch_damage(d, w)) fprintf(stderr, "x11_probe: the X server has no DAMAGE; polling instead\n");
  int rx = 0, ry = 0;
  Window child;
  XTranslateCoordinates(d, w, DefaultRootWindow(d), px, py, &rx, &ry, &child);
  XTestFakeMotionEvent(d, -1, rx, ry, CurrentTime);
  XSync(d, False);
  rest(300);

  double* times = calloc((size_t)count, sizeof *times);
  if (times == NULL) return 1;
  /* The same rests in every run, for runs side by side. */
  unsigned int seed = 1;
  double game_started = -1;
  for (int i = 0; i < count; ++i) {
    if (game_s > 0 && (game_started < 0 || now_ms() - game_started > game_s * 1000)) {
      type_f1(d);
      game_started = now_ms();
    }
    /* Drawing reported while resting says nothing about this press. */
    XSync(d, True);
    const unsigned long before = pixel(d, w, wx, wy);
    const double start = now_ms();
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XFlush(d);
    times[i] = wait_for(d, w, wx, wy, before, 1, start);
    printf("%.3f\n", times[i]);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XFlush(d);
    wait_for(d, w, wx, wy, before, 0, now_ms());
    rest(100 + rand_r(&seed) % 51);
  }
  qsort(times, (size_t)count, sizeof *times, by_value);
  const double median = count % 2 ? times[count / 2] : (times[count / 2 - 1] + times[count / 2]) / 2;
  int over = 0;
  for (int i = 0; i < count; ++i) over += times[i] > 2.0;
  printf("median_ms=%.3f p90_ms=%.3f p99_ms=%.3f worst_ms=%.3f over_2ms=%d count=%d\n", median,
         percentile(times, count, 0.90), percentile(times, count, 0.99), times[count - 1], over, count);
  free(times);
  XCloseDisplay(d);
  return 0;
}
