#!/usr/bin/env python3
"""Writes the 8x8 text font and the code page 437 table of the platform core.

The glyphs come from Debian's console font Uni2-VGA8 (package
console-setup-linux; console fonts are public domain), a PSF1 font with a
Unicode table. Each code page 437 code gets the glyph the font has for the
character that code shows. The characters the font lacks, or shows wrongly,
are drawn here by hand.

Outputs (in the platform source folder unless --out says otherwise):
  Font8x8.cpp   256 glyphs x 8 rows for codes 0..255
  Font8x8.json  the same glyphs as plain data, for the tests that read text
                off the screen (a list of 256 lists of 8 row bytes, the
                leftmost pixel in the top bit)
  Cp437.cpp    the code <-> Unicode mapping, from the table in this script

Usage: gen_font.py [FONT.psf[.gz]] [--out DIR]
"""

import argparse
import gzip
import os
import struct
import sys

DEFAULT_FONT = "/usr/share/consolefonts/Uni2-VGA8.psf.gz"

# What codes 1..31 and 127 show on an IBM PC: graphic glyphs, not controls.
GRAPHIC_LOW = (
    "\u263A\u263B\u2665\u2666\u2663\u2660\u2022\u25D8"
    "\u25CB\u25D9\u2642\u2640\u266A\u266B\u263C\u25BA"
    "\u25C4\u2195\u203C\u00B6\u00A7\u25AC\u21A8\u2191"
    "\u2193\u2192\u2190\u221F\u2194\u25B2\u25BC"
)
HOUSE = 0x2302  # code 127
NBSP = 0x00A0  # code 255

# Codes that stay blank whatever the font has.
BLANK_CODES = (0x00, 0x20, 0xFF)

# Glyphs drawn here, in the style of the font's VGA glyphs (single lines two
# columns wide on columns 3-4 and one row high on row 4). They stand in for
# characters Uni2-VGA8 lacks, and for those where its glyph is not the
# character: its double-line box drawing shows single lines, its Greek
# letters (other than beta and mu) show unrelated shapes, and its triangles
# are the arrows' glyphs. Blocks: a line of characters, then their 8 rows.
HAND_DRAWN_ART = """
►       ◄       ▲       ▼       ₧       ⌐       ∞       ∩
#....... ......#. ........ ........ #####... ........ ........ ........
###..... ....###. ...##... ........ ##..##.. ........ ........ ..####..
#####... ..#####. ...##... ######## ##..##.. ........ .##.##.. .##..##.
#######. #######. ..####.. .######. #####.#. #######. ##.#.##. .##..##.
#####... ..#####. .######. ..####.. ##..#### ##...... ##.#.##. .##..##.
###..... ....###. ######## ...##... ##...##. ##...... .##.##.. .##..##.
#....... ......#. ........ ...##... ##....## ........ ........ .##..##.
........ ........ ........ ........ ........ ........ ........ ........

≡       α       Γ       π       Σ       σ       τ       Φ
........ ........ #######. ........ #######. ........ ........ ..####..
######.. ........ ##...##. #######. ##...##. ........ ........ ...##...
........ .###.##. ##...... .##.##.. .##..... .######. .######. .######.
######.. ##.###.. ##...... .##.##.. ..##.... ##.##... #..##... ##.##.##
........ ##..#... ##...... .##.##.. .##..... ##.##... ...##... .######.
######.. ##.###.. ##...... .##.##.. ##...##. ##.##... ...##... ...##...
........ .###.##. ##...... .##.##.. #######. .###.... ...###.. ..####..
........ ........ ........ ........ ........ ........ ........ ........

Θ       Ω       δ       φ       ε
..###... ..###... ..####.. .....##. ........
.##.##.. .##.##.. .##..... ....##.. ........
##...##. ##...##. ..##.... .######. ..####..
#######. ##...##. .#####.. ##.##.## .##.....
##...##. .##.##.. ##..##.. ##.##.## .#####..
.##.##.. .##.##.. ##..##.. .######. .##.....
..###... ###.###. .####... .##..... ..####..
........ ........ ........ ##...... ........

╡       ╢       ╖       ╕       ╣       ║       ╗       ╝
...##... .##..##. ........ ........ .##..##. .##..##. ........ .##..##.
...##... .##..##. ........ ........ .##..##. .##..##. ........ .##..##.
...##... .##..##. ........ ........ .##..##. .##..##. ........ .##..##.
#####... .##..##. ........ #####... ###..##. .##..##. #######. ###..##.
...##... ###..##. #######. ...##... .....##. .##..##. .....##. .....##.
#####... .##..##. .##..##. #####... ###..##. .##..##. ###..##. #######.
...##... .##..##. .##..##. ...##... .##..##. .##..##. .##..##. ........
...##... .##..##. .##..##. ...##... .##..##. .##..##. .##..##. ........

╜       ╛       ╞       ╟       ╚       ╔       ╩       ╦
.##..##. ...##... ...##... .##..##. .##..##. ........ .##..##. ........
.##..##. ...##... ...##... .##..##. .##..##. ........ .##..##. ........
.##..##. ...##... ...##... .##..##. .##..##. ........ .##..##. ........
.##..##. #####... ...##### .##..##. .##..### .####### ###..### ########
#######. ...##... ...##... .##..### .##..... .##..... ........ ........
........ #####... ...##### .##..##. .####### .##..### ######## ###..###
........ ........ ...##... .##..##. ........ .##..##. ........ .##..##.
........ ........ ...##... .##..##. ........ .##..##. ........ .##..##.

╠       ═       ╬       ╧       ╨       ╤       ╥       ╙
.##..##. ........ .##..##. ...##... .##..##. ........ ........ .##..##.
.##..##. ........ .##..##. ...##... .##..##. ........ ........ .##..##.
.##..##. ........ .##..##. ...##... .##..##. ........ ........ .##..##.
.##..### ######## ###..### ######## .##..##. ######## ........ .##..##.
.##..... ........ ........ ........ ######## ........ ######## .#######
.##..### ######## ###..### ######## ........ ######## .##..##. ........
.##..##. ........ .##..##. ........ ........ ...##... .##..##. ........
.##..##. ........ .##..##. ........ ........ ...##... .##..##. ........

╘       ╒       ╓       ╫       ╪
...##... ........ ........ .##..##. ...##...
...##... ........ ........ .##..##. ...##...
...##... ........ ........ .##..##. ...##...
...##### ...##### ........ .##..##. ########
...##... ...##... .####### ######## ...##...
...##### ...##### .##..##. .##..##. ########
........ ...##... .##..##. .##..##. ...##...
........ ...##... .##..##. .##..##. ...##...
"""


