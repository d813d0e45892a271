"""What the end-to-end tests and the measurements share about the running
program's screen: the main screen's layout and how to check it, the arrow,
text in the game's font, the target, the status box, the steps that bring a
game to a screen, top-list records, and the case runners' command line.
"""

import argparse
import json
import os
import struct
import sys
import time
import traceback
import zlib

import desktop
from desktop import (ARROW_H, ARROW_W, BLACK, BROWN, DARK_GRAY, LIGHT_BLUE,  # noqa: F401
                     LIGHT_GREEN, RED, SCREEN_H, SCREEN_W, WHITE, Failure, wait_until)

HERE = os.path.dirname(os.path.abspath(__file__))

# ---- the main screen as it must look -------------------------------------

# The engine's layout as plain data (a unit test holds it to the engine).
with open(os.path.join(HERE, "..", "..", "src", "engine", "Layout.json"), encoding="utf-8") as _f:
    LAYOUT = json.load(_f)
FIELD = tuple(LAYOUT["field"])
BUTTONS = tuple(LAYOUT["buttons"])
STATE = tuple(LAYOUT["state"])
CELL_W = LAYOUT["buttonCellWidth"]
LABEL_ROW = LAYOUT["labelRow"]
LABEL_INSET = LAYOUT["labelInset"]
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
        pixels.update((CELL_W * i, y) for y in range(BUTTONS[1] + 1, BUTTONS[3] + 1))
    return pixels


def label_area(cell):
    x = CELL_W * cell + LABEL_INSET
    return (x, LABEL_ROW, x + 7 * 8 - 1, LABEL_ROW + 7)


def cell_interior(cell):
    """Between the separators and inside the bar's frame."""
    return (CELL_W * cell + 1, BUTTONS[1] + 1, CELL_W * cell + CELL_W - 1 - (1 if cell == 9 else 0), BUTTONS[3] - 1)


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
    pixel in the top bit, from the generator's plain data."""
    with open(path, encoding="utf-8") as f:
        glyphs = [tuple(rows) for rows in json.load(f)]
    if len(glyphs) != 256 or any(len(g) != 8 for g in glyphs):
        raise Failure(f"{path}: not 256 glyphs of 8 rows")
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


def exit_code_zero(game, timeout=10.0, list_kept=True):
    """The game ends with exit code 0 and, unless list_kept is false, leaves
    Toplist.tpl as it was."""
    code = game.wait_exit(timeout)
    if code != 0:
        raise Failure(f"exit code {code}, not 0{game.output()}")
    if list_kept and not game.toplist_unchanged():
        raise Failure("Toplist.tpl changed")


def png_rows(path):
    """A PNG without interlace, bit depth 8 or less: (width, height, bit depth,
    colour type, palette as 0xRRGGBB, its rows unfiltered as bytes)."""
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
    width, height, depth, colour_type, _, _, interlace = struct.unpack(">IIBBBBB", chunks[b"IHDR"])
    if depth > 8 or interlace != 0:
        raise Failure(f"{path}: bit depth {depth}, interlace {interlace}; only 8 bits or less without interlace are read")
    plte = chunks.get(b"PLTE", b"")
    palette = [(plte[i] << 16) | (plte[i + 1] << 8) | plte[i + 2] for i in range(0, len(plte), 3)]
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour_type]
    # The filters look back one whole pixel, or one byte below 8 bits a pixel.
    back = max(1, channels * depth // 8)
    raw = zlib.decompress(idat)
    stride = (width * channels * depth + 7) // 8
    rows, prev = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            left = line[i - back] if i >= back else 0
            up, up_left = prev[i], prev[i - back] if i >= back else 0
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
        rows.append(bytes(line))
    return width, height, depth, colour_type, palette, rows


def read_png(path):
    """An indexed PNG: (width, height, bit depth, colour type, palette as
    0xRRGGBB, rows of indices)."""
    width, height, depth, colour_type, palette, lines = png_rows(path)
    per_byte = 8 // depth
    rows = []
    for line in lines:
        indices = []
        for x in range(width):
            byte = line[x // per_byte]
            shift = 8 - depth * (x % per_byte + 1)
            indices.append((byte >> shift) & ((1 << depth) - 1))
        rows.append(indices)
    return width, height, depth, colour_type, palette, rows


def toplist_record(name, score, filler=0):
    """One 16-byte record: length, 13 name bytes, little-endian score."""
    data = bytes([len(name)]) + name + bytes([filler]) * (13 - len(name))
    return data + bytes([score & 0xFF, score >> 8])


GAME_SECONDS = 120
LONGEST_LIFETIME = 2  # the game's end waits for the current target to go
ENTRY_TEXTS = (((231, 60), "You have new highscore!"), ((255, 80), "Input your name:"))
ENTRY_TEXT_AREA = (231, 60, 231 + 23 * 8 - 1, 87)
NAME_AT = (271, 100)



def list_cases_if_asked(cases):
    """With --list alone, prints the case names one a line and exits: CTest
    takes its list of tests from there."""
    if sys.argv[1:] == ["--list"]:
        print("\n".join(cases))
        sys.exit(0)


def case_runner_parser(doc, cases):
    """The command line every case runner takes: the program, where to keep
    the screenshots of failed cases, the font to read text with, the cases."""
    parser = argparse.ArgumentParser(description=doc.splitlines()[0])
    parser.add_argument("--program", required=True, help="the ringshot binary")
    parser.add_argument("--artifacts", help="where screenshots of failed cases go")
    parser.add_argument("--font", default=os.path.join(HERE, "..", "..", "src", "platform", "Font8x8.json"),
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


class Skip(Exception):
    """A case that cannot run here (it needs root, say): neither passed nor
    failed."""


class CaseContext:
    """What every case gets: the font to read text with and the folder for
    the screenshots and output of its failed games. close() runs after the
    case, however it ended."""

    def __init__(self, args, case):
        self.font = args.font
        self.artifacts = os.path.join(args.artifacts, case) if args.artifacts else None

    def close(self):
        pass


def run_cases(prefix, cases, names, context, skips=False):
    """Runs each named case with a context(name) of its own, one line for
    each, and a summary line "PREFIX: N passed, M failed" (with skips,
    "K skipped" too). Returns the exit status: 1 when a case failed; with
    skips, 77 when every case was skipped (CTest's SKIP_RETURN_CODE);
    else 0."""
    # Without skips a Skip fails like any other exception.
    skip = Skip if skips else ()
    failed = skipped = 0
    for name in names:
        started = time.monotonic()
        ctx = context(name)
        try:
            cases[name](ctx)
            print(f"PASS {name} ({time.monotonic() - started:.1f} s)")
        except skip as why:
            skipped += 1
            print(f"SKIP {name}: {why}")
        except Exception:  # report every kind of failure, then go on
            failed += 1
            print(f"FAIL {name}")
            traceback.print_exc()
            if ctx.artifacts:
                print(f"  screenshots and output kept in {ctx.artifacts}")
        finally:
            ctx.close()
    if skips:
        print(f"{prefix}: {len(names) - failed - skipped} passed, {skipped} skipped, {failed} failed")
    else:
        print(f"{prefix}: {len(names) - failed} passed, {failed} failed")
    if failed:
        return 1
    return 77 if skips and skipped == len(names) else 0
