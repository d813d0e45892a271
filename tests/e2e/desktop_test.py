#!/usr/bin/env python3
"""End-to-end tests of ringshot on a real X server.

Usage: desktop_test.py --program PATH [--data DIR] [--artifacts DIR] CASE...
Runs each named case (or all with "all") in an Xvfb of its own; exits 0 when
all pass. The cases are listed in CASES at the bottom.
"""

import argparse
import os
import re
import signal
import struct
import sys
import tempfile
import time
import traceback
import zlib

# No bytecode caches in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import desktop  # noqa: E402
from desktop import (ARROW_H, ARROW_W, BLACK, BROWN, DARK_GRAY, LIGHT_BLUE,  # noqa: E402
                     LIGHT_GREEN, RED, SCREEN_H, SCREEN_W, WHITE, Failure, wait_until)

HERE = os.path.dirname(os.path.abspath(__file__))

# ---- the main screen as it must look -------------------------------------

FIELD = (6, 12, 624, 468)
BUTTONS = (0, 468, 639, 479)
STATE = (401, 0, 624, 12)
LABELLED_CELLS = (0, 3, 9)
BLANK_CELLS = (1, 2, 4, 5, 6, 7, 8)
TITLE_AREA = (1, 1, 1 + 48 * 8 - 1, 8)


def outline(rect):
    x1, y1, x2, y2 = rect
    for x in range(x1, x2 + 1):
        yield x, y1
        yield x, y2
    for y in range(y1 + 1, y2):
        yield x1, y
        yield x2, y


def frame_pixels():
    """Every pixel of the frames and separators, all of them green."""
    pixels = set()
    for rect in (FIELD, BUTTONS, STATE):
        pixels.update(outline(rect))
    for i in range(1, 10):
        pixels.update((64 * i, y) for y in range(469, 480))
    return pixels


def label_area(cell):
    return (64 * cell + 2, 470, 64 * cell + 2 + 7 * 8 - 1, 477)


def cell_interior(cell):
    """Between the separators and inside the bar's frame."""
    return (64 * cell + 1, 469, 64 * cell + 63 - (1 if cell == 9 else 0), 478)


def inside(rect, x, y):
    x1, y1, x2, y2 = rect
    return x1 <= x <= x2 and y1 <= y <= y2


def arrow_box(x, y):
    return (x, y, x + ARROW_W - 1, y + ARROW_H - 1)


BACKGROUND, FRAME, TEXT = 0, 1, 2


def expected_layout():
    """Per screen pixel: background, frame (green) or text (green or grey)."""
    kinds = [[BACKGROUND] * SCREEN_W for _ in range(SCREEN_H)]
    for area in [TITLE_AREA] + [label_area(c) for c in LABELLED_CELLS]:
        x1, y1, x2, y2 = area
        for y in range(y1, y2 + 1):
            for x in range(x1, x2 + 1):
                kinds[y][x] = TEXT
    for x, y in frame_pixels():
        kinds[y][x] = FRAME
    return kinds


EXPECTED = expected_layout()


