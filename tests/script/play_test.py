#!/usr/bin/env python3
"""./play with options: the game runs with --home from the folder ./play was
started in, a file or folder named there is passed by its full path (--home
makes the game work in the data folder), and --help gives ./play's own words
with the game's options. The cases that would build are run on the handing
over alone (tools/play/run.sh) with a built program; ./play itself only where
it answers before building.

Usage: play_test.py --source DIR --program PATH --replay FILE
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

TRY_HELP = "Try 'ringshot --help' for more information.\n"
RECORDED = "replays/ringshot-2026-12-22-074046-001.replay"


def handed_over(run_sh, program, start, args, env):
    """ringshot_play_run as ./play calls it, from another folder (./play
    works in the source tree): (exit status, stdout, stderr)."""
    done = procs.run(["bash", "-c", 'source "$1" && shift && ringshot_play_run "$@"', "play", run_sh,
                      program, start, *args], cwd=os.path.dirname(run_sh), env=env, capture_output=True,
                     text=True, timeout=60)
    return done.returncode, done.stdout, done.stderr


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--program", required=True)
    parser.add_argument("--replay", required=True)
    args = parser.parse_args()
    args.source, args.program, args.replay = (os.path.abspath(p) for p in (args.source, args.program, args.replay))
    run_sh = os.path.join(args.source, "tools", "play", "run.sh")
    problems = []

    with tempfile.TemporaryDirectory(prefix="ringshot-play-") as root:
        root = os.path.realpath(root)
        start = os.path.join(root, "where I am")
        data = os.path.join(root, "xdg", "ringshot")
        os.makedirs(start)
        os.makedirs(os.path.join(data, "replays"))
        # The program of the build tree has no installed list to seed the
        # data folder with: it is given one, as ./play's first game would.
        shutil.copy(os.path.join(args.source, "data", "Toplist.tpl"), data)
        shutil.copy(args.replay, os.path.join(data, RECORDED))
        shutil.copy(args.replay, os.path.join(start, "mine.replay"))
        env = dict(os.environ, XDG_DATA_HOME=os.path.join(root, "xdg"), XDG_CACHE_HOME=os.path.join(root, "cache"),
                   HOME=root)
        env.pop("LSAN_OPTIONS", None)
        verified = r": \d{4}-\d\d-\d\d \d\d:\d\d:\d\d  score \d+  hits \d+  level \d+  ok\n"
        mine = re.escape(os.path.join(start, "mine.replay"))
        cases = [
            # What, the options, exit status, stdout (a regular expression), stderr (exact).
            ("a file where ./play was started", ["--verify", "mine.replay"], 0, mine + verified, ""),
            ("an option's =VALUE", ["--verify=mine.replay"], 0, mine + verified, ""),
            ("a word after --", ["--verify", "--", "mine.replay"], 0, mine + verified, ""),
            ("a name only the data folder has", ["--verify", RECORDED], 0, re.escape(RECORDED) + verified, ""),
            ("the games played, and where their picture is", ["--stats"], 0,
             r"[\s\S]*\n\s+All\s+1 game[\s\S]*\nPicture: "
             + re.escape(f"{data}/ringshot-stats.png {data}/ringshot-stats.svg") + "\n", ""),
            ("a mistake", ["--bogus"], 2, "", "ringshot: unrecognized option '--bogus'\n" + TRY_HELP),
        ]
        for what, options, status, out, err in cases:
            code, stdout, stderr = handed_over(run_sh, args.program, start, options, env)
            if code != status or not re.fullmatch(out, stdout) or stderr != err:
                problems.append(f"{what}: {options} exited {code}, stdout {stdout!r}, stderr {stderr!r}")

    # --help: ./play's words, the program's place and its options; before
    # the first build, where they will be.
    for program, built in ((args.program, True), (os.path.join(args.source, "no-such-folder", "ringshot"), False)):
        done = procs.run(["bash", "-c", 'source "$1" && ringshot_play_help "$2"', "play", run_sh, program],
                         capture_output=True, text=True, timeout=60)
        text = done.stdout
        wanted = ["Usage: ./play [OPTION]...", "./play web", "./play package", "./play server", "--stats",
                  f"is\n    {program}\n"]
        wanted += ["Usage: ringshot [OPTION]...", "--verify FILE..."] if built else ["once ./play has built it"]
        lacking = [w for w in wanted if w not in text]
        if done.returncode != 0 or lacking or ("Usage: ringshot" in text) != built:
            problems.append(f"--help, {'built' if built else 'not built'}: exit {done.returncode}, "
                            f"lacks {lacking}:\n{text}{done.stderr}")

    # ./play itself, where it answers before installing or building anything.
    play = os.path.join(args.source, "play")
    for words, status, out, err in (
            (["--help"], 0, "Usage: ./play [OPTION]...", ""),
            (["--stats", "--help"], 0, "Usage: ./play [OPTION]...", ""),
            (["stats"], 2, "", "./play: unknown command 'stats' (the game's options begin with --)\n"
                               "Try './play --help' for more information.\n"),
            (["web", "now"], 2, "", "./play: 'web' takes no arguments\nTry './play --help' for more information.\n"),
            (["server", "now"], 2, "", "./play: 'server' takes no arguments\nTry './play --help' for more information.\n"),
    ):
        done = procs.run(["bash", play, *words], capture_output=True, text=True, timeout=60,
                         stdin=subprocess.DEVNULL)
        if done.returncode != status or out not in done.stdout or (not out and done.stdout) or done.stderr != err:
            problems.append(f"./play {' '.join(words)}: exit {done.returncode}, stdout {done.stdout!r}, "
                            f"stderr {done.stderr!r}")

    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
