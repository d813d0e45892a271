#!/usr/bin/env python3
"""How much CPU ringshot takes, idle or during a game, in a private Xvfb.

Usage:
  tools/measure/cpu_share.py [--program PATH] [--seconds S] [KEY ...]

Starts Xvfb and the game (software renderer, as the end-to-end tests run
it) in a temporary folder with a copy of data/Toplist.tpl, waits for the
main screen, presses the given keys (xdotool key names, e.g. F1 to start a
game), then measures the CPU time of the ringshot process over S seconds
(10 by default) from /proc and prints, for example:
  ringshot CPU: 0.4 % of one core over 10.0 s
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


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        # The command name may hold spaces; the fields after it do not.
        fields = f.read().rsplit(")", 1)[1].split()
    # utime and stime, fields 14 and 15 of the whole line.
    return int(fields[11]) + int(fields[12])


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

            ticks_per_second = os.sysconf("SC_CLK_TCK")
            start_ticks, start = cpu_ticks(game.process.pid), time.monotonic()
            time.sleep(args.seconds)
            end_ticks, end = cpu_ticks(game.process.pid), time.monotonic()
            elapsed = end - start
            share = (end_ticks - start_ticks) / ticks_per_second / elapsed * 100
            print(f"ringshot CPU: {share:.1f} % of one core over {elapsed:.1f} s")

            game.key("F10")
            game.wait_exit(timeout=10.0)
    return 0


if __name__ == "__main__":
    sys.exit(main())
