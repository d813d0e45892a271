#!/usr/bin/env python3
"""Which shared libraries each command of the real program loads, as the
dynamic loader reports them (LD_DEBUG=files): what a command does not use,
it does not load.

Usage: loads_test.py --program PATH --replays DIR
Exit status 0 when every case holds.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

import procs  # noqa: E402

SDL, PLPLOT, CURL = "libSDL2", "libplplot", "libcurl"

# Name, arguments (REPLAYS: a folder of two recorded games, EMPTY: an empty
# folder, GAME: one of the games), environment, exit status, libraries it
# must not load, libraries it must load, files it must leave.
CASES = [
    ("help", ["--help"], {}, 0, {SDL, PLPLOT, CURL}, set(), []),
    ("version", ["--version"], {}, 0, {SDL, PLPLOT, CURL}, set(), []),
    ("verify", ["--verify", "GAME"], {}, 0, {SDL, PLPLOT, CURL}, set(), []),
    # Nothing to draw: no picture, no PLplot.
    ("stats of no games", ["--stats", "EMPTY"], {}, 0, {SDL, PLPLOT, CURL}, set(), []),
    ("stats drawn", ["--stats", "REPLAYS"], {}, 0, {SDL, CURL}, {PLPLOT}, ["ringshot-stats.png"]),
    # The game loads SDL's module (whole: every symbol bound as it loads),
    # then stops at the missing top list.
    ("game", [], {"SDL_VIDEODRIVER": "dummy"}, 2, {PLPLOT, CURL}, {SDL}, []),
    # Only playing for a board loads libcurl (here with no board listening).
    ("game for a board", ["--board", "http://127.0.0.1:9/", "--name", "Ann"], {"SDL_VIDEODRIVER": "dummy"}, 2,
     {PLPLOT}, {SDL, CURL}, []),
]


def loaded(log_prefix):
    """The file names of every object the loader mapped, from its logs."""
    names = set()
    folder, stem = os.path.split(log_prefix)
    for log in os.listdir(folder):
        if log.startswith(stem + "."):
            with open(os.path.join(folder, log), encoding="utf-8", errors="replace") as f:
                names |= {os.path.basename(m) for m in re.findall(r"\bfile=(\S+) \[", f.read())}
    return names


def run_case(program, replays, case, scratch):
    name, args, extra_env, status, forbidden, required, made = case
    work = os.path.join(scratch, re.sub(r"\W", "-", name))
    os.mkdir(work)
    empty = os.path.join(work, "empty")
    os.mkdir(empty)
    words = {"REPLAYS": replays, "EMPTY": empty,
             "GAME": os.path.join(replays, sorted(os.listdir(replays))[0])}
    logs = os.path.join(scratch, "logs-" + os.path.basename(work))
    os.mkdir(logs)
    env = {k: v for k, v in os.environ.items() if k not in ("LD_LIBRARY_PATH", "LD_PRELOAD", "DISPLAY")}
    env.update(extra_env, LD_DEBUG="files", LD_DEBUG_OUTPUT=os.path.join(logs, "ld"))
    result = procs.run([program, *[words.get(a, a) for a in args]], cwd=work, env=env,
                       stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       text=True, timeout=60)
    problems = []
    if result.returncode != status:
        problems.append(f"exit status {result.returncode}, not {status}: {result.stderr.strip()}")
    names = loaded(os.path.join(logs, "ld"))
    if not names:
        problems.append("the loader reported nothing (LD_DEBUG ignored?)")
    for library in sorted(forbidden):
        hits = sorted(n for n in names if n.startswith(library))
        if hits:
            problems.append(f"loads {', '.join(hits)}")
    for library in sorted(required):
        if not any(n.startswith(library) for n in names):
            problems.append(f"does not load {library}")
    for file in made:
        if not os.path.isfile(os.path.join(work, file)):
            problems.append(f"left no {file}")
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--replays", required=True, nargs="+", help="recorded games to read")
    args = parser.parse_args()
    failed = 0
    with tempfile.TemporaryDirectory(prefix="ringshot-loads-") as scratch:
        replays = os.path.join(scratch, "replays")
        os.mkdir(replays)
        for game in args.replays:
            shutil.copy(game, replays)
        for case in CASES:
            problems = run_case(os.path.abspath(args.program), replays, case, scratch)
            print(f"{'FAIL' if problems else 'ok  '} {case[0]}" + "".join(f"\n     {p}" for p in problems))
            failed += bool(problems)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
