#!/usr/bin/env python3
"""ringshot --stats as its own process, as a player runs it, on recorded games.

Usage: command_test.py --program PATH --replays FOLDER CASE...

whole: exit 0, the table, nothing on stderr (a sanitized build's leak check
included), a PNG and an SVG written whole and the cache kept.
size_limit / full_disk: the picture cut short by a file size limit (on a
second run, the cache kept) or a full file system: exit 1 (never a signal),
the table first, one line on stderr, the old picture kept and no temporary
file left. full_disk mounts a small
tmpfs and is skipped (exit 77) where that is not allowed.
"""

import argparse
import os
import resource
import signal
import struct
import subprocess
import sys
import tempfile
import zlib

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

import procs  # noqa: E402

OLD_PICTURE = b"the old picture"
WIDTH, HEIGHT = 1800, 680


class Failure(Exception):
    pass


class Skip(Exception):
    pass


def run_stats(args, folder, limit=None, cache=None):
    """The command in folder, its cache there too unless told: (exit code, stdout, stderr)."""
    env = dict(os.environ, XDG_CACHE_HOME=cache or os.path.join(folder, "cache"), HOME=folder)
    env.pop("LSAN_OPTIONS", None)  # the program's own suppressions must do

    def limited():
        if limit is not None:
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

    done = procs.run([args.program, "--stats", args.replays], cwd=folder, env=env, capture_output=True,
                     text=True, timeout=120, preexec_fn=limited)
    return done.returncode, done.stdout, done.stderr


def how(code):
    return f"killed by {signal.Signals(-code).name}" if code < 0 else f"exit code {code}"


def png_whole(path):
    """A PNG of the picture's size, every chunk's checksum right, its pixels all there."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise Failure(f"{path} is no PNG")
    pos, idat, size = 8, b"", None
    while pos + 12 <= len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        (crc,) = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])
        if zlib.crc32(kind + body) != crc:
            raise Failure(f"{path}: chunk {kind} damaged")
        pos += 12 + length
        if kind == b"IHDR":
            size = struct.unpack(">II", body[:8])
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    if size != (WIDTH, HEIGHT) or pos != len(data):
        raise Failure(f"{path}: size {size}, {len(data) - pos} bytes after the end")
    if len(zlib.decompress(idat)) < HEIGHT * (WIDTH * 3 + 1):
        raise Failure(f"{path}: pixels missing")


def case_whole(args):
    with tempfile.TemporaryDirectory(prefix="ringshot-stats-") as folder:
        code, out, err = run_stats(args, folder)
        if code != 0 or err:
            raise Failure(f"{how(code)}, stderr:\n{err}")
        here = os.path.realpath(folder)
        picture = f"Picture: {here}/ringshot-stats.png {here}/ringshot-stats.svg\n"
        if " All " not in out or picture not in out:
            raise Failure(f"no table or picture in\n{out}")
        png_whole(os.path.join(folder, "ringshot-stats.png"))
        with open(os.path.join(folder, "ringshot-stats.svg"), "rb") as f:
            if not f.read().rstrip().endswith(b"</svg>"):
                raise Failure("the SVG is cut short")
        if not os.path.isfile(os.path.join(folder, "cache", "ringshot", "stats.cache")):
            raise Failure("no cache kept")
        left = sorted(n for n in os.listdir(folder) if n not in ("ringshot-stats.png", "ringshot-stats.svg", "cache"))
        if left:
            raise Failure(f"files left: {left}")


def expect_cut_short(code, out, err, folder, cause):
    problems = []
    if code != 1:
        problems.append(how(code) + ", not 1")
    if " All " not in out:
        problems.append("no table")
    # fontconfig may decide to rewrite its own cache in this run (it does so
    # now and then under parallel load) and reports the cut write itself:
    # that line is the library's, not ours; ours must be the only other one.
    ours = "".join(line for line in err.splitlines(keepends=True) if not line.startswith("write cache:"))
    if ours != f"No picture: cannot write ringshot-stats.png: {cause}\n":
        problems.append(f"stderr {err!r}")
    with open(os.path.join(folder, "ringshot-stats.png"), "rb") as f:
        if f.read() != OLD_PICTURE:
            problems.append("the old picture was changed")
    left = sorted(n for n in os.listdir(folder) if n not in ("ringshot-stats.png", "cache", "filler"))
    if left:
        problems.append(f"files left: {left}")
    if problems:
        raise Failure("; ".join(problems))


def case_size_limit(args):
    with tempfile.TemporaryDirectory(prefix="ringshot-stats-") as folder:
        # A run before, as a player's: the caches are there (ours, and the
        # one fontconfig keeps beside it when the system's is out of date,
        # which it would otherwise try to write under the limit every time).
        code, _, err = run_stats(args, folder)
        if code != 0:
            raise Failure(f"the run before: {how(code)}, stderr:\n{err}")
        with open(os.path.join(folder, "ringshot-stats.png"), "wb") as f:
            f.write(OLD_PICTURE)
        os.remove(os.path.join(folder, "ringshot-stats.svg"))
        code, out, err = run_stats(args, folder, limit=48 * 1024)
        expect_cut_short(code, out, err, folder, "File too large")


def case_full_disk(args):
    with tempfile.TemporaryDirectory(prefix="ringshot-stats-") as folder:
        disk = os.path.join(folder, "disk")
        os.mkdir(disk)
        mounted = procs.run(["mount", "-t", "tmpfs", "-o", "size=256k,mode=0700", "ringshot-test", disk],
                            capture_output=True, text=True, timeout=60)
        if mounted.returncode != 0:
            raise Skip(f"cannot mount a small tmpfs (needs root): {mounted.stderr.strip()}")
        try:
            with open(os.path.join(disk, "ringshot-stats.png"), "wb") as f:
                f.write(OLD_PICTURE)
            fd = os.open(os.path.join(disk, "filler"), os.O_WRONLY | os.O_CREAT, 0o600)
            try:
                while True:
                    os.write(fd, bytes(4096))
            except OSError:
                pass
            finally:
                os.close(fd)
            # The cache on the ordinary disk: only the picture meets the full one.
            code, out, err = run_stats(args, disk, cache=os.path.join(folder, "cache"))
            expect_cut_short(code, out, err, disk, "No space left on device")
        finally:
            procs.run(["umount", "-l", disk], check=False, timeout=60)


CASES = {"whole": case_whole, "size_limit": case_size_limit, "full_disk": case_full_disk}


def main():
    if sys.argv[1:] == ["--list"]:
        print("\n".join(CASES))
        return 0
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--replays", required=True, help="a folder of recorded games")
    parser.add_argument("cases", nargs="+", choices=list(CASES))
    args = parser.parse_args()
    args.program, args.replays = os.path.abspath(args.program), os.path.abspath(args.replays)
    failed = skipped = 0
    for name in args.cases:
        try:
            CASES[name](args)
            print(f"{name}: ok")
        except Skip as why:
            skipped += 1
            print(f"{name}: skipped: {why}")
        except (Failure, subprocess.TimeoutExpired) as why:
            failed += 1
            print(f"{name}: FAILED: {why}")
    if failed:
        return 1
    return 77 if skipped == len(args.cases) else 0


if __name__ == "__main__":
    sys.exit(main())
