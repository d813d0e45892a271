#!/usr/bin/env python3
"""The tests' own process helper (procs.py).

Usage: procs_test.py CASE...  (RINGSHOT_FAKETIME: the path of libfaketime.so.1)

late: a child that outlives its timeout is killed with what it started, and
the error names the command.
whole: input and output far larger than a pipe holds, both ways at once, come
through whole.
fast_clock: under libfaketime with the wall clock twenty times too fast and
the monotonic clock left alone, run, wait and pause still keep their times.
"""

import argparse
import os
import subprocess
import sys

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import procs  # noqa: E402


class Failure(Exception):
    pass


def gone(pid):
    """The process ended (a zombie counts: it runs no more)."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] in ("Z", "X")
    except FileNotFoundError:
        return True


def case_late(args):
    # The grandchild tells its pid, then both would sleep far beyond the timeout.
    script = "sleep 300 & echo $!; wait"
    try:
        procs.run(["bash", "-c", script], capture_output=True, text=True, timeout=1.0)
    except procs.TimedOut as late:
        said = str(late)
        if "bash" not in said or "1 s" not in said:
            raise Failure(f"the error does not name the command and its time: {said!r}")
        grandchild = int(late.output.split()[0])
    else:
        raise Failure("a child sleeping 300 s ended within 1 s")
    procs.pause(0.5)
    if not gone(grandchild):
        raise Failure(f"the grandchild {grandchild} outlived the timeout")

    sleeper = subprocess.Popen(["sleep", "300"], process_group=0)
    try:
        procs.wait(sleeper, 0.5)
    except procs.TimedOut:
        pass
    else:
        raise Failure("wait returned before a 300 s sleep ended")
    if sleeper.returncode is None:
        sleeper.kill()
        procs.wait(sleeper, 10)
        raise Failure("wait left the late child running")


def case_whole(args):
    # Several pipe buffers each way; the child writes stderr before it reads.
    size = 4 << 20
    child = ("import sys\n"
             f"sys.stderr.buffer.write(b'e' * {size}); sys.stderr.flush()\n"
             "data = sys.stdin.buffer.read()\n"
             "sys.stdout.buffer.write(data[::-1])\n")
    sent = bytes(range(256)) * (size // 256)
    done = procs.run([sys.executable, "-c", child], input=sent, capture_output=True, timeout=60)
    if done.returncode != 0:
        raise Failure(f"the child ended with {done.returncode}")
    if done.stdout != sent[::-1]:
        raise Failure(f"stdout: {len(done.stdout)} bytes back of {len(sent)}, or in a wrong order")
    if done.stderr != b"e" * size:
        raise Failure(f"stderr: {len(done.stderr)} bytes of {size}")

    text = procs.run(["printf", "one\\r\\ntwo\\n"], capture_output=True, text=True, timeout=30)
    if text.stdout != "one\ntwo\n":
        raise Failure(f"text mode read {text.stdout!r}")
    try:
        procs.run(["sh", "-c", "echo why >&2; exit 3"], capture_output=True, text=True, check=True, timeout=30)
    except subprocess.CalledProcessError as refused:
        if refused.returncode != 3 or refused.stderr != "why\n":
            raise Failure(f"check: exit {refused.returncode}, stderr {refused.stderr!r}")
    else:
        raise Failure("check=True let exit code 3 pass")


# Run in a child under libfaketime: every helper keeps its times by the monotonic clock.
FAST_CLOCK_CHILD = """
import subprocess, sys, time
sys.path.insert(0, sys.argv[1])
import procs
wall, start = time.time(), time.monotonic()
procs.pause(0.3)
paused, wall = time.monotonic() - start, time.time() - wall
if paused < 0.3:
    sys.exit(f"pause(0.3) came back after {paused:.3f} s")
if wall < 2 * paused:
    sys.exit(f"the wall clock ran {wall:.2f} s in {paused:.2f} s: not sped up, nothing tested")
done = procs.run(["sh", "-c", "sleep 0.2; echo done"], capture_output=True, text=True, timeout=30)
if done.stdout != "done\\n":
    sys.exit(f"run read {done.stdout!r}")
start = time.monotonic()
try:
    procs.run(["sleep", "30"], timeout=0.5)
    sys.exit("run let a 30 s sleep finish within 0.5 s")
except procs.TimedOut:
    pass
if time.monotonic() - start < 0.5:
    sys.exit("run gave up before its timeout")
child = subprocess.Popen(["sleep", "0.2"])
if procs.wait(child, 30) != 0:
    sys.exit("wait: sleep failed")
"""


def case_fast_clock(args):
    library = os.environ.get("RINGSHOT_FAKETIME")
    if not library:
        raise Failure("needs RINGSHOT_FAKETIME, the path of libfaketime.so.1")
    env = dict(os.environ, LD_PRELOAD=library, FAKETIME="+0 x20", FAKETIME_DONT_FAKE_MONOTONIC="1")
    done = procs.run([sys.executable, "-c", FAST_CLOCK_CHILD, HERE], env=env, capture_output=True,
                     text=True, timeout=60)
    if done.returncode != 0:
        raise Failure(f"under a fast wall clock: exit {done.returncode}\n{done.stderr}")


CASES = {"late": case_late, "whole": case_whole, "fast_clock": case_fast_clock}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("cases", nargs="+", choices=list(CASES))
    args = parser.parse_args()
    failed = 0
    for name in args.cases:
        try:
            CASES[name](args)
            print(f"{name}: ok")
        except (Failure, subprocess.SubprocessError) as why:
            failed += 1
            print(f"{name}: FAILED: {why}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
