#!/usr/bin/env python3
"""Write replays that no real game can make, from a real one, with their
checksums right: only their contents are wrong. The reader must refuse each
of them (or re-run it within its bound) without a crash.

  craft_replays.py REAL.replay OUT_DIR [SEED_DIR]
      write the crafted files into OUT_DIR, and into SEED_DIR as inputs of
      fuzz_replay (a 0 byte first: a replay file to read and re-run); the
      fuzzer reads its seed folder with every folder in it, so OUT_DIR must
      lie outside SEED_DIR. As kept in the tree:
      craft_replays.py tests/replay/golden/desktop-short-game.replay \
          tests/replay/crafted tests/fuzz/seeds/replay
  craft_replays.py dump FILE              show a replay's start state and steps

The format is the README's "The replay file".
"""

import os
import struct
import sys
import zlib

MAGIC = b"RSREPLAY"
KEY, EXTKEY, MOVE, DOWN, UP, QUIT, TIME, REPEAT = range(8)


class Reader:
    def __init__(self, data):
        self.data = data
        self.pos = 0

    def take(self, n):
        if self.pos + n > len(self.data):
            raise ValueError("ends too early")
        b = self.data[self.pos:self.pos + n]
        self.pos += n
        return b

    def u8(self):
        return self.take(1)[0]

    def u16(self):
        return struct.unpack("<H", self.take(2))[0]

    def var(self):
        v, shift = 0, 0
        while True:
            b = self.u8()
            v |= (b & 0x7F) << shift
            shift += 7
            if b & 0x80 == 0:
                return v

    def svar(self):
        u = self.var()
        return (u >> 1) ^ -(u & 1)


def var(v):
    out = bytearray()
    while v >= 0x80:
        out.append((v & 0x7F) | 0x80)
        v >>= 7
    out.append(v)
    return bytes(out)


def svar(v):
    return var(v * 2 if v >= 0 else -v * 2 - 1)


def decode(data):
    """The replay as a dict; its steps as (kind, gap, payload) with repeats kept."""
    if data[:8] != MAGIC or data[8] != 1:
        raise ValueError("not a version 1 replay")
    if zlib.crc32(data[:-4]) != struct.unpack("<I", data[-4:])[0]:
        raise ValueError("checksum does not match")
    r = Reader(data[:-4])
    r.pos = 9
    g = {}
    g["date"] = r.take(7)
    g["seed"] = r.take(4)
    g["draws"] = r.var()
    g["clock_origin"] = r.svar()
    g["mono_origin"] = r.svar()
    g["flags"] = r.u8()
    g["level"] = r.u8()
    g["buttons"] = r.u8()
    g["game_start"] = r.svar()
    g["target_born"] = r.svar()
    g["prev_ticks"] = r.svar()
    g["target_x"], g["target_y"], g["points"], g["old_points"], g["hits"] = (r.u16() for _ in range(5))
    g["toplist"] = r.take(80)
    g["core"] = bytearray(r.take(r.var()))
    bar_start = r.pos
    covered = 0
    while covered < 7680:
        same, changed = r.var(), r.var()
        r.take(changed)
        covered += same + changed
    g["bar"] = data[bar_start:r.pos]
    g["count"] = r.var()
    steps, total = [], 0
    while total < g["count"]:
        head = r.u8()
        kind, gap = head >> 5, head & 0x1F
        if kind == REPEAT:
            n = r.var()
            steps.append((REPEAT, 0, n))
            total += n
            continue
        if gap == 31:
            gap = r.var()
        if kind in (KEY, EXTKEY, DOWN, UP):
            payload = r.u8()
        elif kind == MOVE:
            payload = (r.svar(), r.svar())
        elif kind == TIME:
            payload = r.svar()
        else:
            payload = None
        steps.append((kind, gap, payload))
        total += 1
    g["steps"] = steps
    g["result"] = struct.unpack("<HHBQ", r.take(13))
    return g


def encode(g):
    out = bytearray(MAGIC + b"\x01")
    out += g["date"] + g["seed"] + var(g["draws"])
    out += svar(g["clock_origin"]) + svar(g["mono_origin"])
    out += bytes([g["flags"], g["level"], g["buttons"]])
    out += svar(g["game_start"]) + svar(g["target_born"]) + svar(g["prev_ticks"])
    out += struct.pack("<5H", g["target_x"], g["target_y"], g["points"], g["old_points"], g["hits"])
    out += g["toplist"] + var(len(g["core"])) + g["core"] + g["bar"]
    count = sum(s[2] if s[0] == REPEAT else 1 for s in g["steps"])
    out += var(count)
    for kind, gap, payload in g["steps"]:
        if kind == REPEAT:
            out += bytes([REPEAT << 5]) + var(payload)
            continue
        out.append(kind << 5 | min(gap, 31))
        if gap >= 31:
            out += var(gap)
        if kind in (KEY, EXTKEY, DOWN, UP):
            out.append(payload)
        elif kind == MOVE:
            out += svar(payload[0]) + svar(payload[1])
        elif kind == TIME:
            out += svar(payload)
    out += struct.pack("<HHBQ", *g["result"])
    out += struct.pack("<I", zlib.crc32(out))
    return bytes(out)