def layout_problems(screen, pointer=None, target=None):
    """What differs from the empty main screen; pixels under the arrow at
    pointer (its tip), if given, are left to arrow_problems, and so are the
    pixels of a target with its top-left corner at target."""
    problems = []
    bx1, by1, bx2, by2 = arrow_box(*pointer) if pointer else (-1, -1, -1, -1)
    tx1, ty1, tx2, ty2 = target_box(*target) if target else (-1, -1, -1, -1)

    def note(text):
        if len(problems) < 20:
            problems.append(text)

    for y in range(SCREEN_H):
        row, kinds = screen[y], EXPECTED[y]
        for x in range(SCREEN_W):
            colour, kind = row[x], kinds[x]
            if colour == (LIGHT_GREEN if kind == FRAME else DARK_GRAY):
                continue
            if kind == TEXT and colour == LIGHT_GREEN:
                continue
            if bx1 <= x <= bx2 and by1 <= y <= by2:
                continue
            if tx1 <= x <= tx2 and ty1 <= y <= ty2:
                continue
            if kind == FRAME:
                note(f"frame pixel ({x},{y}) is {colour:06X}, not green")
            elif kind == TEXT:
                note(f"text pixel ({x},{y}) is {colour:06X}")
            else:
                note(f"pixel ({x},{y}) is {colour:06X}, not the dark grey background")

    def greens(rect):
        x1, y1, x2, y2 = rect
        return sum(screen[y][x] == LIGHT_GREEN for y in range(y1, y2 + 1) for x in range(x1, x2 + 1))

    for cell in LABELLED_CELLS:
        if greens(label_area(cell)) == 0:
            note(f"button cell {cell} shows no label")
    for cell in BLANK_CELLS:
        if greens(cell_interior(cell)):
            note(f"blank button cell {cell} shows something green")
    if greens(TITLE_AREA) == 0:
        note("no title at (1,1)")
    return problems


def arrow_problems(screen, x, y):
    """The arrow with its tip at (x, y): a black tip, white and black inside
    its box, nothing else but what lies beneath."""
    problems = []
    if screen[y][x] != BLACK:
        problems.append(f"no black arrow tip at ({x},{y}): {screen[y][x]:06X}")
    x1, y1, x2, y2 = arrow_box(x, y)
    colours = [screen[j][i] for j in range(y1, min(y2, SCREEN_H - 1) + 1)
               for i in range(x1, min(x2, SCREEN_W - 1) + 1)]
    if WHITE not in colours and y2 < SCREEN_H:
        problems.append(f"no white arrow body below ({x},{y})")
    stray = {c for c in colours if c not in (BLACK, WHITE, DARK_GRAY, LIGHT_GREEN)}
    if stray:
        problems.append(f"arrow box at ({x},{y}) holds {sorted(f'{c:06X}' for c in stray)}")
    return problems


def arrow_pixels_in_rows(screen, y1, y2):
    return [(x, y) for y in range(y1, y2 + 1) for x in range(SCREEN_W)
            if screen[y][x] in (BLACK, WHITE)]


# ---- text in the 8 x 8 font -------------------------------------------------

def load_font(path):
    """The 256 glyphs of the program's font, eight row bytes each, leftmost
    pixel in the top bit, read from the C++ table."""
    with open(path, encoding="utf-8") as f:
        source = f.read()
    rows = re.findall(r"\{((?:\s*0x[0-9A-Fa-f]{2}\s*,){7}\s*0x[0-9A-Fa-f]{2})\s*\}", source)
    glyphs = [tuple(int(v, 16) for v in row.split(",")) for row in rows]
    if len(glyphs) != 256:
        raise Failure(f"{path}: found {len(glyphs)} glyphs, not 256")
    return glyphs


class Font:
    def __init__(self, glyphs):
        self.glyphs = glyphs
        # A picture back to its character; for glyphs shared by several codes
        # (the blanks) the printable one wins.
        self.chars = {}
        for code in range(255, -1, -1):
            char = bytes([code]).decode("cp437")
            if glyphs[code] not in self.chars or char.isprintable():
                self.chars[glyphs[code]] = char
        self.chars[glyphs[0x20]] = " "

    def cell(self, screen, x, y, colour, background):
        """The glyph in the cell with its top-left corner at (x, y), or None
        when a pixel there is neither colour nor background."""
        rows = []
        for j in range(8):
            bits = 0
            for i in range(8):
                pixel = screen[y + j][x + i]
                if pixel == colour:
                    bits |= 0x80 >> i
                elif pixel != background:
                    return None
            rows.append(bits)
        return tuple(rows)

    def read(self, screen, x, y, length, colour, background):
        """length characters of text at (x, y): a character the font does not
        hold, or a cell with a stray colour, reads as '?'."""
        text = ""
        for k in range(length):
            glyph = self.cell(screen, x + 8 * k, y, colour, background)
            text += self.chars.get(glyph, "?")
        return text


