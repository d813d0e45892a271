#!/usr/bin/env python3
"""Faults from outside, on the real program in Xvfb: quitting by signal or by
closing the window on every screen, SIGTERM as the first picture shows, the
top-list file deleted, replaced or made read-only while the game runs, the
disk full or the file size limited during a save, and the X server going
away.

Usage: faults_test.py --program PATH --clock-shift LIB [--artifacts DIR] CASE...

The saves need a finished game with a new high score. A game lasts two
minutes; the preloaded library LIB moves the game's monotonic clock forward
on request, so a test hits one target and then ends the game at once.
"""

import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile

# No bytecode caches in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

import desktop  # noqa: E402
import procs  # noqa: E402
import steps  # noqa: E402
from desktop import BLACK, LIGHT_BLUE, LIGHT_GREEN, Failure, wait_until  # noqa: E402

# Five entries without points: any hit makes a new high score, and a save
# changes every record, so a half-written list shows.
OLD_NAMES = (b"Eve", b"Fay", b"Gus", b"Hal", b"Ivy")
OLD_LIST = b"".join(steps.toplist_record(name, 0) for name in OLD_NAMES)
NAME = "Ann"
# What a save of the name after one hit on the bull's-eye writes.
SAVED_LIST = steps.toplist_record(NAME.encode(), 10) + OLD_LIST[:64]
ZEROS = bytes(80)


class ClockShift:
    """The file the preloaded library reads its shift of the clock from."""

    def __init__(self, library):
        self.library = library
        self.file = tempfile.NamedTemporaryFile(prefix="ringshot-clock-")
        self.file.write(bytes(8))
        self.file.flush()

    def env(self):
        env = {"LD_PRELOAD": self.library, "RINGSHOT_CLOCK_SHIFT": self.file.name}
        # A sanitizer build wants its run-time first; ours only wraps one call.
        asan = os.environ.get("ASAN_OPTIONS", "")
        env["ASAN_OPTIONS"] = (asan + ":" if asan else "") + "verify_asan_link_order=0"
        return env

    def forward(self, seconds):
        os.pwrite(self.file.fileno(), struct.pack("<q", int(seconds * 1e9)), 0)


class Context(steps.CaseContext):
    def __init__(self, args, case):
        super().__init__(args, case)
        self.program = args.program
        self.clock = ClockShift(args.clock_shift)
        self.scratch = tempfile.TemporaryDirectory(prefix="ringshot-faults-")
        self.toplist = os.path.join(self.scratch.name, "Toplist.tpl")
        with open(self.toplist, "wb") as f:
            f.write(OLD_LIST)

    def game(self, work_dir=None):
        return desktop.running_game(self.program, self.toplist, keep_on_failure=self.artifacts,
                                    extra_env=self.clock.env(), work_dir=work_dir)

    def close(self):
        self.scratch.cleanup()
        self.clock.file.close()


def reads(ctx, screen, at, text, colour, background):
    return ctx.font.read(screen, *at, len(text), colour, background) == text


# ---- getting to each screen ----------------------------------------------------

def to_main(ctx, game):
    steps.start_on_main_screen(game)
    game.wait_asleep()


def to_game(ctx, game):
    steps.start_on_main_screen(game)
    steps.park_pointer(game)
    steps.start_game_with_target(game, ctx.font)


def to_toplist(ctx, game):
    steps.start_on_main_screen(game)
    game.key("F4")
    steps.wait_for_picture(
        game, lambda p: [] if reads(ctx, p.screen(), (279, 60), "Top scores:", LIGHT_BLUE, BLACK)
        else ["no \"Top scores:\" at (279,60)"], "the top-list screen")
    game.wait_asleep()


def to_name_entry(ctx, game):
    """A hit on the bull's-eye, then the clock two minutes on: the game ends
    with a new high score and asks for the name."""
    steps.start_on_main_screen(game)
    steps.park_pointer(game)
    steps.hit_target_centre(game, ctx.font)
    ctx.clock.forward(steps.GAME_SECONDS + 10)
    steps.wait_for_picture(
        game, lambda p: [] if reads(ctx, p.screen(), (255, 80), "Input your name:", LIGHT_BLUE, BLACK)
        else ["no \"Input your name:\" at (255,80)"], "the name entry", timeout=10.0)
    game.wait_asleep()


HELD_CELL = (96, 474)  # in cell 1, which has no command


