#!/usr/bin/env python3
"""The house's layers: every #include of the program's own headers names its
folder ("replay/Replay.h"), runs down the layers or stays in its room, and
reaches a room's *Internal.h only from that room or its own tests.

Usage: layers_test.py SOURCE_ROOT
"""

import os
import re
import sys

# Bottom up; a room may include only rooms of a lower rank, and its own.
# Rooms of one rank know nothing of each other.
RANKS = {
    "platform": 0,
    "platform/backends/scripted": 1,
    "platform/backends/sdl": 1,
    "platform/backends/web": 1,
    "f_mouse": 2,
    "engine": 3,
    "machine": 4,
    "replay": 5,
    "stats": 6,
    "board": 6,
    "server": 7,
    "program": 8,
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SOURCES = (".cpp", ".h", ".c", ".cc")


def room_of(path):
    """The room of a path below src/: platform/backends/X or the first folder."""
    parts = path.split("/")
    if parts[:2] == ["platform", "backends"] and len(parts) > 3:
        return "/".join(parts[:3])
    return parts[0] if len(parts) > 1 else None


def check(root):
    src = os.path.join(root, "src")
    headers = set()
    for d, _, files in os.walk(src):
        for f in files:
            if f.endswith(".h"):
                headers.add(os.path.relpath(os.path.join(d, f), src))
    faults = []
    for top in ("src", "tests", "bench", "tools"):
        for d, dirs, files in os.walk(os.path.join(root, top)):
            dirs.sort()
            for f in sorted(files):
                if not f.endswith(SOURCES):
                    continue
                path = os.path.join(d, f)
                rel = os.path.relpath(path, root)
                with open(path, encoding="utf-8") as fh:
                    for number, line in enumerate(fh, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        name = m.group(1)
                        where = f"{rel}:{number}: {name}"
                        if "/" not in name:
                            if top == "src":
                                faults.append(f"{where}: name its folder")
                            continue
                        if name not in headers:
                            continue  # a test's or tool's own header
                        to = room_of(name)
                        if top == "src":
                            here = room_of(os.path.relpath(path, src))
                            if here not in RANKS or to not in RANKS:
                                faults.append(f"{where}: a room the layers do not know")
                            elif to != here and RANKS[to] >= RANKS[here]:
                                faults.append(f"{where}: {here} may not include {to}")
                            elif to != here and to.startswith("platform/backends/") and \
                                    not here.startswith("program"):
                                faults.append(f"{where}: only the programs choose a backend")
                        if os.path.basename(name).endswith("Internal.h"):
                            owner = to
                            if top == "src":
                                ok = room_of(os.path.relpath(path, src)) == owner
                            else:
                                # The room's own tests, and the fuzz targets, may look inside.
                                ok = rel.startswith(f"tests/{owner}/") or rel.startswith("tests/fuzz/")
                            if not ok:
                                faults.append(f"{where}: private to {owner}")
    return faults


def main():
    faults = check(sys.argv[1])
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} includes break the layers")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
