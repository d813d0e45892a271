#!/usr/bin/env python3
"""End-to-end tests of ringshot on a real X server.

Usage: desktop_test.py --program PATH [--data DIR] [--artifacts DIR] CASE...
Runs each named case (or all with "all") in an Xvfb of its own; exits 0 when
all pass. The cases are listed in CASES at the bottom.
"""

import os
import signal
import sys
import tempfile
import time

# No bytecode caches in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

import desktop  # noqa: E402
import procs  # noqa: E402
from desktop import (BLACK, DARK_GRAY, LIGHT_BLUE, LIGHT_GREEN, SCREEN_H, SCREEN_W,  # noqa: E402
                     Failure, wait_until)
from steps import (  # noqa: E402
    ENTRY_TEXTS, ENTRY_TEXT_AREA, GAME_SECONDS, LONGEST_LIFETIME, NAME_AT, PARKED, CaseContext,
    arrow_pixels_in_rows, arrow_problems, case_runner_parser, chosen_cases, exit_code_zero,
    find_target, hit_target_centre, inside, layout_problems, list_cases_if_asked, park_pointer,
    pointer_at, read_png, run_cases, start_on_main_screen, status, toplist_record, wait_for_picture)

# ---- steps of these cases ---------------------------------------------------

class Context(CaseContext):
    def __init__(self, args, case):
        super().__init__(args, case)
        self.program = args.program
        self.toplist = args.toplist

    def game(self, toplist=None, **kwargs):
        return desktop.running_game(self.program, toplist or self.toplist,
                                    keep_on_failure=self.artifacts, **kwargs)


# ---- the cases --------------------------------------------------------------

def case_main_screen(ctx):
    """The main screen against its layout; F10 ends with exit code 0."""
    with ctx.game() as game:
        width, height = game.geometry()
        if width % SCREEN_W or height % SCREEN_H or width // SCREEN_W != height // SCREEN_H:
            raise Failure(f"first window size {width}x{height} is no whole multiple of 640x480")
        # 1920 x 1080 holds twice the picture with room for decorations.
        if width // SCREEN_W != 2:
            raise Failure(f"first window size {width}x{height}, expected 1280x960 on 1920x1080")
        picture = start_on_main_screen(game)
        for x, y in ((0, 0), (639, 479), (6, 12)):
            if picture.block_colours(x, y) != {picture.at(x, y)}:
                raise Failure(f"screen pixel ({x},{y}) is not one solid {picture.scale}-pixel block")
        game.key("F10")
        exit_code_zero(game)


def case_pointer_limits(ctx):
    """The arrow never enters the title strip or the status box and reaches
    the field's and the bar's edges."""
    with ctx.game() as game:
        start_on_main_screen(game)
        strip_moves = [((100, 3), (100, 12)), ((1, 0), (6, 12)), ((390, 11), (390, 12)),
                       ((500, 5), (500, 12)), ((630, 0), (624, 12))]
        for (x, y), expected in strip_moves:
            picture = pointer_at(game, x, y, expected,
                                 f"the arrow at {expected} after a move to ({x},{y})")
            stray = arrow_pixels_in_rows(picture.screen(), 0, 11)
            if stray:
                raise Failure(f"arrow pixels in the title strip after a move to ({x},{y}): {stray[:5]}")
        for (x, y), expected in [((3, 300), (6, 300)), ((639, 300), (624, 300)),
                                 ((320, 479), (320, 479)), ((624, 479), (624, 479)),
                                 ((6, 468), (6, 468))]:
            pointer_at(game, x, y, expected, f"the arrow at {expected} after a move to ({x},{y})")
        game.key("F10")
        exit_code_zero(game)