# ---- the target on the field ------------------------------------------------

TARGET_SIZE = 81
FIELD_INTERIOR = (7, 13, 623, 467)
TARGET_CORNERS = (7, 13, 542, 386)  # where its top-left corner may lie


def target_box(x, y):
    return (x, y, x + TARGET_SIZE - 1, y + TARGET_SIZE - 1)


def find_target(screen):
    """The target's top-left corner from its red and brown discs, and a list
    of what is wrong with what was found."""
    x1, y1, x2, y2 = FIELD_INTERIOR
    xs, ys = [], []
    for y in range(y1, y2 + 1):
        row = screen[y]
        for x in range(x1, x2 + 1):
            if row[x] == RED or row[x] == BROWN:
                xs.append(x)
                ys.append(y)
    if not xs:
        return None, ["no red or brown pixels on the field"]
    left, right, top, bottom = min(xs), max(xs), min(ys), max(ys)
    # The discs inside the white outline of radius 30.
    if not (57 <= right - left + 1 <= 61 and 57 <= bottom - top + 1 <= 61):
        return None, [f"red and brown pixels span ({left},{top})-({right},{bottom}), no single target"]
    cx, cy = (left + right) // 2, (top + bottom) // 2
    problems = []
    # The cross hair reaches beyond the outer disc.
    for x, y in ((cx - 35, cy), (cx + 35, cy), (cx, cy - 35), (cx, cy + 35)):
        if screen[y][x] != WHITE:
            problems.append(f"cross hair pixel ({x},{y}) of the target at ({cx},{cy}) is {screen[y][x]:06X}")
    tx, ty = cx - 40, cy - 40
    if not inside(TARGET_CORNERS, tx, ty):
        problems.append(f"target corner ({tx},{ty}) lies outside {TARGET_CORNERS}")
    return (tx, ty), problems


# ---- steps the cases share -------------------------------------------------

class Context:
    def __init__(self, args, case):
        self.program = args.program
        self.toplist = args.toplist
        self.font = args.font
        self.artifacts = os.path.join(args.artifacts, case) if args.artifacts else None

    def game(self, toplist=None, **kwargs):
        return desktop.running_game(self.program, toplist or self.toplist,
                                    keep_on_failure=self.artifacts, **kwargs)


def wait_for_picture(game, check, what, timeout=10.0, interval=0.2):
    """Screenshots until check(picture) gives no problems."""
    last = {"problems": ["no screenshot taken"]}

    def probe():
        picture = game.screenshot()
        problems = check(picture)
        last["problems"] = problems
        last["picture"] = picture
        return picture if not problems else None

    try:
        return wait_until(what, probe, timeout=timeout, interval=interval)
    except Failure as failure:
        raise Failure(f"{failure}:\n  " + "\n  ".join(last["problems"])) from None


def pointer_at(game, x, y, expected, what):
    """Moves the desktop pointer over screen pixel (x, y); the arrow must
    show with its tip at expected, the rest of the screen unchanged."""
    game.move_to(x, y, game.reference)

    def check(picture):
        screen = picture.screen()
        return arrow_problems(screen, *expected) + layout_problems(screen, pointer=expected)

    return wait_for_picture(game, check, what)


def start_on_main_screen(game):
    """Waits for the main screen with the arrow at a known place, and keeps
    the window's geometry for pointer moves."""
    game.reference = game.screenshot()
    return pointer_at(game, 300, 300, (300, 300), "the main screen with the arrow at (300,300)")


PARKED = (300, 479)  # the arrow's tip on the bar's bottom edge, its body off the screen


def park_pointer(game):
    """Moves the arrow off the field so that it covers no target."""
    game.move_to(*PARKED, game.reference)


# ---- the status box ---------------------------------------------------------

