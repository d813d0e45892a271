#!/usr/bin/env python3
"""Ringshot's performance, side by side with the program's former paths.

Usage:
  tools/measure/perf_report.py [--seconds S] [--presses N] [--tail N]
                       [--tail-runs R] [--tail-block B] [--tail-only]
                       [--cpus LIST] [--web] [--spin] [--real-clock]
                       [--no-build] [--out FILE]

Builds the release tree (build/release) and measures one program in several
ways, each in a private Xvfb, in one run:

- ringshot: as it runs by default, nothing set (damaged rectangles only,
  onto the window surface; waking when the next change is due; the answer
  to a key or button presented at once);
- RINGSHOT_WAKE=every-hundredth: the same presents, waking every hundredth
  during a game;
- RINGSHOT_PRESENT=full RINGSHOT_WAKE=every-hundredth
  RINGSHOT_PACE=every-present: the whole window on every present through
  SDL's own choice of renderer (OpenGL, which under Xvfb is Mesa's
  llvmpipe), waking every hundredth, every present a refresh after the one
  before: the path the program had;
- the same with SDL_RENDER_DRIVER=software alone: SDL's software renderer
  still reaches the window through an OpenGL texture on llvmpipe;
- the same with SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0:
  the former path on SDL's software renderer, one thread;
- with --spin also build/spin (RINGSHOT_SPIN=ON: the idle wait turned off,
  the main loop running flat out; never install it).

For each: start-up to the window and to the main screen in the X server (median of 5
starts, bench/x11_probe); CPU share of one core (all threads) over S seconds (5 by default) on the main
screen, during a game and on the top list; wake-ups per second during a game
(voluntary context switches of all its threads); threads; peak resident
memory (VmHWM); press to changed pixel in the X server (XTest press on a bar
cell during a game, the server's pixel polled; median and worst of N, 30 by
default) with the window at 640 x 480, 1280 x 960 and 1920 x 1440.

The latency tail: ringshot beside RINGSHOT_PACE=every-present and beside
tools/measure's sdl_minimal (the least an SDL program does to answer a
press), each N presses (--tail, 1000 by default) on a bar cell at 1280 x 960
(ringshot during a game: the probe restarts it with F1 at each block), R
times (--tail-runs, 2). In a run each way has an Xvfb of its own, all
started together, and the presses go to the ways in turn, B at a time
(--tail-block, 50), so that all meet the same load of the machine: median,
90th and 99th percentile, worst, presses over 2 ms, and the 1-minute load
average over the run. --cpus runs everything on the cores given.

Then the benchmarks of bench/ringshot_bench under Xvfb: one present of a
clock tick, a score change, a pointer move, a target move and the whole
field at those three sizes, damaged rectangles against the whole window on
both renderers; the main-loop passes; timing accuracy over 50 scripted
games. With --web also tools/measure/web_measure.mjs (headless Chromium, the build
in build/web). With --real-clock one game of ringshot and of the former path
on the real clock, watched through screenshots (about 5 minutes more).
Prints Markdown tables (also written to FILE).
"""

import argparse
import contextlib
import json
import math
import os
import re
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))

import desktop  # noqa: E402
import steps  # noqa: E402

RELEASE = os.path.join(ROOT, "build", "release")
SPIN = os.path.join(ROOT, "build", "spin")
FORMER = {"RINGSHOT_PRESENT": "full", "RINGSHOT_WAKE": "every-hundredth", "RINGSHOT_PACE": "every-present"}
SOFTWARE = {"SDL_RENDER_DRIVER": "software"}
UNACCELERATED = dict(SOFTWARE, SDL_FRAMEBUFFER_ACCELERATION="0")
# Name, program tree, environment.
VARIANTS = [
    ("ringshot (nothing set)", RELEASE, {}),
    ("RINGSHOT_WAKE=every-hundredth", RELEASE, {"RINGSHOT_WAKE": "every-hundredth"}),
    ("former: RINGSHOT_PRESENT=full RINGSHOT_WAKE=every-hundredth RINGSHOT_PACE=every-present (SDL's renderer)",
     RELEASE, FORMER),
    ("former + SDL_RENDER_DRIVER=software", RELEASE, dict(FORMER, **SOFTWARE)),
    ("former + SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0", RELEASE, dict(FORMER, **UNACCELERATED)),
]
SPIN_VARIANT = ("spinning (RINGSHOT_SPIN)", SPIN, {})
# Name, program (ringshot, or sdl_minimal for the yardstick), environment.
TAIL_VARIANTS = [("ringshot (nothing set)", "ringshot", {}),
                 ("RINGSHOT_PACE=every-present", "ringshot", {"RINGSHOT_PACE": "every-present"}),
                 ("sdl_minimal", "sdl_minimal", {})]