def case_pointer_leaves(ctx):
    """The desktop pointer leaving the window leaves the arrow where it was;
    coming back, it follows again."""
    with ctx.game() as game:
        start_on_main_screen(game)
        desktop.run(["xdotool", "mousemove", "0", "0"], env=game.xserver.env)
        procs.pause(1.0)  # time for a wrong move to show
        screen = game.screenshot().screen()
        problems = arrow_problems(screen, 300, 300) + layout_problems(screen, pointer=(300, 300))
        if problems:
            raise Failure("the arrow moved as the pointer left the window:\n  " + "\n  ".join(problems))
        pointer_at(game, 200, 200, (200, 200), "the arrow at (200,200) after coming back")
        game.key("F10")
        exit_code_zero(game)


def case_letterbox(ctx):
    """A window wider and taller than the picture: bars around it, and the
    pointer over the bars clamps to the edges."""
    with ctx.game() as game:
        start_on_main_screen(game)
        desktop.run(["xdotool", "windowsize", str(game.window), "1500", "1000"], env=game.xserver.env)

        def resized(picture):
            if (picture.width, picture.height) != (1500, 1000):
                return [f"window is {picture.width}x{picture.height}"]
            problems = []
            for wx, wy in ((0, 0), (109, 500), (1499, 999), (700, 19), (1390, 500)):
                if picture.window_pixel(wx, wy) != BLACK:
                    problems.append(f"bar pixel ({wx},{wy}) is {picture.window_pixel(wx, wy):06X}")
            if (picture.scale, picture.left, picture.top) != (2, 110, 20):
                problems.append(f"picture at scale {picture.scale}, ({picture.left},{picture.top})")
            return problems + layout_problems(picture.screen(), pointer=(300, 300))

        game.reference = wait_for_picture(game, resized, "the picture centred with black bars")
        for (wx, wy), expected in [((20, 500), (6, 240)), ((1490, 700), (624, 340)),
                                   ((700, 995), (295, 479)), ((700, 5), (295, 12))]:
            game.move_window_pointer(wx, wy)

            def check(picture, expected=expected):
                screen = picture.screen()
                return arrow_problems(screen, *expected) + layout_problems(screen, pointer=expected)

            wait_for_picture(game, check, f"the arrow at {expected} after a move to window ({wx},{wy})")
        game.key("F10")
        exit_code_zero(game)


# The ways to the screen: damaged rectangles on the window surface (the
# default), and the whole window on every present through SDL's software
# renderer and through SDL's own choice of renderer.
WAYS = (("damage", {}),
        ("whole window, software renderer",
         {"RINGSHOT_PRESENT": "full", "SDL_RENDER_DRIVER": "software", "SDL_FRAMEBUFFER_ACCELERATION": "0"}),
        # Mesa's GL drivers, unloaded before a sanitized build's leak check
        # runs, leave memory behind that no suppression can name.
        ("whole window, SDL's renderer",
         {"RINGSHOT_PRESENT": "full",
          "ASAN_OPTIONS": ":".join(filter(None, (os.environ.get("ASAN_OPTIONS"), "detect_leaks=0")))}))


def case_every_way_same_picture(ctx):
    """Every way to the screen shows the same window pixels: the main screen,
    the top list, and the main screen again in a letterboxed window."""
    seen = {}
    for way, env in WAYS:
        with ctx.game(extra_env=env) as game:
            shots = [start_on_main_screen(game)]
            game.key("F4")
            shots.append(wait_for_picture(game, lambda p: [] if p.rgb != shots[0].rgb else ["still the main screen"],
                                          "the top list"))
            procs.pause(0.3)
            shots[-1] = game.screenshot()
            game.key("Escape")
            desktop.run(["xdotool", "windowsize", str(game.window), "1500", "1000"], env=game.xserver.env)
            shots.append(wait_for_picture(game, lambda p: [] if (p.width, p.height) == (1500, 1000) and
                                          p.rgb != shots[0].rgb else ["not yet resized"], "the letterboxed window"))
            procs.pause(0.3)
            shots[-1] = game.screenshot()
            game.key("F10")
            exit_code_zero(game)
        seen[way] = shots
    first = WAYS[0][0]
    for way, _ in WAYS[1:]:
        for what, a, b in zip(("main screen", "top list", "letterboxed main screen"), seen[first], seen[way]):
            if (a.width, a.height, a.rgb) != (b.width, b.height, b.rgb):
                differing = sum(1 for i in range(0, min(len(a.rgb), len(b.rgb)), 3) if a.rgb[i:i + 3] != b.rgb[i:i + 3])
                raise Failure(f"{what}: {way} shows {b.width}x{b.height} with {differing} pixels unlike {first}'s "
                              f"{a.width}x{a.height}")


