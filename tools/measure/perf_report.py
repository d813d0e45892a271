#!/usr/bin/env python3
"""Ringshot's performance, side by side with the same program spinning.

Usage:
  tools/measure/perf_report.py [--seconds S] [--real-clock] [--out FILE]

Builds the release tree (build/release) and a measurement tree (build/spin,
configured with RINGSHOT_SPIN=ON: the same sources with the idle wait turned
off, so the main loop runs flat out without waiting; never install
it), then measures both and prints a Markdown table (also written to FILE):

- CPU share of one core in a private Xvfb over S seconds (5 by default) on
  the main screen, during a game and on the top-list screen;
- the benchmarks of bench/ringshot_bench: one main-loop pass idle and during
  a game, a press from the platform to the new score in the framebuffer,
  presenting one frame through SDL into the Xvfb window;
- start-up to the window and to the first main screen seen in a screenshot,
  and the peak resident memory (VmHWM);
- timing accuracy: target lifetimes and game lengths over 50 games on the
  scripted clock, and with --real-clock one game of each program on the real
  clock in Xvfb, watched through screenshots (about 5 minutes more).
"""

import argparse
import json
import os
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))

import desktop  # noqa: E402
import steps  # noqa: E402

VARIANTS = (("waiting", os.path.join(ROOT, "build", "release")),
            ("spinning", os.path.join(ROOT, "build", "spin")))
# The scripted clock moves only while the program waits: a spinning build
# never sees it move, so the benchmarks that play games run on the waiting
# build alone.
BENCHMARKS = {"waiting": ("BM_IdlePass", "BM_GamePass", "BM_PressToScore", "SdlPresent", "BM_TimingAccuracy"),
              "spinning": ("BM_IdlePass", "BM_PressToScore", "SdlPresent")}


def build():
    def sh(*args):
        subprocess.run(args, cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
    sh("cmake", "--preset", "release")
    sh("cmake", "--build", "--preset", "release", "--target", "ringshot", "ringshot_bench")
    spin = VARIANTS[1][1]
    sh("cmake", "-S", ".", "-B", spin, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
       "-DRINGSHOT_SPIN=ON", "-DRINGSHOT_TESTS=OFF")
    sh("cmake", "--build", spin, "--target", "ringshot", "ringshot_bench")


def program(tree):
    return os.path.join(tree, "src", "program", "ringshot")


def bench(tree, names, xserver):
    """Benchmark name -> (real time in ns per iteration, counters)."""
    env = dict(xserver.env, **desktop.GAME_ENV)
    out = subprocess.run([os.path.join(tree, "bench", "ringshot_bench"), "--benchmark_format=json",
                          "--benchmark_filter=^(" + "|".join(names) + ")",
                          "--benchmark_min_time=0.5"],
                         env=env, check=True, stdout=subprocess.PIPE, text=True).stdout
    scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}
    results = {}
    for b in json.loads(out)["benchmarks"]:
        name = b["name"].split("/")[0]
        results[name] = (b["real_time"] * scale[b["time_unit"]], b)
    return results


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def cpu_share(pid, seconds):
    hz = os.sysconf("SC_CLK_TCK")
    t0, c0 = time.monotonic(), cpu_ticks(pid)
    time.sleep(seconds)
    return (cpu_ticks(pid) - c0) / hz / (time.monotonic() - t0) * 100


def peak_memory_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def desktop_figures(binary, seconds, font):
    """CPU shares, start-up times and peak memory of one program in Xvfb."""
    toplist = os.path.join(ROOT, "data", "Toplist.tpl")
    figures = {}
    with desktop.XServer() as xserver:
        started = time.monotonic()
        game = desktop.Game(binary, xserver, toplist)
        try:
            game.find_window()
            figures["window"] = time.monotonic() - started
            desktop.wait_until("the main screen", lambda: game.screenshot().at(6, 12) == desktop.LIGHT_GREEN,
                               timeout=20.0, interval=0.0)
            figures["first_frame"] = time.monotonic() - started
            steps.start_on_main_screen(game)
            steps.park_pointer(game)
            time.sleep(1.0)
            figures["cpu_main"] = cpu_share(game.process.pid, seconds)
            game.key("F4")
            time.sleep(1.0)
            figures["cpu_toplist"] = cpu_share(game.process.pid, seconds)
            game.key("Escape")
            time.sleep(0.5)
            game.key("F1")
            time.sleep(1.0)
            figures["cpu_game"] = cpu_share(game.process.pid, seconds)
            figures["peak_kib"] = peak_memory_kib(game.process.pid)
            game.key("F10")
            game.wait_exit()
        finally:
            game.stop()
    return figures


