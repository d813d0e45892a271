#!/usr/bin/env python3
"""Replays of games played in the real window (Xvfb, xdotool).

Usage: replay_test.py --program PATH [--artifacts DIR] [--keep DIR] CASE...

record: a game played by hand leaves one replay in replays/, which --verify
accepts with the score the status box showed; watch: --replay shows that
game to the same final score in the window, its title then saying it has
ended, and Esc ends it with exit 0; with --exit-at-end it ends by itself;
differs: --verify names what differs in edited copies and exits 1;
crafted_files: every crafted replay is refused by --verify, --replay and
--stats with one line each.
With --keep, the replays made are copied there (to refresh fixtures).
"""

import glob
import os
import shutil
import subprocess
import sys
import tempfile
import time
import zlib

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

import desktop  # noqa: E402
import procs  # noqa: E402
import steps  # noqa: E402
from desktop import Failure  # noqa: E402


def play_and_record(ctx, game):
    """A short game: two hits on the bull's-eye, pointer moves and a miss,
    then F10. Returns the replay and the score shown."""
    steps.start_on_main_screen(game)
    steps.park_pointer(game)
    steps.hit_target_centre(game, ctx.font)
    for x, y in ((100, 100), (500, 400), (320, 240)):
        game.move_to(x, y, game.reference)
        procs.pause(0.05)
    game.click(30, 440, picture=game.reference)  # a miss in the field's corner
    steps.park_pointer(game)
    procs.pause(0.3)
    score = steps.score_shown(ctx.font, game.screenshot().screen())
    game.key("F10")
    steps.exit_code_zero(game)
    found = glob.glob(os.path.join(game.dir, "replays", "*.replay"))
    if len(found) != 1:
        raise Failure(f"{len(found)} replays in replays/ after one game, not 1{game.output()}")
    kept = os.path.join(ctx.scratch, os.path.basename(found[0]))
    shutil.copy(found[0], kept)
    if ctx.keep:
        os.makedirs(ctx.keep, exist_ok=True)
        shutil.copy(found[0], ctx.keep)
    return kept, score


def verify(ctx, replay):
    done = procs.run([ctx.program, "--verify", replay], capture_output=True, text=True, timeout=60,
                     stdin=subprocess.DEVNULL)
    if done.returncode != 0 or not done.stdout.rstrip().endswith(" ok"):
        raise Failure(f"--verify said (exit {done.returncode}): {done.stdout}{done.stderr}")
    return done.stdout


def case_record(ctx):
    with ctx.game() as game:
        replay, score = play_and_record(ctx, game)
    said = verify(ctx, replay)
    if f"score {score} " not in said:
        raise Failure(f"the game showed score {score}, --verify says: {said}")


def case_watch(ctx):
    with ctx.game() as game:
        replay, score = play_and_record(ctx, game)
    with ctx.game(args=("--replay", replay)) as watched:
        watched.reference = watched.screenshot()

        def final_score(picture):
            shown = steps.score_shown(ctx.font, picture.screen())
            return [] if shown == score else [f"the score reads {shown}, not {score}"]

        steps.wait_for_picture(watched, final_score, f"the replay at its final score {score}", timeout=30.0,
                               interval=0.25)
        desktop.wait_until("the title saying the replay has ended",
                           lambda: window_title(watched) == "Ringshot: Replay ended: Esc to close", timeout=30.0)
        watched.key("Escape")
        code = watched.wait_exit()
        if code != 0:
            raise Failure(f"--replay ended with exit code {code}{watched.output()}")
        if not watched.toplist_unchanged():
            raise Failure("Toplist.tpl changed while a replay was watched")
    # For a screen recorder: at 4x it ends by itself, having reproduced.
    with ctx.game(args=("--replay", replay, "--exit-at-end")) as recorded:
        recorded.key("4")
        code = recorded.wait_exit(timeout=30.0)
        if code != 0:
            raise Failure(f"--replay --exit-at-end ended with exit code {code}{recorded.output()}")


def window_title(game):
    return desktop.run(["xdotool", "getwindowname", str(game.window)], env=game.xserver.env).stdout.strip()