TAIL_SIZE = (1280, 960)
# What the caller's environment might carry that would change the ways.
CLEARED = ("SDL_RENDER_DRIVER", "SDL_FRAMEBUFFER_ACCELERATION", "RINGSHOT_PRESENT", "RINGSHOT_WAKE",
           "RINGSHOT_PACE")
SIZES = ((640, 480), (1280, 960), (1920, 1440))
CHANGES = (("ClockTick", "a clock tick"), ("ScoreChange", "a score change"), ("PointerMove", "a pointer move"),
           ("TargetMove", "a target move"), ("WholeField", "the whole field"))
PATHS = (("damage", "damaged rectangles (ringshot)"), ("whole-software", "whole window, software renderer"),
         ("whole-sdl-choice", "whole window, SDL's renderer"))
LOOP_BENCHMARKS = ("BM_IdlePass", "BM_GamePass", "BM_PressToScore", "FindDamage", "BM_TimingAccuracy")


def build(spin):
    def sh(*args):
        subprocess.run(args, cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
    sh("cmake", "--preset", "release")
    sh("cmake", "--build", "--preset", "release", "--target", "ringshot", "ringshot_bench", "x11_probe",
       "sdl_minimal")
    if spin:
        sh("cmake", "-S", ".", "-B", SPIN, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
           "-DRINGSHOT_SPIN=ON", "-DRINGSHOT_TESTS=OFF", "-DRINGSHOT_BENCHMARKS=OFF")
        sh("cmake", "--build", SPIN, "--target", "ringshot")


def program(tree):
    return os.path.join(tree, "src", "program", "ringshot")


def clean_env(xserver, extra):
    env = {k: v for k, v in xserver.env.items() if k not in CLEARED}
    env.update(extra)
    return env


def bench(xserver):
    """Benchmark name -> (real time in ns per iteration, its JSON record)."""
    out = subprocess.run([os.path.join(RELEASE, "bench", "ringshot_bench"), "--benchmark_format=json",
                          "--benchmark_filter=^(" + "|".join(LOOP_BENCHMARKS) + "|SdlPresent/)",
                          "--benchmark_min_time=0.3"],
                         env=clean_env(xserver, {}), check=True, stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, text=True).stdout
    scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}
    results = {}
    for b in json.loads(out)["benchmarks"]:
        name = b["name"] if b["name"].startswith(("SdlPresent/", "FindDamage/")) else b["name"].split("/")[0]
        if "error_occurred" in b:
            continue
        results[name] = (b["real_time"] * scale[b["time_unit"]], b)
    return results


def threads(pid):
    return [os.path.join(f"/proc/{pid}/task", t) for t in os.listdir(f"/proc/{pid}/task")]


def cpu_ns(pid):
    """CPU time of all the process's threads so far, in ns (the scheduler's
    own count, finer than the clock ticks of /proc/PID/stat)."""
    total = 0
    for task in threads(pid):
        try:
            with open(os.path.join(task, "schedstat")) as f:
                total += int(f.read().split()[0])
        except FileNotFoundError:
            pass
    return total


