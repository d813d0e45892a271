#!/usr/bin/env python3
"""Runs a command in a private Xvfb of its own (desktop.XServer), which goes
away with it.

Usage: in_xvfb.py PROGRAM [ARGUMENT ...]
Exits with the command's exit status.
"""

import os
import signal
import subprocess
import sys

# No bytecode caches in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import desktop  # noqa: E402


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__.strip())
    # Ended from outside (a test runner's time limit): the command and the
    # server go too.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(128 + signal.SIGTERM))
    with desktop.XServer() as xserver:
        try:
            code = subprocess.run(sys.argv[1:], env=xserver.env, check=False).returncode
        except OSError as error:
            print(f"in_xvfb.py: cannot run {sys.argv[1]}: {error.strerror}", file=sys.stderr)
            return 1
    # Killed by a signal: as a shell would say it.
    return code if code >= 0 else 128 - code


if __name__ == "__main__":
    sys.exit(main())