def case_full_game(ctx):
    """Two minutes of aiming: every target seen is clicked near its centre,
    with pointer moves between; the name entry at the end. The replay
    verifies with the score of the game."""
    with ctx.game() as game:
        steps.start_on_main_screen(game)
        steps.park_pointer(game)
        game.key("F1")
        started = time.monotonic()
        clicks = 0
        while time.monotonic() - started < steps.GAME_SECONDS + 1:
            target, problems = steps.find_target(game.screenshot().screen())
            if problems:
                continue
            tx, ty = target
            game.move_to(tx + 10, ty + 70, game.reference)
            offset = (clicks * 7) % 25 - 12
            game.click(tx + 40 + offset, ty + 40 - offset // 2, picture=game.reference)
            clicks += 1
        steps.wait_for_picture(game, lambda p: [] if ctx.font.read(p.screen(), 255, 80, 16, desktop.LIGHT_BLUE,
                                                                   desktop.BLACK) == "Input your name:"
                               else ["no name entry"], "the name entry", timeout=10.0)
        game.type_text("Aimer")
        game.key("Return")
        procs.pause(0.5)
        game.key("F10")
        code = game.wait_exit()
        if code != 0:
            raise Failure(f"exit code {code}{game.output()}")
        found = glob.glob(os.path.join(game.dir, "replays", "*.replay"))
        if len(found) != 1:
            raise Failure(f"{len(found)} replays after one game")
        if ctx.keep:
            os.makedirs(ctx.keep, exist_ok=True)
            shutil.copy(found[0], ctx.keep)
        print(f"  {clicks} clicks, replay of {os.path.getsize(found[0])} bytes")
        verify(ctx, found[0])


def case_damaged_files(ctx):
    """--verify and --replay refuse damaged, cut-off and foreign files with
    one line each naming the file, and a non-zero exit; no crash."""
    golden = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "replay", "golden",
                          "desktop-short-game.replay")
    with open(golden, "rb") as f:
        good = f.read()
    damaged = {
        "cut.replay": good[:len(good) // 2],
        "flipped.replay": good[:40] + bytes([good[40] ^ 1]) + good[41:],
        "empty.replay": b"",
        "picture.replay": b"\x89PNG\r\n\x1a\n" + bytes(64),
    }
    paths = []
    for name, data in damaged.items():
        path = os.path.join(ctx.scratch, name)
        with open(path, "wb") as f:
            f.write(data)
        paths.append(path)
    paths += [ctx.scratch, os.path.join(ctx.scratch, "missing.replay")]
    done = procs.run([ctx.program, "--verify", golden, *paths], capture_output=True, text=True, timeout=60,
                     stdin=subprocess.DEVNULL)
    if done.returncode != 1:
        raise Failure(f"--verify exit code {done.returncode}, not 1: {done.stdout}{done.stderr}")
    lines = done.stderr.splitlines()
    if len(lines) != len(paths) or any(not line.startswith(p + ": ") for line, p in zip(lines, paths)):
        raise Failure(f"not one line per damaged file:\n{done.stderr}")
    if not done.stdout.rstrip().endswith(" ok"):
        raise Failure(f"the good file among them did not verify: {done.stdout}")
    for path in paths[:2]:
        watched = procs.run([ctx.program, "--replay", path], capture_output=True, text=True, timeout=30,
                            stdin=subprocess.DEVNULL, env=dict(os.environ, SDL_VIDEODRIVER="dummy"))
        if watched.returncode != 1 or len(watched.stderr.splitlines()) != 1:
            raise Failure(f"--replay {path}: exit {watched.returncode}, said {watched.stderr!r}")


CRAFTED = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "replay", "crafted")
# The one crafted file a real game could make: nobody touched it, its clock
# ticks a hundredth a point, within the bounds.
POSSIBLE = "clock-200000-steps-one-repeat"


def no_sanitizer_report(what, text):
    if "Sanitizer" in text or "runtime error" in text:
        raise Failure(f"{what}: a sanitizer report:\n{text}")


def case_crafted_files(ctx):
    """The crafted replays, whose checksums are right and contents no real
    game makes: --verify and --replay refuse each with one line naming it
    and exit 1; --stats of a folder of them all skips each with one line and
    shows its table of the rest."""
    names = sorted(os.listdir(CRAFTED))
    if len(names) < 2 or POSSIBLE not in names:
        raise Failure(f"the crafted files are missing from {CRAFTED}: {names}")
    folder = os.path.join(ctx.scratch, "crafted")
    os.makedirs(folder, exist_ok=True)
    for name in names:
        shutil.copy(os.path.join(CRAFTED, name), folder)
    refused = [os.path.join(folder, n) for n in names if n != POSSIBLE]
    for path in refused:
        done = procs.run([ctx.program, "--verify", path], capture_output=True, text=True, timeout=60,
                         stdin=subprocess.DEVNULL)
        no_sanitizer_report(f"--verify {path}", done.stderr)
        if done.returncode != 1 or done.stdout or len(done.stderr.splitlines()) != 1 or \
                not done.stderr.startswith(path + ": damaged: "):
            raise Failure(f"--verify {path}: exit {done.returncode}, said {done.stdout!r} {done.stderr!r}")
        watched = procs.run([ctx.program, "--replay", path], capture_output=True, text=True, timeout=60,
                            stdin=subprocess.DEVNULL, env=dict(os.environ, SDL_VIDEODRIVER="dummy"))
        no_sanitizer_report(f"--replay {path}", watched.stderr)
        if watched.returncode != 1 or len(watched.stderr.splitlines()) != 1 or "damaged: " not in watched.stderr:
            raise Failure(f"--replay {path}: exit {watched.returncode}, said {watched.stderr!r}")
    verify(ctx, os.path.join(folder, POSSIBLE))
    cwd = os.path.join(ctx.scratch, "stats")
    os.makedirs(cwd, exist_ok=True)
    done = procs.run([ctx.program, "--stats", folder], capture_output=True, text=True, timeout=120,
                     stdin=subprocess.DEVNULL, cwd=cwd)
    no_sanitizer_report("--stats", done.stderr)
    lines = done.stderr.splitlines()
    skipped = sorted(line.split(": damaged: ")[0] for line in lines)
    if done.returncode != 0 or skipped != sorted(f"Skipped {p}" for p in refused):
        raise Failure(f"--stats exit {done.returncode}, not one line per crafted file:\n{done.stderr}")
    if "Hits by ring" not in done.stdout or "1 game" not in done.stdout:
        raise Failure(f"--stats showed no table of the one game:\n{done.stdout}")


