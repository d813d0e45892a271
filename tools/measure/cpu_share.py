#!/usr/bin/env python3
"""How much CPU ringshot takes, idle or during a game, in a private Xvfb.

Usage:
  tools/measure/cpu_share.py [--program PATH] [--seconds S] [KEY ...]

Starts Xvfb and the game (as the end-to-end tests run it; RINGSHOT_WAKE,
RINGSHOT_PRESENT, RINGSHOT_PACE, SDL_RENDER_DRIVER and
SDL_FRAMEBUFFER_ACCELERATION in the environment pass on to it) in a temporary folder
with a copy of data/Toplist.tpl, waits for the main screen, presses the
given keys (xdotool key names, e.g. F1 to start a game), then measures the
CPU time and the wake-ups (voluntary context switches) of all the ringshot
process's threads over S seconds (10 by default) from /proc and prints, for
example:
  ringshot CPU: 0.04 % of one core, 1.5 wake-ups/s over 10.0 s
It ends the game with F10 afterwards. PATH defaults to the release build,
build/release/src/program/ringshot.
"""

import argparse
import os
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
# No bytecode caches in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))

import desktop  # noqa: E402


def totals(pid):
    """CPU time in ns (the scheduler's count, finer than clock ticks) and
    voluntary context switches, summed over the process's threads."""
    cpu = wakes = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                cpu += int(f.read().split()[0])
            with open(f"/proc/{pid}/task/{task}/status") as f:
                for line in f:
                    if line.startswith("voluntary_ctxt_switches:"):
                        wakes += int(line.split()[1])
        except FileNotFoundError:
            pass  # a thread that ended
    return cpu, wakes


def main():
    parser = argparse.ArgumentParser(description="CPU share of ringshot in Xvfb")
    parser.add_argument("--program", default=os.path.join(ROOT, "build", "release", "src",
                                                          "program", "ringshot"))
    parser.add_argument("--seconds", type=float, default=10.0)
    parser.add_argument("keys", nargs="*", help="keys to press before measuring")
    args = parser.parse_args()
    if not os.access(args.program, os.X_OK):
        parser.error(f"{args.program} is not built")

    with tempfile.TemporaryDirectory(prefix="ringshot-cpu-") as scratch:
        toplist = os.path.join(ROOT, "data", "Toplist.tpl")
        if not os.path.exists(toplist):
            toplist = os.path.join(scratch, "Toplist.tpl")
            with open(toplist, "wb") as f:
                f.write(bytes(80))
        with desktop.running_game(args.program, toplist) as game:
            # The pointer rests over the field, so keys reach the window.
            def main_screen():
                picture = game.screenshot()
                return picture if picture.at(6, 12) == desktop.LIGHT_GREEN else None

            picture = desktop.wait_until("the main screen", main_screen)
            game.move_to(320, 300, picture)
            if args.keys:
                game.key(*args.keys)
            time.sleep(1.0)  # start-up and the reaction to the keys are not idle time

            (cpu0, wakes0), start = totals(game.process.pid), time.monotonic()
            time.sleep(args.seconds)
            (cpu1, wakes1), end = totals(game.process.pid), time.monotonic()
            elapsed = end - start
            share = (cpu1 - cpu0) / 1e9 / elapsed * 100
            print(f"ringshot CPU: {share:.2f} % of one core, {(wakes1 - wakes0) / elapsed:.1f} wake-ups/s "
                  f"over {elapsed:.1f} s")

            game.key("F10")
            game.wait_exit(timeout=10.0)
    return 0


if __name__ == "__main__":
    sys.exit(main())
