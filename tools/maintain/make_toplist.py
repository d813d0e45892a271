#!/usr/bin/env python3
"""Write or show a Ringshot top-list file ("Toplist.tpl").

The file is five 16-byte records, best score first:
  byte 0        name length (0..13)
  bytes 1..13   name in code page 437, zero-filled after the name
  bytes 14..15  score, unsigned 16-bit little-endian
The game reads and writes only these 80 bytes; anything after them is kept.

  make_toplist.py write FILE            the initial list shipped with the game
  make_toplist.py write FILE NAME SCORE ...   five names and scores of your own
  make_toplist.py dump FILE             show the records of a list file
"""

import sys

RECORDS = 5
NAME_MAX = 13
RECORD_SIZE = 16

INITIAL = [
    ("Annie Oakley", 700),
    ("William Tell", 540),
    ("Robin Hood", 420),
    ("Calamity Jane", 310),
    ("Hawkeye", 200),
]


def record(name, score):
    raw = name.encode("cp437")
    if len(raw) > NAME_MAX:
        raise ValueError(f"name {name!r} is longer than {NAME_MAX} characters")
    if not 0 <= score <= 0xFFFF:
        raise ValueError(f"score {score} does not fit in 16 bits")
    out = bytearray(RECORD_SIZE)
    out[0] = len(raw)
    for i, b in enumerate(raw):
        out[1 + i] = b
    out[14] = score & 0xFF
    out[15] = score >> 8
    return bytes(out)


def write(path, entries):
    if len(entries) != RECORDS:
        raise ValueError(f"a list has exactly {RECORDS} entries, not {len(entries)}")
    scores = [s for _, s in entries]
    if scores != sorted(scores, reverse=True):
        raise ValueError("entries must be in descending order of score")
    with open(path, "wb") as f:
        for name, score in entries:
            f.write(record(name, score))


def dump(path):
    with open(path, "rb") as f:
        data = f.read()
    print(f"{path}: {len(data)} bytes")
    if len(data) < RECORDS * RECORD_SIZE:
        print(f"too short: the game needs at least {RECORDS * RECORD_SIZE} bytes")
    for k in range(min(RECORDS, len(data) // RECORD_SIZE)):
        r = data[k * RECORD_SIZE:(k + 1) * RECORD_SIZE]
        length = r[0]
        shown = min(length, NAME_MAX)
        name = r[1:1 + shown].decode("cp437")
        score = r[14] | (r[15] << 8)
        note = f"  (length byte {length}, the game uses {NAME_MAX})" if length > NAME_MAX else ""
        print(f"{k + 1}. {name:<{NAME_MAX}} {score:>5}{note}")
    extra = len(data) - RECORDS * RECORD_SIZE
    if extra > 0:
        print(f"{extra} more bytes after the fifth record (kept as they are)")


def main(argv):
    if len(argv) == 3 and argv[1] == "dump":
        dump(argv[2])
        return 0
    if len(argv) >= 3 and argv[1] == "write":
        rest = argv[3:]
        if not rest:
            entries = INITIAL
        elif len(rest) == 2 * RECORDS:
            entries = [(rest[i], int(rest[i + 1])) for i in range(0, len(rest), 2)]
        else:
            print(f"write wants {RECORDS} NAME SCORE pairs or none", file=sys.stderr)
            return 2
        try:
            write(argv[2], entries)
        except ValueError as e:
            print(e, file=sys.stderr)
            return 2
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