def mouse_offset(core):
    """Where the mouse driver's state starts in the platform's state: after
    the version, the drawing settings (14 bytes) and the keys waiting."""
    keys = core[15]
    return 15 + 1 + keys + 1


# The mouse driver's fields, as offsets from its start.
HIDE, PX, PY, MINX, MAXX, MINY, MAXY, DOWN_BITS, PRESS0 = 1, 3, 5, 7, 9, 11, 13, 15, 17


def put16(core, at, value):
    core[at:at + 2] = struct.pack("<h" if value < 0 else "<H", value)


def press_in_bar(real, press_x):
    """The pointer on the bar and a left press waiting, recorded at press_x;
    the key that starts the game comes a pass later, after the press is
    looked at (a game's start empties the press counts)."""
    g = dict(real, core=bytearray(real["core"]))
    kind, gap, payload = real["steps"][0]
    g["steps"] = [(kind, gap + 40, payload)] + real["steps"][1:]
    m = mouse_offset(g["core"])
    put16(g["core"], m + PX, 100)
    put16(g["core"], m + PY, 470)
    put16(g["core"], m + PRESS0, 1)
    put16(g["core"], m + PRESS0 + 2, press_x & 0xFFFF)
    put16(g["core"], m + PRESS0 + 4, 470)
    return g


def clock_steps(real, steps, far=0):
    """The real game's start, then the clock ticking a hundredth a point in
    one repeat (first moved by far hundredths), steps in all."""
    g = dict(real)
    head = [s for s in real["steps"] if s[0] != REPEAT][:2]
    lead = list(head)
    if far:
        lead.append((TIME, 100, far))
    g["steps"] = lead + [(TIME, 1, 1), (REPEAT, 0, steps - len(lead) - 1)]
    return g


def running_game_no_steps(real, points):
    """No steps at all, and a start state that claims a game under way with
    points already; its result made to say what such a re-run would find."""
    g = dict(real)
    g["flags"] = real["flags"] | 1
    g["level"] = 5
    g["points"] = points
    g["old_points"] = points
    g["steps"] = []
    return g


def without_start(real):
    """The real game's steps less the key that started it."""
    g = dict(real)
    first = real["steps"][0]
    assert first[0] == EXTKEY and first[2] == 59, "the real game must start with F1"
    second = real["steps"][1]
    g["steps"] = [(second[0], first[1] + second[1], second[2])] + real["steps"][2:]
    return g


def target_outside_field(real):
    """A game under way whose target stands across the field's right edge."""
    g = dict(real)
    g["flags"] = real["flags"] | 1
    g["level"] = 1
    g["target_x"] = 600
    g["target_y"] = 400
    return g


# What a re-run without the checks on a replay's start found for these files
# from desktop-short-game.replay: each recorded result made to match it, so
# that only refusing the file can tell it from a real game.
MATCHED = {
    "press-in-bar-at-x-700": (0, 0, 0, 10491993123786418573),
    "press-in-bar-at-x-minus-32768": (0, 0, 1, 3658855694385427687),
    "clock-200000-steps-one-repeat": (0, 0, 1, 2819123249782566755),
    "clock-far-then-2000000-steps": (0, 0, 1, 1652114263583995943),
    "running-game-60000-points-no-steps": (60000, 0, 5, 10966375761919883207),
    "steps-without-the-start": (0, 0, 0, 10491993123786418573),
}


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def craft(real_path, out_dir, seed_dir=None):
    if seed_dir:
        out, seeds = os.path.realpath(out_dir), os.path.realpath(seed_dir)
        if os.path.commonpath([out, seeds]) == seeds:
            sys.exit("the crafted files would be fuzz inputs twice: put OUT_DIR outside SEED_DIR")
    with open(real_path, "rb") as f:
        real = decode(f.read())
    os.makedirs(out_dir, exist_ok=True)
    files = {
        "press-in-bar-at-x-700": press_in_bar(real, 700),
        "press-in-bar-at-x-minus-32768": press_in_bar(real, -32768),
        "clock-200000-steps-one-repeat": clock_steps(real, 200_000),
        "clock-far-then-2000000-steps": clock_steps(real, 2_000_000, far=(1 << 31) + 6000),
        "clock-far-then-100000-steps": clock_steps(real, 100_000, far=(1 << 31) + 6000),
        "running-game-60000-points-no-steps": running_game_no_steps(real, 60000),
        "steps-without-the-start": without_start(real),
        "running-game-target-outside-field": target_outside_field(real),
    }
    for name, g in files.items():
        if name in MATCHED:
            g["result"] = MATCHED[name]
        write(os.path.join(out_dir, name), encode(g))
        if seed_dir:
            write(os.path.join(seed_dir, "crafted-" + name), b"\0" + encode(g))
    return files


def dump(path):
    with open(path, "rb") as f:
        g = decode(f.read())
    for k, v in g.items():
        if k == "steps":
            print("steps:", len(v), "records")
            for s in v[:40]:
                print("  ", s)
        elif k not in ("toplist", "bar"):
            print(k + ":", v.hex() if isinstance(v, (bytes, bytearray)) else v)


def main(argv):
    if len(argv) == 3 and argv[1] == "dump":
        dump(argv[2])
    elif len(argv) in (3, 4):
        craft(*argv[1:])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