def real_clock_game(binary, font):
    """One game on the real clock, watched through screenshots: each target's
    lifetime (from the first screenshot showing it to the first showing the
    next) and the game's length (from F1 to "Game over.")."""
    toplist = os.path.join(ROOT, "data", "Toplist.tpl")  # 200 to beat: no name entry
    lifetimes, shot_times = [], []
    with desktop.running_game(binary, toplist) as game:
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


def fmt_us(ns):
    return f"{ns / 1000:.2f} µs" if ns < 1e6 else f"{ns / 1e6:.2f} ms"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--seconds", type=float, default=5.0, help="length of each CPU measurement")
    parser.add_argument("--real-clock", action="store_true", help="also play a game of each on the real clock")
    parser.add_argument("--no-build", action="store_true", help="measure what is built")
    parser.add_argument("--out", help="also write the table to this file")
    args = parser.parse_args()
    if not args.no_build:
        build()
    font = steps.Font(steps.load_font(os.path.join(ROOT, "src", "platform", "Font8x8.json")))

    results = {}
    for name, tree in VARIANTS:
        with desktop.XServer() as xserver:
            benches = bench(tree, BENCHMARKS[name], xserver)
        results[name] = {"bench": benches, "desktop": desktop_figures(program(tree), args.seconds, font)}
        if args.real_clock:
            results[name]["real"] = real_clock_game(program(tree), font)

    def row(label, pick):
        return f"| {label} | " + " | ".join(pick(results[n]) for n, _ in VARIANTS) + " |"

    def b(name):
        return lambda r: fmt_us(r["bench"][name][0]) if name in r["bench"] else "n/a"

    def scripted(text):
        """A figure of the games on the scripted clock, text formatted with
        the benchmark's counters."""
        def pick(r):
            if "BM_TimingAccuracy" not in r["bench"]:
                return "n/a"
            counters = {k: int(v) for k, v in r["bench"]["BM_TimingAccuracy"][1].items()
                        if isinstance(v, (int, float))}
            return text.format(**counters)
        return pick

    def press_to_screen(r):
        return fmt_us(r["bench"]["BM_PressToScore"][0] + r["bench"]["SdlPresent"][0])

    lines = [
        f"| Figure ({args.seconds:.0f} s per CPU figure, Xvfb, software renderer) | waiting (ringshot) "
        f"| spinning (RINGSHOT_SPIN) |",
        "| --- | --- | --- |",
        row("CPU, idle main screen", lambda r: f"{r['desktop']['cpu_main']:.1f} %"),
        row("CPU, during a game", lambda r: f"{r['desktop']['cpu_game']:.1f} %"),
        row("CPU, top-list screen", lambda r: f"{r['desktop']['cpu_toplist']:.1f} %"),
        row("Main-loop pass, idle (BM_IdlePass)", b("BM_IdlePass")),
        row("Main-loop pass, game (BM_GamePass)", b("BM_GamePass")),
        row("Press to new score in the framebuffer (BM_PressToScore)", b("BM_PressToScore")),
        row("Present one frame into the Xvfb window (SdlPresent)", b("SdlPresent")),
        row("Press to screen, our own work (the two above)", press_to_screen),
        row("Start-up to the window", lambda r: f"{r['desktop']['window'] * 1000:.0f} ms"),
        row("Start-up to the main screen in a screenshot (upper bound)",
            lambda r: f"{r['desktop']['first_frame'] * 1000:.0f} ms"),
        row("Peak resident memory (VmHWM)", lambda r: f"{r['desktop']['peak_kib'] / 1024:.1f} MiB"),
        row("Scripted clock: targets / games (every target hit, levels 1 to 10)",
            scripted("{targets} / {games}")),
        row("Scripted clock: worst target lifetime error against the table",
            scripted("{worst_lifetime_error_s100} × 0.01 s")),
        row("Scripted clock: game length, shortest–longest (120 s wanted)",
            scripted("{shortest_game_s100}–{longest_game_s100} × 0.01 s")),
    ]
    if args.real_clock:
        def real(r):
            lifetimes, length, shot = r["real"]
            mean = sum(lifetimes) / len(lifetimes)
            return (f"{len(lifetimes)} targets, lifetime {mean:.3f} s (range {min(lifetimes):.2f}–"
                    f"{max(lifetimes):.2f}, screenshot every {shot * 1000:.0f} ms); game {length:.2f} s")
        lines.append(row("Real clock, one game at level 1 (table: 2.00 s, 120 s + the last target)", real))
    table = "\n".join(lines)
    print(table)
    if args.out:
        with open(args.out, "w") as f:
            f.write(table + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
