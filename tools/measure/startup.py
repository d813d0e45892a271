#!/usr/bin/env python3
"""Start-up of the game against a minimal SDL program, side by side.

Usage:
  tools/measure/startup.py [--starts N] [--former PROGRAM] [--build DIR]

In one private Xvfb (1920 x 1080), starts in turn, N times each (21 by
default): build/release's ringshot on the main screen, tools/measure's
sdl_minimal (built in the release tree), and with --former another build
of ringshot (say, one of an earlier commit). For each start x11_probe
times the program's window mapped and the moment the field's light green
corner (or sdl_minimal's green) reaches the X server. Prints the medians,
and the lowest and highest time to the picture, in ms.
"""

import argparse
import os
import re
import signal
import statistics
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))

import desktop  # noqa: E402

CLEARED = ("SDL_RENDER_DRIVER", "SDL_FRAMEBUFFER_ACCELERATION", "RINGSHOT_PRESENT", "RINGSHOT_WAKE",
           "LD_LIBRARY_PATH", "LD_PRELOAD")


def start(probe, words, folder, env):
    """One start's times to the window and to the picture in ms; None when the probe and the
    program (in a session of their own) did not end within 30 s."""
    probe_run = subprocess.Popen([probe, "startup", "55FF55", "6", "12", *words], cwd=folder, env=env,
                                 stdout=subprocess.PIPE, text=True, start_new_session=True)
    try:
        out, _ = probe_run.communicate(timeout=30)
    except subprocess.TimeoutExpired:
        os.killpg(probe_run.pid, signal.SIGKILL)
        probe_run.communicate()
        return None
    if probe_run.returncode != 0:
        raise SystemExit(f"x11_probe startup {' '.join(words)} failed")
    m = re.search(r"window_ms=([\d.]+) picture_ms=([\d.]+)", out)
    return float(m.group(1)), float(m.group(2))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--starts", type=int, default=21)
    parser.add_argument("--former", help="another ringshot to start alongside")
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "release"))
    args = parser.parse_args()
    probe = os.path.join(args.build, "bench", "x11_probe")
    programs = [("ringshot", os.path.join(args.build, "src", "program", "ringshot")),
                ("sdl_minimal", os.path.join(args.build, "tools", "measure", "sdl_minimal"))]
    if args.former:
        programs.append(("former ringshot", os.path.abspath(args.former)))
    times = {name: [] for name, _ in programs}
    windows = {name: [] for name, _ in programs}
    skipped = {name: 0 for name, _ in programs}
    with desktop.XServer() as xserver, tempfile.TemporaryDirectory(prefix="ringshot-startup-") as folder:
        env = {k: v for k, v in xserver.env.items() if k not in CLEARED}
        with open(os.path.join(ROOT, "data", "Toplist.tpl"), "rb") as src, \
                open(os.path.join(folder, "Toplist.tpl"), "wb") as dst:
            dst.write(src.read())
        for _ in range(args.starts):
            for name, program in programs:
                words = [program] if name == "sdl_minimal" else [program, "--no-replays"]
                both = start(probe, words, folder, env)
                if both is None:
                    skipped[name] += 1
                else:
                    windows[name].append(both[0])
                    times[name].append(both[1])
    print(f"start-up in the X server, {args.starts} starts each (ms): to the window mapped; to the first picture")
    for name, _ in programs:
        w, t = windows[name], times[name]
        print(f"  {name:16} window median {statistics.median(w):5.1f}   picture median {statistics.median(t):5.1f}"
              f"  lowest {min(t):5.1f}  highest {max(t):5.1f}"
              + (f"  ({skipped[name]} did not end on SIGTERM and were left out)" if skipped[name] else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main())