def parse_art(art):
    """Unicode -> 8 bytes from HAND_DRAWN_ART."""
    glyphs = {}
    lines = art.strip("\n").split("\n")
    for start in range(0, len(lines), 10):
        chars = lines[start].split()
        rows = [line.split() for line in lines[start + 1 : start + 9]]
        assert len(rows) == 8 and all(len(r) == len(chars) for r in rows), lines[start]
        for k, ch in enumerate(chars):
            assert ord(ch) not in glyphs, ch
            glyphs[ord(ch)] = bits(r[k] for r in rows)
    return glyphs


def cp437_table():
    """Unicode character of every code 0..255."""
    table = [0x0000]
    table += [ord(c) for c in GRAPHIC_LOW]
    table += list(range(0x20, 0x7F))
    table.append(HOUSE)
    # Python's cp437 codec is the IBM table (from the Unicode consortium's CP437.TXT).
    table += [ord(bytes([code]).decode("cp437")) for code in range(0x80, 0xFF)]
    table.append(NBSP)
    assert len(table) == 256
    return table


def read_psf1(path):
    """Returns (glyphs, unicode -> glyph index) of a PSF1 font."""
    opener = gzip.open if path.endswith(".gz") else open
    try:
        with opener(path, "rb") as f:
            data = f.read()
    except OSError as e:
        sys.exit(f"{path}: {e.strerror}")
    if data[0:2] != b"\x36\x04":
        sys.exit(f"{path}: not a PSF1 font")
    mode, height = data[2], data[3]
    if height != 8:
        sys.exit(f"{path}: glyphs are {height} rows high, want 8")
    if not mode & 0x06:
        sys.exit(f"{path}: font has no Unicode table")
    count = 512 if mode & 0x01 else 256
    glyphs = [data[4 + i * height : 4 + (i + 1) * height] for i in range(count)]
    pos = 4 + count * height
    umap = {}
    for index in range(count):
        in_sequence = False
        while True:
            (u,) = struct.unpack_from("<H", data, pos)
            pos += 2
            if u == 0xFFFF:
                break
            if u == 0xFFFE:  # combining sequences follow; not single characters
                in_sequence = True
                continue
            if not in_sequence:
                umap.setdefault(u, index)
    return glyphs, umap


def bits(rows):
    out = []
    for row in rows:
        assert len(row) == 8, row
        value = 0
        for k, c in enumerate(row):
            if c == "#":
                value |= 0x80 >> k
        out.append(value)
    return bytes(out)


def label(code, u):
    if code in (0x00, 0x20, 0xFF) or u < 0x20:
        return f"0x{code:02X} U+{u:04X}"
    return f"0x{code:02X} U+{u:04X} '{chr(u)}'"


def build_font(table, glyphs, umap):
    """The 256 glyphs, and the codes drawn here because the font lacks them
    or because its glyph is wrong."""
    hand = parse_art(HAND_DRAWN_ART)
    unused = set(hand) - set(table)
    if unused:
        sys.exit("drawn glyphs for characters outside the code page: " + " ".join(map(chr, unused)))
    font, lacking, replaced = [], [], []
    for code, u in enumerate(table):
        if code in BLANK_CODES:
            font.append(bytes(8))
        elif u in hand:
            font.append(hand[u])
            (replaced if u in umap else lacking).append(code)
        elif u in umap:
            font.append(glyphs[umap[u]])
        else:
            sys.exit(f"no glyph for code 0x{code:02X} (U+{u:04X}): draw one in HAND_DRAWN_ART")
    return font, lacking, replaced