def case_screenshot_key(ctx):
    """PrintScreen saves the picture without the arrow as an indexed PNG."""
    with ctx.game() as game:
        start_on_main_screen(game)
        game.key("Print")

        def saved():
            names = [n for n in os.listdir(game.dir) if n.startswith("ringshot-") and n.endswith(".png")]
            return names if names else None

        names = wait_until("a screenshot file", saved, timeout=5.0)
        name = names[0]
        if len(name) != len("ringshot-2026-12-21-231500.png"):
            raise Failure(f"unexpected screenshot name {name}")
        # The picture is saved before the game takes the next key: once it
        # has ended, the file is whole, however slow the machine.
        game.key("F10")
        exit_code_zero(game)
        width, height, depth, colour_type, palette, rows = read_png(os.path.join(game.dir, name))
        if (width, height, colour_type) != (640, 480, 3) or depth not in (4, 8):
            raise Failure(f"{name}: {width}x{height}, colour type {colour_type}, depth {depth}")
        if len(palette) != 16 or palette[0] != DARK_GRAY or palette[10] != LIGHT_GREEN:
            raise Failure(f"{name}: palette {[f'{c:06X}' for c in palette]}")
        screen = [[palette[i] for i in row] for row in rows]
        problems = layout_problems(screen)  # no arrow anywhere
        if problems:
            raise Failure(f"{name} differs from the main screen:\n  " + "\n  ".join(problems))


def signal_case(number):
    """The signal (SIGTERM, or SIGINT as Ctrl+C in the terminal sends it)
    while idle on the main screen ends the game with exit code 0."""
    def case(ctx):
        with ctx.game() as game:
            start_on_main_screen(game)
            game.wait_asleep()
            game.signal(number)
            exit_code_zero(game, timeout=5.0)
    return case


def case_window_close(ctx):
    """Closing the window (WM_DELETE_WINDOW) while idle ends the game with exit
    code 0."""
    with ctx.game() as game:
        start_on_main_screen(game)
        game.wait_asleep()
        game.close_window()
        exit_code_zero(game, timeout=5.0)


def case_hit_target(ctx):
    """F1, a click on the target's centre, and the status box shows 10."""
    with ctx.game() as game:
        start_on_main_screen(game)
        park_pointer(game)
        hit_target_centre(game, ctx.font)
        game.key("F10")
        exit_code_zero(game)