def to_held_button(ctx, game):
    """The left button held down on a cell of the bar: the game waits for
    its release with the cell lit."""
    steps.start_on_main_screen(game)
    game.move_to(*HELD_CELL, game.reference)
    desktop.run(["xdotool", "mousedown", "1"], env=game.xserver.env)
    steps.wait_for_picture(
        game, lambda p: [] if p.at(70, 472) == LIGHT_GREEN else [f"cell 1 is {p.at(70, 472):06X}, not lit"],
        "cell 1 lit while the button is held")
    game.wait_asleep()


TYPED = NAME[:2]


def to_name_typed(ctx, game):
    """The name entry with part of a name typed."""
    to_name_entry(ctx, game)
    game.type_text(TYPED)
    steps.wait_for_picture(
        game, lambda p: [] if reads(ctx, p.screen(), steps.NAME_AT, TYPED, LIGHT_BLUE, BLACK)
        else [f"no \"{TYPED}\" typed at {steps.NAME_AT}"], "the name typed so far")
    game.wait_asleep()


SCREENS = {"main": to_main, "game": to_game, "toplist": to_toplist, "entry": to_name_entry,
           "typed": to_name_typed, "held": to_held_button}

# What the list holds after a quit from each screen: a name typed so far is
# saved as Enter would save it; with no name there is no entry.
AFTER_QUIT = {"typed": steps.toplist_record(TYPED.encode(), 10) + OLD_LIST[:64]}


def quit_case(screen, how):
    """Reaches the screen, quits from outside: exit code 0, and the file as
    it was, or holding the name typed so far."""
    def case(ctx):
        with ctx.game() as game:
            SCREENS[screen](ctx, game)
            if how == "close":
                game.close_window()
            else:
                game.signal(how)
            steps.exit_code_zero(game, timeout=5.0, list_kept=screen not in AFTER_QUIT)
            wanted = AFTER_QUIT.get(screen, OLD_LIST)
            written = file_bytes(game.toplist_path)
            if written != wanted:
                raise Failure(f"after the quit the list holds {written.hex(' ')},"
                              f" not {wanted.hex(' ')}{game.output()}")
    case.__doc__ = f"{quit_case.__doc__} ({screen}, {how})"
    return case


# ---- SIGTERM the moment the first picture shows ---------------------------------

STARTS = 20


def case_sigterm_at_first_picture(ctx):
    """SIGTERM the moment the game's first picture reaches the X server, just
    as the game goes to sleep on its main screen, start after start: each
    ends at once with exit code 0 and the list as it was (a signal landing
    just before the wait must not wait for input, which never comes)."""
    with desktop.XServer() as xserver, desktop.ScreenPixels(xserver.display) as pixels:
        corner = None
        for start in range(STARTS + 1):
            game = desktop.Game(ctx.program, xserver, ctx.toplist)
            try:
                if corner is None:
                    # A first start shows where on the screen the field's
                    # light green corner lands, start after start.
                    game.find_window()
                    x, y, _, _ = game.placement()
                    picture = game.screenshot()
                    half = picture.scale // 2
                    corner = (x + picture.left + steps.FIELD[0] * picture.scale + half,
                              y + picture.top + steps.FIELD[1] * picture.scale + half)
                    wait_until("the field's corner on the screen",
                               lambda: pixels.at(*corner) == LIGHT_GREEN)
                else:
                    wait_until(f"the picture of start {start}", lambda: pixels.at(*corner) == LIGHT_GREEN,
                               timeout=20.0, interval=0.0005)
                game.signal(signal.SIGTERM)
                try:
                    steps.exit_code_zero(game)
                except Failure as failure:
                    raise Failure(f"start {start} of {STARTS}, SIGTERM as its first picture showed:"
                                  f" {failure}{game.output()}") from None
            finally:
                game.stop()
                shutil.rmtree(game.dir, ignore_errors=True)
            # Its window gone, before the next one comes.
            wait_until("the window gone", lambda: pixels.at(*corner) != LIGHT_GREEN)


# ---- the file under the running game ------------------------------------------

def enter_name_and_quit(game):
    game.type_text(NAME)
    game.key("Return")


def file_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def final_code(game, timeout=10.0):
    """The exit code after the save: the game goes on after a good save and
    is then ended with F10; a failed save ends it by itself."""
    try:
        return procs.wait(game.process, 2.0, kill=False)
    except procs.TimedOut:
        pass
    steps.park_pointer(game)
    game.key("F10")
    return game.wait_exit(timeout)