def write_font(path, font_name, table, font, lacking, replaced):
    lines = [
        "// Generated by tools/maintain/gen_font.py; do not edit.",
        "// clang-format off",
        "//",
        f"// Glyphs of code page 437 codes 0..255 from the console font {font_name}",
        "// (Debian package console-setup-linux; its console fonts are public domain),",
        "// chosen through the font's Unicode table. Codes 0x00, 0x20 and 0xFF are blank.",
        "// Drawn by hand because the font lacks the character:",
    ]
    lines += [f"//   {label(code, table[code])}" for code in lacking]
    lines += ["// Drawn by hand because the font's glyph shows something else:"]
    lines += [f"//   {label(code, table[code])}" for code in replaced]
    lines += [
        "",
        '#include "Font8x8.h"',
        "",
        "namespace Font8x8 {",
        "",
        "const uint8_t Glyphs[256][8] = {",
    ]
    for code, glyph in enumerate(font):
        row = ", ".join(f"0x{b:02X}" for b in glyph)
        lines.append(f"    {{{row}}},  // {label(code, table[code])}")
    lines += ["};", "", "}  // namespace Font8x8", ""]
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines))


def write_glyph_data(path, font):
    rows = ",\n".join("  [" + ", ".join(str(b) for b in glyph) + "]" for glyph in font)
    with open(path, "w", encoding="utf-8") as f:
        f.write("[\n" + rows + "\n]\n")


def write_cp437(path, table):
    back = sorted((u, code) for code, u in enumerate(table) if code >= 0x80)
    lines = [
        "// Generated by tools/maintain/gen_font.py; do not edit.",
        "// clang-format off",
        "//",
        "// The IBM PC character set: codes 1..31 and 127 show graphic glyphs,",
        "// 128..255 the IBM extended characters, 255 a no-break space.",
        "",
        '#include "Cp437.h"',
        "",
        "#include <algorithm>",
        "#include <iterator>",
        "",
        "namespace Cp437 {",
        "namespace {",
        "",
        "constexpr char32_t Unicode[256] = {",
    ]
    for start in range(0, 256, 8):
        row = ", ".join(f"0x{u:04X}" for u in table[start : start + 8])
        lines.append(f"    {row},  // 0x{start:02X}")
    lines += [
        "};",
        "",
        "struct TBack {",
        "  char32_t Ch;",
        "  uint8_t Code;",
        "};",
        "",
        "// Codes 128..255 by character, for a binary search.",
        "constexpr TBack Back[128] = {",
    ]
    for start in range(0, 128, 4):
        row = " ".join(f"{{0x{u:04X}, 0x{code:02X}}}," for u, code in back[start : start + 4])
        lines.append(f"    {row}")
    lines += [
        "};",
        "",
        "}  // namespace",
        "",
        "char32_t ToUnicode(uint8_t Code) { return Unicode[Code]; }",
        "",
        "int FromUnicode(char32_t Ch) {",
        "  if (Ch >= 0x20 && Ch <= 0x7E) return static_cast<int>(Ch);",
        "  const TBack* It = std::lower_bound(std::begin(Back), std::end(Back), Ch,",
        "                                     [](const TBack& B, char32_t C) { return B.Ch < C; });",
        "  if (It != std::end(Back) && It->Ch == Ch) return It->Code;",
        "  return -1;",
        "}",
        "",
        "}  // namespace Cp437",
        "",
    ]
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("font", nargs="?", default=DEFAULT_FONT, help="PSF1 font (default %(default)s)")
    parser.add_argument("--out", default=os.path.join(here, "..", "..", "src", "platform"),
                        help="folder for Font8x8.cpp, Font8x8.json and Cp437.cpp")
    args = parser.parse_args()

    table = cp437_table()
    if len(set(table[0x80:])) != 128 or any(0x20 <= u <= 0x7E for u in table[0x80:]):
        sys.exit("code page table: codes 128..255 must show distinct non-ASCII characters")
    glyphs, umap = read_psf1(args.font)
    font, lacking, replaced = build_font(table, glyphs, umap)
    seen = {}
    for code in range(1, 256):
        if code in BLANK_CODES:
            continue
        if not any(font[code]):
            sys.exit(f"code 0x{code:02X} has a blank glyph")
        # A glyph shared by two codes is the font's stand-in for one of them.
        if font[code] in seen:
            other = seen[font[code]]
            sys.exit(f"codes 0x{other:02X} and 0x{code:02X} share a glyph: draw one in HAND_DRAWN_ART")
        seen[font[code]] = code

    font_name = os.path.basename(args.font).split(".")[0]
    write_font(os.path.join(args.out, "Font8x8.cpp"), font_name, table, font, lacking, replaced)
    write_glyph_data(os.path.join(args.out, "Font8x8.json"), font)
    write_cp437(os.path.join(args.out, "Cp437.cpp"), table)


if __name__ == "__main__":
    main()