TIME_AT = (403, 2)
LABEL_AT = (445, 2)
SCORE_AT = (511, 2)
SCORE_CELLS = 14  # up to the box's right edge


def status(font, screen):
    """The time, the label and the score as the status box shows them."""
    def read(at, length):
        return font.read(screen, *at, length, LIGHT_GREEN, DARK_GRAY)
    return read(TIME_AT, 5), read(LABEL_AT, 8), read(SCORE_AT, SCORE_CELLS)


def score_shown(font, screen):
    """The score if it stands alone at its place, else what the cells read."""
    text = status(font, screen)[2]
    digits = text.rstrip(" ")
    return digits if digits.isdigit() and " " not in digits else repr(text)


def start_game_with_target(game, font):
    """F1 and the first screenshot with a fresh game and a target on it: the
    time at 02:00 or 01:59, the score 0. Returns the target's corner and when
    F1 was pressed."""
    game.key("F1")
    started = time.monotonic()
    seen = {}

    def check(picture):
        screen = picture.screen()
        clock, label, score = status(font, screen)
        problems = []
        if clock not in ("02:00", "01:59") or label != " Points:" or score != "0".ljust(SCORE_CELLS):
            problems.append(f"status box reads {clock!r} {label!r} {score!r}")
        seen["target"], target_problems = find_target(screen)
        return problems + target_problems

    wait_for_picture(game, check, "a new game with 02:00, score 0 and a target", timeout=5.0,
                     interval=0.05)
    return seen["target"], started


def hit_target_centre(game, font, attempts=4):
    """Starts a game and clicks the centre of its target: the score must read
    10. A target that jumps on before the click is seen gets a fresh game.
    Returns when the game that scored was started."""
    late = []
    for _ in range(attempts):
        (tx, ty), started = start_game_with_target(game, font)
        game.click(tx + 40, ty + 40, picture=game.reference)
        clicked = time.monotonic()
        while True:
            screen = game.screenshot().screen()
            after = time.monotonic() - clicked
            score = score_shown(font, screen)
            now, _ = find_target(screen)
            if score == "10":
                park_pointer(game)
                return started
            where = f"the target at ({tx},{ty}), centre ({tx + 40},{ty + 40})"
            if score != "0":
                raise Failure(f"a click on {where} scored {score}, not 10 "
                              f"(target now at {now}, {after:.1f} s after the click)")
            if now != (tx, ty):
                late.append(f"{where} went to {now} unhit, {after:.1f} s after the click")
                break
            # The target has two seconds to live: while it is still there a
            # little before then, the click has been seen and missed.
            if after >= 1.8:
                raise Failure(f"a click on {where} was not scored: the score still reads 0 "
                              f"{after:.1f} s after the click, with the target still there")
        park_pointer(game)
    raise Failure("no target stayed long enough to be hit:\n  " + "\n  ".join(late))


def exit_code_zero(game, timeout=10.0):
    code = game.wait_exit(timeout)
    if code != 0:
        raise Failure(f"exit code {code}, not 0{game.output()}")
    if not game.toplist_unchanged():
        raise Failure("Toplist.tpl changed")