def file_changed_case(change, check):
    """The list's name changed while the name entry waits: nothing crashes,
    and the exit code, the report and the folder are what check says."""
    def case(ctx):
        with ctx.game() as game:
            to_name_entry(ctx, game)
            change(game.toplist_path)
            enter_name_and_quit(game)
            code = final_code(game)
            problems = check(game.toplist_path, code, game.output())
            if problems:
                raise Failure("; ".join(problems) + game.output())
    return case


def expect(code_wanted, path_check):
    def check(path, code, output):
        problems = [] if code == code_wanted else [f"exit code {code}, not {code_wanted}"]
        return problems + path_check(path, output)
    return check


LOST_REPORT = "Toplist.tpl was deleted or replaced while the game ran"


def no_entry(path, output):
    # The save went to the open, nameless file: the player must be told.
    problems = [f"{path} exists again"] if os.path.lexists(path) else []
    return problems + ([] if LOST_REPORT in output else ["the lost entry was not reported"])


def folder_untouched(path, output):
    problems = [f"{path} is no longer an empty folder"] if not os.path.isdir(path) or os.listdir(path) else []
    return problems + ([] if LOST_REPORT in output else ["the lost entry was not reported"])


def saved_whole(path, output):
    data = file_bytes(path)
    return [] if data == SAVED_LIST else [f"the file holds {data.hex()}, not {SAVED_LIST.hex()}"]


def make_read_only(path):
    os.chmod(path, 0o444)


def replace_by_folder(path):
    os.remove(path)
    os.mkdir(path)


# ---- a full disk and a file size limit ----------------------------------------

def need_root(why):
    if os.geteuid() != 0:
        raise steps.Skip(f"needs root to {why}")


def case_disk_full(ctx, needs_space):
    """The top list on a tiny file system filled to the brim at the name
    entry. An ordinary file system overwrites the list in its own block and
    needs no space: the save succeeds, whole. A file system that writes
    every change to fresh blocks (copy-on-write) needs space for it: the
    test makes the list's block a hole (reading as zeros), and the save must
    then end with exit code 101 and leave the zeros as they were."""
    need_root("mount a small tmpfs")
    with tempfile.TemporaryDirectory(prefix="ringshot-disk-") as disk, \
            tempfile.TemporaryDirectory(prefix="ringshot-faults-dir-", ignore_cleanup_errors=True) as work:
        try:
            desktop.run(["mount", "-t", "tmpfs", "-o", "size=64k,mode=0700", "ringshot-test", disk])
        except subprocess.CalledProcessError as refused:
            # Root in a container may lack the right to mount.
            raise steps.Skip(f"cannot mount a small tmpfs: {refused.stderr.strip()}") from None
        try:
            # The game's folder, with its screenshots and output, stays on
            # the ordinary disk; only the list lives on the small one.
            os.symlink(os.path.join(disk, "Toplist.tpl"), os.path.join(work, "Toplist.tpl"))
            with ctx.game(work_dir=work) as game:
                to_name_entry(ctx, game)
                target = os.path.join(disk, "Toplist.tpl")
                if needs_space:
                    os.truncate(target, 0)
                    os.truncate(target, len(ZEROS))
                fill(disk)
                enter_name_and_quit(game)
                code = final_code(game)
                data = file_bytes(target)
                if needs_space:
                    if code != 101 or data != ZEROS:
                        raise Failure(f"exit code {code} (not 101), the file {data.hex()}{game.output()}")
                    if "Runtime error 101 at write of Toplist.tpl." not in game.output():
                        raise Failure(f"no report of the failed write{game.output()}")
                elif code != 0 or data != SAVED_LIST:
                    raise Failure(f"exit code {code} (not 0), the file {data.hex()}{game.output()}")
        finally:
            procs.run(["umount", "-l", disk], check=False, timeout=60)


def fill(folder):
    fd = os.open(os.path.join(folder, "filler"), os.O_WRONLY | os.O_CREAT, 0o600)
    try:
        while True:
            os.write(fd, bytes(4096))
    except OSError:
        pass
    finally:
        os.close(fd)
    # Not even one more byte fits.
    try:
        with open(os.path.join(folder, "probe"), "wb") as f:
            f.write(b"x")
            f.flush()
            os.fsync(f.fileno())
    except OSError:
        return
    raise Failure(f"{folder} still takes data after filling it")