def wakeups(pid):
    """Voluntary context switches of all the process's threads: each is one
    sleep that ended."""
    total = 0
    for task in threads(pid):
        try:
            with open(os.path.join(task, "status")) as f:
                for line in f:
                    if line.startswith("voluntary_ctxt_switches:"):
                        total += int(line.split()[1])
        except FileNotFoundError:
            pass
    return total


def measure(pid, seconds):
    """CPU share of one core and wake-ups per second over the next seconds."""
    t0, c0, w0 = time.monotonic(), cpu_ns(pid), wakeups(pid)
    time.sleep(seconds)
    elapsed = time.monotonic() - t0
    return (cpu_ns(pid) - c0) / 1e9 / elapsed * 100, (wakeups(pid) - w0) / elapsed


def peak_memory_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


STARTS = 5


def start_up(binary, env):
    """Start-up to the window and to the main screen in the X server (the
    field's light green corner), medians of STARTS starts, in ms."""
    probe = os.path.join(RELEASE, "bench", "x11_probe")
    windows, pictures = [], []
    with desktop.XServer() as xserver, tempfile.TemporaryDirectory(prefix="ringshot-perf-") as folder:
        with open(os.path.join(ROOT, "data", "Toplist.tpl"), "rb") as src, \
                open(os.path.join(folder, "Toplist.tpl"), "wb") as dst:
            dst.write(src.read())
        for _ in range(STARTS):
            out = subprocess.run([probe, "startup", "55FF55", "6", "12", os.path.abspath(binary)], cwd=folder,
                                 env=clean_env(xserver, env), check=True, stdout=subprocess.PIPE, text=True).stdout
            m = re.search(r"window_ms=([\d.]+) picture_ms=([\d.]+)", out)
            windows.append(float(m.group(1)))
            pictures.append(float(m.group(2)))
    return sorted(windows)[STARTS // 2], sorted(pictures)[STARTS // 2]


def desktop_figures(binary, env, seconds):
    """Start-up, CPU shares, wake-ups, threads and peak memory in Xvfb 1920 x 1080."""
    toplist = os.path.join(ROOT, "data", "Toplist.tpl")
    figures = {}
    figures["window"], figures["first_frame"] = start_up(binary, env)
    with desktop.XServer() as xserver:
        xserver.env = clean_env(xserver, env)
        game = desktop.Game(binary, xserver, toplist)
        try:
            game.find_window()
            steps.start_on_main_screen(game)
            steps.park_pointer(game)
            time.sleep(1.0)
            figures["cpu_main"], figures["wakes_main"] = measure(game.process.pid, seconds)
            game.key("F4")
            time.sleep(1.0)
            figures["cpu_toplist"], _ = measure(game.process.pid, seconds)
            game.key("Escape")
            time.sleep(0.5)
            game.key("F1")
            time.sleep(1.0)
            figures["cpu_game"], figures["wakes_game"] = measure(game.process.pid, seconds)
            figures["threads"] = len(threads(game.process.pid))
            figures["peak_kib"] = peak_memory_kib(game.process.pid)
            game.key("F10")
            game.wait_exit()
        finally:
            game.stop()
    return figures


PROBE_FIGURES = ("median_ms", "p90_ms", "p99_ms", "worst_ms", "over_2ms", "count")


def press_figures(binary, env, presses, sizes=SIZES, game_seconds=None):
    """Press to changed pixel at each window size, during a game: the
    probe's figures (PROBE_FIGURES) by size."""
    toplist = os.path.join(ROOT, "data", "Toplist.tpl")
    probe = os.path.join(RELEASE, "bench", "x11_probe")
    results = {}
    with desktop.XServer(2048, 1536) as xserver:
        xserver.env = clean_env(xserver, env)
        game = desktop.Game(binary, xserver, toplist)
        try:
            game.find_window()
            steps.start_on_main_screen(game)
            for w, h in sizes:
                desktop.run(["xdotool", "windowsize", "--sync", str(game.window), str(w), str(h)],
                            env=xserver.env)
                desktop.wait_until(f"the window at {w}x{h}", lambda: game.geometry() == (w, h), timeout=5)
                time.sleep(0.3)
                game.key("F1")  # a game afresh: the bar cell lights while pressed
                time.sleep(0.5)
                picture = game.screenshot()
                # Cell 6 (F6, which does nothing): pressed at its middle, watched
                # right of the arrow.
                px, py = game.window_point(64 * 5 + 20, 474, picture)
                wx, wy = game.window_point(64 * 5 + 50, 471, picture)
                # A game lasts two minutes: longer runs start it afresh each minute.
                keep = ["-g", str(game_seconds)] if game_seconds else []
                out = subprocess.run([probe, "press", *keep, str(game.window), str(px), str(py), str(wx), str(wy),
                                      str(presses)],
                                     env=xserver.env, check=True, stdout=subprocess.PIPE, text=True).stdout
                m = re.search(" ".join(f"{k}=([\\d.]+)" for k in PROBE_FIGURES), out)
                results[(w, h)] = {k: float(m.group(i + 1)) for i, k in enumerate(PROBE_FIGURES)}
            game.key("F10")
            game.wait_exit()
        finally:
            game.stop()
    return results


class TailSubject:
    """One way of the latency tail, in an Xvfb of its own at 2048 x 1536 with
    its window at TAIL_SIZE: ringshot during a game (its bar cell 6, F6,
    which does nothing, lights while pressed) or sdl_minimal (the cell under
    the press turns black). Where to press and which pixel to watch, in
    window pixels: the same for both."""

    def __init__(self, stack, name, which, env):
        self.name = name
        self.xserver = stack.enter_context(desktop.XServer(2048, 1536))
        self.xserver.env = clean_env(self.xserver, env)
        toplist = os.path.join(ROOT, "data", "Toplist.tpl")
        w, h = TAIL_SIZE
        minimal = which == "sdl_minimal"
        binary = os.path.join(RELEASE, "tools", "measure", "sdl_minimal") if minimal else program(RELEASE)
        self.game = desktop.Game(binary, self.xserver, toplist, args=(str(w), str(h)) if minimal else ())
        stack.callback(self.game.stop)
        self.game.find_window()
        if not minimal:
            steps.start_on_main_screen(self.game)
            desktop.run(["xdotool", "windowsize", "--sync", str(self.game.window), str(w), str(h)],
                        env=self.xserver.env)
        desktop.wait_until(f"the window at {w}x{h}", lambda: self.game.geometry() == (w, h), timeout=5)
        time.sleep(0.3)
        picture = self.game.screenshot()
        # Pressed at the cell's middle, watched right of the game's arrow.
        self.press = self.game.window_point(64 * 5 + 20, 474, picture)
        self.watch = self.game.window_point(64 * 5 + 50, 471, picture)

    def presses(self, count):
        """The probe's time for each of count presses, in ms; with -g the
        probe starts a game afresh first (sdl_minimal takes F1 as nothing)."""
        probe = os.path.join(RELEASE, "bench", "x11_probe")
        out = subprocess.run([probe, "press", "-g", "60", str(self.game.window), *map(str, self.press),
                              *map(str, self.watch), str(count)],
                             env=self.xserver.env, check=True, stdout=subprocess.PIPE, text=True).stdout
        return [float(line) for line in out.splitlines() if re.fullmatch(r"[\d.]+", line)]


def tail_summary(times):
    """The probe's figures (PROBE_FIGURES) of a list of press times."""
    s = sorted(times)
    n = len(s)
    rank = lambda q: s[min(n, max(1, math.ceil(q * n - 1e-9))) - 1]  # noqa: E731  nearest rank, as the probe
    median = s[n // 2] if n % 2 else (s[n // 2 - 1] + s[n // 2]) / 2
    return {"median_ms": median, "p90_ms": rank(0.90), "p99_ms": rank(0.99), "worst_ms": s[-1],
            "over_2ms": sum(t > 2.0 for t in s), "count": n}


def tail_figures(presses, runs, block):
    """The latency tail of each TAIL_VARIANTS, runs times. In a run every
    way has its own Xvfb, all started together, and the presses go to them in
    turn, block presses at a time, so that each way meets the same load of
    the machine; the 1-minute load average is read before every block."""
    results = {name: [] for name, _, _ in TAIL_VARIANTS}
    for _ in range(runs):
        with contextlib.ExitStack() as stack:
            subjects = [TailSubject(stack, *way) for way in TAIL_VARIANTS]
            times = {s.name: [] for s in subjects}
            loads = []
            while len(times[subjects[0].name]) < presses:
                count = min(block, presses - len(times[subjects[0].name]))
                for s in subjects:
                    loads.append(os.getloadavg()[0])
                    times[s.name] += s.presses(count)
            for s in subjects:
                figures = tail_summary(times[s.name])
                figures["load"] = (min(loads), max(loads))
                results[s.name].append(figures)
    return results


def tail_table(tail, presses):
    w, h = TAIL_SIZE
    lines = [f"The latency tail: press to changed pixel in the X server at {w} × {h}, {presses} presses a "
             "run of each way, given in turn in blocks, each run's figure (x11_probe press -g 60; ringshot "
             "during a game)", "",
             "| Figure | " + " | ".join(tail) + " |", "| --- |" + " --- |" * len(tail)]
    for key, label in (("median_ms", "median"), ("p90_ms", "90th percentile"), ("p99_ms", "99th percentile"),
                       ("worst_ms", "worst")):
        lines.append(f"| {label} | " + " | ".join(", ".join(f"{r[key]:.2f}" for r in runs) + " ms"
                                                 for runs in tail.values()) + " |")
    lines.append("| presses over 2 ms | " + " | ".join(", ".join(f"{r['over_2ms']:.0f}" for r in runs)
                                                       for runs in tail.values()) + " |")
    lines.append("| load average (1 min) during the run | " +
                 " | ".join(", ".join(f"{r['load'][0]:.1f}–{r['load'][1]:.1f}" for r in runs)
                            for runs in tail.values()) + " |")
    return lines


def real_clock_game(binary, env, font):
    """One game on the real clock, watched through screenshots: each target's
    lifetime (from the first screenshot showing it to the first showing the
    next) and the game's length (from F1 to "Game over.")."""
    toplist = os.path.join(ROOT, "data", "Toplist.tpl")  # 200 to beat: no name entry
    lifetimes, shot_times = [], []
    with desktop.running_game(binary, toplist, extra_env=env) as game:
        steps.start_on_main_screen(game)
        steps.park_pointer(game)
        game.key("F1")
        pressed = time.monotonic()
        seen, seen_at = None, None
        while True:
            before = time.monotonic()
            screen = game.screenshot().screen()
            now = time.monotonic()
            shot_times.append(now - before)
            label = font.read(screen, 403, 2, 10, desktop.RED, desktop.DARK_GRAY)
            if label == "Game over.":
                length = now - pressed
                break
            where, problems = steps.find_target(screen)
            if not problems and where != seen:
                if seen is not None:
                    lifetimes.append(now - seen_at)
                seen, seen_at = where, now
            if now - pressed > 200:
                raise desktop.Failure("no game over within 200 s")
        game.key("F10")
        game.wait_exit()
    # The first and last targets are seen only in part.
    lifetimes = lifetimes[1:]
    return lifetimes, length, sum(shot_times) / len(shot_times)


def web_figures(seconds):
    with tempfile.TemporaryDirectory(prefix="ringshot-perf-") as scratch:
        out = os.path.join(scratch, "web.json")
        subprocess.run(["node", os.path.join(ROOT, "tools", "measure", "web_measure.mjs"), str(seconds), "--json", out],
                       cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
        with open(out) as f:
            return json.load(f)


def cpu_list(text):
    """The cores of a list such as 3,5-7."""
    cores = set()
    for part in text.split(","):
        first, _, last = part.partition("-")
        cores.update(range(int(first), int(last or first) + 1))
    return cores


def fmt_time(ns):
    if ns < 1e3:
        return f"{ns:.0f} ns"
    return f"{ns / 1000:.2f} µs" if ns < 1e5 else f"{ns / 1e6:.2f} ms"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--seconds", type=float, default=5.0, help="length of each CPU measurement")
    parser.add_argument("--presses", type=int, default=30, help="presses per window size")
    parser.add_argument("--tail", type=int, default=1000, help="presses per run of the latency tail (0: none)")
    parser.add_argument("--tail-runs", type=int, default=2, help="runs of the latency tail per way")
    parser.add_argument("--tail-block", type=int, default=50,
                        help="presses given to one way of the latency tail before the next way's")
    parser.add_argument("--tail-only", action="store_true", help="measure only the latency tail")
    parser.add_argument("--cpus", help="run everything (X servers, programs, probe) on these cores, e.g. 12-14")
    parser.add_argument("--web", action="store_true", help="also measure the browser build (build/web)")
    parser.add_argument("--spin", action="store_true", help="also build and measure the spinning build")
    parser.add_argument("--real-clock", action="store_true", help="also play a game on the real clock")
    parser.add_argument("--no-build", action="store_true", help="measure what is built")
    parser.add_argument("--out", help="also write the tables to this file")
    args = parser.parse_args()
    if not args.no_build:
        build(args.spin)
    font = steps.Font(steps.load_font(os.path.join(ROOT, "src", "platform", "Font8x8.json")))
    variants = VARIANTS + ([SPIN_VARIANT] if args.spin else [])
    if args.cpus:
        # Inherited by every process started from here on.
        os.sched_setaffinity(0, cpu_list(args.cpus))
    tail = tail_figures(args.tail, args.tail_runs, args.tail_block) if args.tail > 0 else None
    if args.tail_only:
        table = "\n".join(tail_table(tail, args.tail)) if tail else ""
        print(table)
        if args.out:
            with open(args.out, "w") as f:
                f.write(table + "\n")
        return 0

    results = {}
    for name, tree, env in variants:
        r = {"desktop": desktop_figures(program(tree), env, args.seconds)}
        if tree == RELEASE:
            r["press"] = press_figures(program(tree), env, args.presses)
        if args.real_clock and name in (VARIANTS[0][0], VARIANTS[4][0]):
            r["real"] = real_clock_game(program(tree), env, font)
        results[name] = r
    with desktop.XServer(2048, 1536) as xserver:
        benches = bench(xserver)
    web = web_figures(args.seconds) if args.web else None

    names = [n for n, _, _ in variants]

    def row(label, pick):
        cells = []
        for n in names:
            try:
                cells.append(pick(results[n]))
            except KeyError:
                cells.append("–")
        return f"| {label} | " + " | ".join(cells) + " |"

    d = lambda key, f: (lambda r: f(r["desktop"][key]))  # noqa: E731
    lines = [
        f"Desktop, Xvfb, {args.seconds:.0f} s per CPU figure; the program's window at 1280 × 960 unless said",
        "",
        "| Figure | " + " | ".join(names) + " |",
        "| --- |" + " --- |" * len(names),
        row("CPU of one core, idle main screen", d("cpu_main", lambda v: f"{v:.2f} %")),
        row("CPU of one core, during a game", d("cpu_game", lambda v: f"{v:.2f} %")),
        row("CPU of one core, top-list screen", d("cpu_toplist", lambda v: f"{v:.2f} %")),
        row("Wake-ups per second, during a game (all threads)", d("wakes_game", lambda v: f"{v:.1f}")),
        row("Wake-ups per second, idle main screen", d("wakes_main", lambda v: f"{v:.1f}")),
        row("Threads", d("threads", str)),
        row(f"Start-up to the window mapped, median of {STARTS}", d("window", lambda v: f"{v:.0f} ms")),
        row(f"Start-up to the main screen in the X server, median of {STARTS}", d("first_frame", lambda v: f"{v:.0f} ms")),
        row("Peak resident memory (VmHWM)", d("peak_kib", lambda v: f"{v / 1024:.1f} MiB")),
    ]
    for w, h in SIZES:
        lines.append(row(f"Press to changed pixel in the X server at {w} × {h}, median / worst of {args.presses}",
                         lambda r, s=(w, h): f"{r['press'][s]['median_ms']:.2f} / {r['press'][s]['worst_ms']:.2f} ms"))
    if args.real_clock:
        def real(r):
            lifetimes, length, shot = r["real"]
            mean = sum(lifetimes) / len(lifetimes)
            return (f"{len(lifetimes)} targets, lifetime {mean:.3f} s (range {min(lifetimes):.2f}–"
                    f"{max(lifetimes):.2f}, a screenshot every {shot * 1000:.0f} ms); game {length:.2f} s")
        lines.append(row("Real clock, one game at level 1 (2.00 s a target, 120 s + the last target)", real))

    if tail:
        lines += [""] + tail_table(tail, args.tail)

    lines += ["", "One present (SdlPresent benchmarks, Xvfb 2048 × 1536): from the damage found to the pixels "
              "in the X server", "",
              "| Change, window | " + " | ".join(label for _, label in PATHS) + " | whole window, software ÷ damaged |",
              "| --- |" + " --- |" * (len(PATHS) + 1)]
    for change, label in CHANGES:
        for w, h in SIZES:
            cells = []
            for path, _ in PATHS:
                b = benches.get(f"SdlPresent/{change}/{w}x{h}/{path}")
                cells.append(fmt_time(b[0]) if b else "n/a")
            dmg = benches.get(f"SdlPresent/{change}/{w}x{h}/damage")
            whole = benches.get(f"SdlPresent/{change}/{w}x{h}/whole-software")
            factor = f"{whole[0] / dmg[0]:.0f} ×" if dmg and whole else "n/a"
            lines.append(f"| {label}, {w} × {h} | " + " | ".join(cells) + f" | {factor} |")

    def counters(name):
        return {k: int(v) for k, v in benches[name][1].items() if isinstance(v, (int, float))}

    lines += ["", "| The game's own work (benchmarks) | ringshot |", "| --- | --- |"]
    for name, label in (("BM_IdlePass", "One main-loop pass, idle"), ("BM_GamePass", "One main-loop pass during a game, its wait to the next change and present included"),
                        ("BM_PressToScore", "A press to the new score in the framebuffer"),
                        ("FindDamage/ClockTick", "Finding the damage of a clock tick (the framebuffer compared)"),
                        ("FindDamage/WholeField", "Finding the damage of the whole field")):
        if name in benches:
            lines.append(f"| {label} ({name}) | {fmt_time(benches[name][0])} |")
    if "BM_TimingAccuracy" in benches:
        c = counters("BM_TimingAccuracy")
        lines.append(f"| Scripted clock: {c['targets']} targets in {c['games']} games, worst lifetime error, "
                     f"game length | {c['worst_lifetime_error_s100']} × 0.01 s, "
                     f"{c['shortest_game_s100'] / 100:.2f}–{c['longest_game_s100'] / 100:.2f} s |")

    if web:
        ways = list(web["ways"])
        lines += ["", f"Browser, headless Chromium, all its processes, {args.seconds:.0f} s each "
                  f"(a blank page: {web['blank']:.2f} %; first frame {web['firstFrameMs']:.0f} ms)", "",
                  "| Figure | " + " | ".join(ways) + " |", "| --- |" + " --- |" * len(ways)]
        for key, label, f in (("idle", "CPU of one core, idle main screen", "{:.2f} %"),
                              ("game", "CPU of one core, during a game", "{:.2f} %"),
                              ("gameWakes", "Wake-ups per second, during a game", "{:.1f}"),
                              ("presentMs", "One present for a pointer move", "{:.3f} ms")):
            lines.append(f"| {label} | " + " | ".join(f.format(web["ways"][w][key]) for w in ways) + " |")

    table = "\n".join(lines)
    print(table)
    if args.out:
        with open(args.out, "w") as f:
            f.write(table + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