def read_png(path):
    """An indexed PNG: (width, height, bit depth, colour type, palette as
    0xRRGGBB, rows of indices)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise Failure(f"{path} is not a PNG")
    pos, chunks = 8, {}
    idat = b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IDAT":
            idat += body
        else:
            chunks[kind] = body
    width, height, depth, colour_type = struct.unpack(">IIBB", chunks[b"IHDR"][:10])
    plte = chunks.get(b"PLTE", b"")
    palette = [(plte[i] << 16) | (plte[i + 1] << 8) | plte[i + 2] for i in range(0, len(plte), 3)]
    raw = zlib.decompress(idat)
    stride = (width * depth + 7) // 8
    rows, prev = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            left = line[i - 1] if i else 0
            up, up_left = prev[i], prev[i - 1] if i else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - up_left
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - up_left)
                pred = left if pa <= pb and pa <= pc else (up if pb <= pc else up_left)
                line[i] = (line[i] + pred) & 255
        prev = line
        per_byte = 8 // depth
        indices = []
        for x in range(width):
            byte = line[x // per_byte]
            shift = 8 - depth * (x % per_byte + 1)
            indices.append((byte >> shift) & ((1 << depth) - 1))
        rows.append(indices)
    return width, height, depth, colour_type, palette, rows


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
        time.sleep(1.0)  # time for a wrong move to show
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
            time.sleep(0.3)
            shots[-1] = game.screenshot()
            game.key("Escape")
            desktop.run(["xdotool", "windowsize", str(game.window), "1500", "1000"], env=game.xserver.env)
            shots.append(wait_for_picture(game, lambda p: [] if (p.width, p.height) == (1500, 1000) and
                                          p.rgb != shots[0].rgb else ["not yet resized"], "the letterboxed window"))
            time.sleep(0.3)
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
        time.sleep(0.5)  # the file is written in one go; let it close
        width, height, depth, colour_type, palette, rows = read_png(os.path.join(game.dir, name))
        if (width, height, colour_type) != (640, 480, 3) or depth not in (4, 8):
            raise Failure(f"{name}: {width}x{height}, colour type {colour_type}, depth {depth}")
        if len(palette) != 16 or palette[0] != DARK_GRAY or palette[10] != LIGHT_GREEN:
            raise Failure(f"{name}: palette {[f'{c:06X}' for c in palette]}")
        screen = [[palette[i] for i in row] for row in rows]
        problems = layout_problems(screen)  # no arrow anywhere
        if problems:
            raise Failure(f"{name} differs from the main screen:\n  " + "\n  ".join(problems))
        game.key("F10")
        exit_code_zero(game)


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


def toplist_record(name, score, filler=0):
    """One 16-byte record: length, 13 name bytes, little-endian score."""
    data = bytes([len(name)]) + name + bytes([filler]) * (13 - len(name))
    return data + bytes([score & 0xFF, score >> 8])


GAME_SECONDS = 120
LONGEST_LIFETIME = 2  # the game's end waits for the current target to go
ENTRY_TEXTS = (((231, 60), "You have new highscore!"), ((255, 80), "Input your name:"))
ENTRY_TEXT_AREA = (231, 60, 231 + 23 * 8 - 1, 87)
NAME_AT = (271, 100)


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


def case_runner_parser(doc, cases):
    """The command line every case runner takes: the program, where to keep
    the screenshots of failed cases, the font to read text with, the cases."""
    parser = argparse.ArgumentParser(description=doc.splitlines()[0])
    parser.add_argument("--program", required=True, help="the ringshot binary")
    parser.add_argument("--artifacts", help="where screenshots of failed cases go")
    parser.add_argument("--font", default=os.path.join(HERE, "..", "..", "src", "platform", "Font8x8.cpp"),
                        help="the program's font table, to read text off the screen")
    parser.add_argument("cases", nargs="+", help=f"cases to run: {', '.join(cases)} or all")
    return parser


def chosen_cases(parser, args, cases):
    """The names of the cases asked for; the font loaded for reading text."""
    names = list(cases) if args.cases == ["all"] else args.cases
    unknown = [n for n in names if n not in cases]
    if unknown:
        parser.error(f"unknown case(s): {', '.join(unknown)}")
    args.font = Font(load_font(args.font))
    return names


def main():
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
        failed = 0
        for name in names:
            started = time.monotonic()
            try:
                CASES[name](Context(args, name))
                print(f"PASS {name} ({time.monotonic() - started:.1f} s)")
            except Exception:  # report every kind of failure, then go on
                failed += 1
                print(f"FAIL {name}")
                traceback.print_exc()
                if args.artifacts:
                    print(f"  screenshots and output kept in {os.path.join(args.artifacts, name)}")
        print(f"e2e: {len(names) - failed} passed, {failed} failed")
        return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