SIZE_LIMIT = 60  # past the report's first line on stderr, short of the list


def case_size_limit(ctx):
    """A file size limit (ulimit -f) below the list's 80 bytes, set on the
    running game at the name entry: the save is cut short. Exit code 101
    with its report, and the file holds the old list, never the first part
    of the new one."""
    with ctx.game() as game:
        to_name_entry(ctx, game)
        desktop.run(["prlimit", "--pid", str(game.process.pid), f"--fsize={SIZE_LIMIT}:{SIZE_LIMIT}"])
        enter_name_and_quit(game)
        code = final_code(game)
        data = file_bytes(game.toplist_path)
        problems = []
        if code != 101:
            problems.append(f"exit code {code}, not 101" + (" (killed by a signal)" if code < 0 else ""))
        if data != OLD_LIST:
            problems.append(f"the file holds {data.hex()}: " +
                            ("the new list, whole" if data == SAVED_LIST else "a mix of the old and new lists"))
        if "Runtime error 101 at write of Toplist.tpl." not in game.output():
            problems.append("no report of the failed write")
        if problems:
            raise Failure("; ".join(problems) + game.output())


# ---- the display goes away ------------------------------------------------------

def case_display_lost(ctx):
    """The X server dies under the running game: the game ends at once with
    a non-zero exit code and says on stderr which display it lost."""
    with ctx.game() as game:
        steps.start_on_main_screen(game)
        game.wait_asleep()
        game.xserver.process.kill()
        try:
            code = procs.wait(game.process, 10.0)
        except procs.TimedOut:
            raise Failure("the game hangs after its display went away") from None
        output = game.output()
        if code == 0:
            raise Failure(f"exit code 0 after losing the display{output}")
        if game.xserver.display not in output:
            raise Failure(f"the game's output does not name the display {game.xserver.display}"
                          f" (exit code {code}){output}")


# ---- no display at all ---------------------------------------------------------

def case_no_display(ctx):
    """Started with no display and no session (no DISPLAY, WAYLAND_DISPLAY,
    XDG_RUNTIME_DIR): exit code 1, and the player reads the game's two lines
    only: the clear one and the game's own BGI error."""
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "SDL_VIDEODRIVER")}
    try:
        run = procs.run([ctx.program], cwd=ctx.scratch.name, env=env, capture_output=True,
                        timeout=30.0, check=False)
    except procs.TimedOut:
        raise Failure("the game hangs with no display") from None
    lines = (run.stderr + run.stdout).decode(errors="replace").splitlines()
    wanted = ["Cannot open a window: no display found (SDL chose the offscreen video driver)",
              "BGI Error: Graphics not initialized (use InitGraph)"]
    if run.returncode != 1 or lines != wanted:
        raise Failure(f"exit code {run.returncode} and the lines {lines}, not 1 and {wanted}")


CASES = {f"quit_{screen}_{name}": quit_case(screen, how)
         for screen in ("game", "toplist", "entry", "typed")
         for name, how in (("sigterm", signal.SIGTERM), ("sigint", signal.SIGINT))}
CASES.update({f"close_{screen}": quit_case(screen, "close")
              for screen in ("game", "toplist", "entry", "typed", "held")})
CASES.update({
    "sigterm_at_first_picture": case_sigterm_at_first_picture,
    "list_deleted": file_changed_case(os.remove, expect(2, no_entry)),
    "list_replaced_by_folder": file_changed_case(replace_by_folder, expect(2, folder_untouched)),
    "list_read_only": file_changed_case(make_read_only, expect(0, saved_whole)),
    "disk_full_in_place": lambda ctx: case_disk_full(ctx, needs_space=False),
    "disk_full_needs_space": lambda ctx: case_disk_full(ctx, needs_space=True),
    "size_limit": case_size_limit,
    "display_lost": case_display_lost,
    "no_display": case_no_display,
})


def main():
    steps.list_cases_if_asked(CASES)
    parser = steps.case_runner_parser(__doc__, CASES)
    parser.add_argument("--clock-shift", required=True, help="the preloaded clock-shift library")
    args = parser.parse_args()
    names = steps.chosen_cases(parser, args, CASES)
    args.clock_shift = os.path.abspath(args.clock_shift)
    return steps.run_cases("faults", CASES, names, lambda name: Context(args, name), skips=True)


if __name__ == "__main__":
    sys.exit(main())