def case_differs(ctx):
    """--verify of copies of a real recording whose result was edited (their
    checksum made right, so they read as whole files): each line names what
    differs, the good files among them still say ok, and the exit is 1."""
    golden = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "replay", "golden",
                          "desktop-short-game.replay")
    with open(golden, "rb") as f:
        good = f.read()
    # The file ends with score (u16), hits (u16), level (u8), picture sum (u64), CRC-32.
    body, result = good[:-17], bytearray(good[-17:-4])
    score, hits, level = int.from_bytes(result[0:2], "little"), int.from_bytes(result[2:4], "little"), result[4]

    def edited(offset, size, value):
        r = bytearray(result)
        r[offset:offset + size] = value.to_bytes(size, "little")
        data = body + bytes(r)
        return data + zlib.crc32(data).to_bytes(4, "little")

    copies = {
        "score.replay": (edited(0, 2, score + 7), f"differs: score {score} (recorded {score + 7})"),
        "hits.replay": (edited(2, 2, hits + 1), f"differs: hits {hits} (recorded {hits + 1})"),
        "level.replay": (edited(4, 1, level + 1), f"differs: level {level} (recorded {level + 1})"),
        "picture.replay": (edited(5, 8, int.from_bytes(result[5:13], "little") ^ 1), "differs: final picture"),
    }
    paths, wanted = [golden], [" ok"]
    for name, (data, said) in copies.items():
        path = os.path.join(ctx.scratch, name)
        with open(path, "wb") as f:
            f.write(data)
        paths.append(path)
        wanted.append("  " + said)
    paths.append(golden)
    wanted.append(" ok")
    done = procs.run([ctx.program, "--verify", *paths], capture_output=True, text=True, timeout=60,
                     stdin=subprocess.DEVNULL)
    if done.returncode != 1:
        raise Failure(f"--verify exit code {done.returncode}, not 1: {done.stdout}{done.stderr}")
    lines = done.stdout.splitlines()
    if done.stderr or len(lines) != len(paths):
        raise Failure(f"not one line per file:\n{done.stdout}{done.stderr}")
    for line, path, end in zip(lines, paths, wanted):
        if not line.startswith(path + ": ") or not line.endswith(end):
            raise Failure(f"{path}: wanted a line ending {end!r}, got {line!r}")
    for path in paths[1:-1]:
        alone = procs.run([ctx.program, "--verify", path], capture_output=True, text=True, timeout=60,
                          stdin=subprocess.DEVNULL)
        if alone.returncode != 1:
            raise Failure(f"--verify {path} alone: exit {alone.returncode}, not 1: {alone.stdout}")


CASES = {"record": case_record, "watch": case_watch, "full_game": case_full_game,
         "damaged_files": case_damaged_files, "crafted_files": case_crafted_files, "differs": case_differs}


class Context(steps.CaseContext):
    def __init__(self, args, case, scratch):
        super().__init__(args, case)
        self.program = args.program
        self.toplist = args.toplist
        self.keep = args.keep
        self.scratch = scratch

    def game(self, toplist=None, **kwargs):
        return desktop.running_game(self.program, toplist or self.toplist, keep_on_failure=self.artifacts,
                                    **kwargs)


def main():
    steps.list_cases_if_asked(CASES)
    parser = steps.case_runner_parser(__doc__, CASES)
    parser.add_argument("--keep", help="copy the replays made here")
    args = parser.parse_args()
    names = steps.chosen_cases(parser, args, CASES)
    args.program = os.path.abspath(args.program)
    with tempfile.TemporaryDirectory(prefix="ringshot-e2e-replay-") as scratch:
        args.toplist = os.path.join(scratch, "Toplist.tpl")
        with open(args.toplist, "wb") as f:
            f.write(bytes(80))
        return steps.run_cases("replay e2e", CASES, names, lambda name: Context(args, name, scratch))


if __name__ == "__main__":
    sys.exit(main())