def case_high_score_entry(ctx):
    """A game that beats the fifth score asks for a name; the name, typed with
    an umlaut, goes to rank 5 of the file in code page 437, and nothing else
    in the file changes."""
    head = b"".join(toplist_record(name, score) for name, score in
                    ((b"Annie", 50), (b"Bill", 40), (b"Calamity Jane", 30), (b"Doc", 20)))
    # Bytes past a name's length mean nothing; the new entry must not keep them.
    old_fifth = toplist_record(b"Nobody", 0, filler=0xEE)
    tail = bytes(range(0xF0, 0x100))  # beyond the fifth record: neither read nor written
    name = "Jürgen"
    expected = head + toplist_record(name.encode("cp437"), 10) + tail
    with tempfile.TemporaryDirectory(prefix="ringshot-e2e-list-") as scratch:
        fixture = os.path.join(scratch, "Toplist.tpl")
        with open(fixture, "wb") as f:
            f.write(head + old_fifth + tail)
        with ctx.game(toplist=fixture) as game:
            start_on_main_screen(game)
            park_pointer(game)
            started = hit_target_centre(game, ctx.font)

            def entry_screen(picture):
                screen = picture.screen()
                problems = []
                for (x, y), text in ENTRY_TEXTS:
                    seen = ctx.font.read(screen, x, y, len(text), LIGHT_BLUE, BLACK)
                    if seen != text:
                        problems.append(f"({x},{y}) reads {seen!r}, not {text!r}")
                if not problems:
                    stray = [(x, y) for y in range(SCREEN_H) for x in range(SCREEN_W)
                             if screen[y][x] != BLACK and not inside(ENTRY_TEXT_AREA, x, y)]
                    if stray:
                        problems.append(f"{len(stray)} pixels not black outside the texts, e.g. {stray[:3]}")
                return problems

            # Polled once a second: the game takes two minutes.
            wait_for_picture(game, entry_screen, "the new high score screen",
                             timeout=GAME_SECONDS + LONGEST_LIFETIME + 28 - (time.monotonic() - started),
                             interval=1.0)
            game.type_text(name)

            def name_echoed(picture):
                # One cell more: nothing after the name.
                seen = ctx.font.read(picture.screen(), *NAME_AT, len(name) + 1, LIGHT_BLUE, BLACK)
                return [] if seen == name + " " else [f"the name reads {seen!r}"]

            wait_for_picture(game, name_echoed, f"the typed name {name!r} at {NAME_AT}", timeout=5.0)
            game.key("Return")

            def main_screen_back(picture):
                screen = picture.screen()
                target, problems = find_target(screen)
                if problems:
                    return problems
                return layout_problems(screen, pointer=PARKED, target=target)

            wait_for_picture(game, main_screen_back, "the main screen with an empty status box and a target")
            game.key("F10")
            code = game.wait_exit()
            if code != 0:
                raise Failure(f"exit code {code}, not 0{game.output()}")
            with open(game.toplist_path, "rb") as f:
                written = f.read()
            if written != expected:
                raise Failure("Toplist.tpl after the entry differs:\n"
                              + "\n".join(f"  record {k + 1}: {written[16 * k:16 * k + 16].hex(' ')}"
                                           f"\n  expected: {expected[16 * k:16 * k + 16].hex(' ')}"
                                           for k in range(6)
                                           if written[16 * k:16 * k + 16] != expected[16 * k:16 * k + 16]))


CASES = {
    "main_screen": case_main_screen,
    "pointer_limits": case_pointer_limits,
    "pointer_leaves": case_pointer_leaves,
    "letterbox": case_letterbox,
    "screenshot_key": case_screenshot_key,
    "sigterm": signal_case(signal.SIGTERM),
    "sigint": signal_case(signal.SIGINT),
    "window_close": case_window_close,
    "hit_target": case_hit_target,
    "every_way_same_picture": case_every_way_same_picture,
    "high_score_entry": case_high_score_entry,
}


def main():
    list_cases_if_asked(CASES)
    parser = case_runner_parser(__doc__, CASES)
    parser.add_argument("--data", help="the repository's data folder (for Toplist.tpl)")
    args = parser.parse_args()
    names = chosen_cases(parser, args, CASES)

    with tempfile.TemporaryDirectory(prefix="ringshot-e2e-data-") as scratch:
        shipped = os.path.join(args.data, "Toplist.tpl") if args.data else None
        if shipped and not os.path.exists(shipped):
            parser.error(f"no {shipped}")
        if shipped:
            args.toplist = shipped
        else:
            # Five empty entries.
            args.toplist = os.path.join(scratch, "Toplist.tpl")
            with open(args.toplist, "wb") as f:
                f.write(bytes(80))
        return run_cases("e2e", CASES, names, lambda name: Context(args, name))


if __name__ == "__main__":
    sys.exit(main())
