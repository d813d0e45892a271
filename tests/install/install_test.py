#!/usr/bin/env python3
"""The installed game: every file an install puts in place, the Debian
package, and the game started from its own menu entry.

Usage: install_test.py --build DIR --source DIR --app-id ID --icon-sizes N,N,..
                       --replay FILE [--replay FILE]... CASE
Cases:
  prefix    cmake --install into a temporary prefix (with a blank in its name)
  usr       cmake --install with the prefix /usr, staged by DESTDIR: Debian's
            layout for games
  package   cpack -G DEB: its control data, its contents and lintian; then
            installed (dpkg -i and dpkg -r as root, else unpacked with dpkg -x
            into a throw-away root), and the game started from the installed
            desktop entry's Exec line with an empty XDG_DATA_HOME
  preset    the preset install, configured in a scratch folder, looks for
            nothing that the packages of ./play do not provide (no test or
            benchmark library); cpack says what to install when its tools
            for the Debian package are missing
Exit status 0 when the case passes; 77 when it cannot run here.
"""

import argparse
import gzip
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "support"))

import desktop  # noqa: E402
import procs  # noqa: E402
import steps  # noqa: E402
from desktop import Failure, wait_until  # noqa: E402

SKIP = 77
PALETTE_RED = (0xAA, 0x00, 0x00)
PALETTE_BROWN = (0xAA, 0x55, 0x00)


def check(condition, message):
    if not condition:
        raise Failure(message)


def run(args, **kwargs):
    """Runs a command; its output, or a Failure that shows it."""
    result = procs.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                       timeout=kwargs.pop("timeout", 300), **kwargs)
    if result.returncode != 0:
        raise Failure(f"{' '.join(args)} exited with {result.returncode}:\n{result.stdout}{result.stderr}")
    return result


# ---- the files one install puts in place ---------------------------------

def expected_files(layout, app_id, sizes):
    """Every file of an install, relative to its prefix."""
    bindir, datadir = layout
    files = {f"{bindir}/ringshot", f"{datadir}/Toplist.tpl",
             f"share/applications/{app_id}.desktop", f"share/metainfo/{app_id}.metainfo.xml",
             "share/man/man6/ringshot.6.gz", "share/icons/hicolor/scalable/apps/ringshot.svg",
             "share/doc/ringshot/copyright", "share/doc/ringshot/changelog.gz"}
    files |= {f"share/icons/hicolor/{s}x{s}/apps/ringshot.png" for s in sizes}
    # The modules the program loads when it opens a window, draws a picture
    # or plays for a board.
    files |= {"lib/ringshot/ringshot-sdl.so", "lib/ringshot/ringshot-charts.so", "lib/ringshot/ringshot-board.so"}
    return files


def files_under(root):
    found = set()
    for folder, _, names in os.walk(root):
        for name in names:
            found.add(os.path.relpath(os.path.join(folder, name), root))
    return found


def desktop_entry(path):
    """The keys of the [Desktop Entry] group."""
    keys, group = {}, None
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("["):
                group = line
            elif group == "[Desktop Entry]" and "=" in line and not line.startswith("#"):
                key, value = line.split("=", 1)
                keys[key] = value
    return keys


def exec_argv(value):
    """An Exec value as the desktop rules read it: the string's escapes, then
    words split at blanks outside double quotes, field codes dropped."""
    text = re.sub(r"\\(.)", lambda m: {"s": " ", "n": "\n", "t": "\t", "r": "\r"}.get(m.group(1), m.group(1)), value)
    words, word, quoted, i, started = [], "", False, 0, False
    while i < len(text):
        c = text[i]
        if quoted and c == "\\" and i + 1 < len(text) and text[i + 1] in '"`$\\':
            word += text[i + 1]
            i += 2
            continue
        if c == '"':
            quoted, started = not quoted, True
        elif c == " " and not quoted:
            if started:
                words.append(word)
            word, started = "", False
        else:
            word += c
            started = True
        i += 1
    check(not quoted, f"Exec has an unterminated quote: {value}")
    if started:
        words.append(word)
    words = [w.replace("%%", "\0") for w in words]
    words = [w for w in words if not re.fullmatch(r"%[fFuUdDnNickvm]", w)]
    return [w.replace("\0", "%") for w in words]


def png_info(path):
    """Width, height and the RGBA rows of an 8-bit RGBA PNG."""
    width, height, depth, colour, _, rows = steps.png_rows(path)
    check(depth == 8 and colour == 6, f"{path}: not 8-bit RGBA")
    return width, height, rows


def check_icons(prefix, sizes):
    for s in sizes:
        path = os.path.join(prefix, f"share/icons/hicolor/{s}x{s}/apps/ringshot.png")
        width, height, rows = png_info(path)
        check((width, height) == (s, s), f"{path}: {width} x {height}, not {s} x {s}")
        # The corner lies outside the target's rings; the sprite's squares
        # (45..47, 45..47) and (55..57, 45..47) inside its red middle and its
        # brown ring.
        check(rows[0][3] == 0, f"{path}: the corner is not transparent")
        # Only the ring values' light green is greener than red: the sprite's
        # other colours (red, brown, white) and their blends are not.
        greener = [(x, y) for y in range(s) for x in range(s)
                   if rows[y][4 * x + 3] and rows[y][4 * x + 1] > rows[y][4 * x]]
        if s <= 32:
            # Drawn for the size: the rings alone, filling the square, so no
            # blur of digits and no cross hair reaching the edge.
            check(not greener, f"{path}: the ring values are drawn, at {greener[:3]}...")
            red, green, _, alpha = rows[0][4 * (s // 2):4 * (s // 2) + 4]
            check(alpha >= 128 and red > 2 * green,
                  f"{path}: the middle of the top edge is {(red, green, alpha)}, not the outer red ring")
        else:
            check(greener, f"{path}: the ring values are missing")
        if s >= 64:
            for left, colour, name in ((45, PALETTE_RED, "red"), (55, PALETTE_BROWN, "brown")):
                x, y = -(-left * s // 81), -(-45 * s // 81)
                pixel = tuple(rows[y][4 * x:4 * x + 4])
                check(pixel == colour + (255,), f"{path}: ({x}, {y}) is {pixel}, not the {name} of the target")
    svg = os.path.join(prefix, "share/icons/hicolor/scalable/apps/ringshot.svg")
    root = ET.parse(svg).getroot()
    check(root.tag == "{http://www.w3.org/2000/svg}svg", f"{svg}: not an SVG")
    check(root.get("viewBox") == "0 0 81 81", f"{svg}: viewBox {root.get('viewBox')}")
    fills = {p.get("fill") for p in root.iter("{http://www.w3.org/2000/svg}path")}
    check({"#aa0000", "#aa5500", "#ffffff", "#55ff55"} <= fills, f"{svg}: colours {sorted(fills)}")


def check_man_page(prefix, program):
    page = os.path.join(prefix, "share/man/man6/ringshot.6.gz")
    env = dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8", MAN_KEEP_FORMATTING="0")
    shown = run(["man", "--warnings=w", "-l", page], env=env)
    check(shown.stderr == "", f"man warns about {page}:\n{shown.stderr}")
    with gzip.open(page, "rt", encoding="utf-8") as f:
        source = f.read()
    troff = run(["groff", "-man", "-ww", "-z", "-Tutf8"], input=source)
    check(troff.stderr == "", f"groff warns about {page}:\n{troff.stderr}")
    text = re.sub(r".\x08", "", shown.stdout)
    for section in ("NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "KEYS", "FILES", "EXIT STATUS"):
        check(re.search(rf"^{section}$", text, re.M), f"the manual page has no {section} section")
    # Every option the program lists is documented, and every exit status the
    # program can end with (its runtime errors among them).
    helped = run([program, "--help"]).stdout
    for option in re.findall(r"^\s+(--[a-z-]+)", helped, re.M):
        check(re.search(rf"^\s+{option}\b", text, re.M), f"the manual page does not describe {option}")
    status = text.split("EXIT STATUS", 1)[1]
    for code in ("0", "1", "2", "3", "4", "5", "6", "8", "29", "30", "31", "100", "101", "203"):
        check(re.search(rf"^\s+([0-9]+, )*{code}(, [0-9]+)*(\s|$)", status, re.M),
              f"the manual page does not explain exit status {code}")


def check_install(root, prefix, layout, args, shipped_list):
    """Checks every file of an install whose prefix is `prefix`, found under
    `root` (the same folder, or a staging root)."""
    here = os.path.join(root, prefix.lstrip("/")) if root != prefix else prefix
    found = files_under(here)
    wanted = expected_files(layout, args.app_id, args.icon_sizes)
    check(found == wanted, f"installed files differ: missing {sorted(wanted - found)}, extra {sorted(found - wanted)}")
    program = os.path.join(here, layout[0], "ringshot")
    check(os.access(program, os.X_OK), f"{program} is not executable")
    with open(os.path.join(here, layout[1], "Toplist.tpl"), "rb") as f, open(shipped_list, "rb") as g:
        check(f.read() == g.read(), "the installed initial list differs from data/Toplist.tpl")

    entry_path = os.path.join(here, f"share/applications/{args.app_id}.desktop")
    run(["desktop-file-validate", entry_path])
    entry = desktop_entry(entry_path)
    check(entry.get("Categories") == "Game;ActionGame;", f"Categories={entry.get('Categories')}")
    keywords = entry.get("Keywords", "").split(";")
    check({"aim", "mouse"} <= set(keywords), f"Keywords={entry.get('Keywords')}")
    check(entry.get("Icon") == "ringshot", f"Icon={entry.get('Icon')}")
    argv = exec_argv(entry["Exec"])
    check(argv == [os.path.join(prefix, layout[0], "ringshot"), "--home"],
          f"Exec={entry['Exec']} does not start the installed program with --home")

    metainfo = os.path.join(here, f"share/metainfo/{args.app_id}.metainfo.xml")
    run(["appstreamcli", "validate", "--no-net", metainfo])
    component = ET.parse(metainfo).getroot()
    check(component.findtext("id") == args.app_id, "the metainfo's id is not the desktop entry's name")
    check(component.findtext("launchable") == f"{args.app_id}.desktop", "the metainfo launches another entry")
    notes = component.find("releases/release/description")
    check(notes is not None, "the metainfo has no release notes")
    said = " ".join("".join(notes.itertext()).split())
    for what in ("replay", "statistics"):
        check(what in said, f"the release notes do not name the {what}: {said}")
    captions = [c.text for c in component.iter("caption")]
    check(captions and all(captions), "the metainfo's screenshots lack captions")

    check_icons(here, args.icon_sizes)
    check_man_page(here, program)
    return program


def case_install(args, prefix_name, layout, staged):
    with tempfile.TemporaryDirectory(prefix="ringshot-install-") as scratch:
        if staged:
            prefix, root = prefix_name, os.path.join(scratch, "stage")
            env = dict(os.environ, DESTDIR=root)
        else:
            prefix = root = os.path.join(scratch, prefix_name)
            env = None
        run(["cmake", "--install", args.build, "--prefix", prefix], env=env)
        program = check_install(root, prefix, layout, args, os.path.join(args.source, "data", "Toplist.tpl"))
        # Where there is no list, the hint names the installed one.
        empty = os.path.join(scratch, "empty")
        os.mkdir(empty)
        result = procs.run([program], cwd=empty, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                           timeout=30, env={**{k: v for k, v in os.environ.items() if k not in ("LD_LIBRARY_PATH", "LD_PRELOAD")},
                                            "SDL_VIDEODRIVER": "dummy"})
        listed = os.path.join(prefix, layout[1], "Toplist.tpl") if not staged else \
            os.path.join(root, prefix.lstrip("/"), layout[1], "Toplist.tpl")
        check(result.returncode == 2 and f"Copy the initial list from {listed} " in result.stderr,
              f"without a list: exit {result.returncode}, {result.stderr!r}")
        # An installed game's player may have no source tree; --home needs none.
        check("data/Toplist.tpl" not in result.stderr and "ringshot --home" in result.stderr,
              f"without a list, the installed game's hint: {result.stderr!r}")
        check_picture(program, args.replays, scratch)


def check_picture(program, replays, scratch):
    """--stats of the installed program draws its picture: its drawing
    module is found from the program's own place."""
    folder = os.path.join(scratch, "stats")
    os.mkdir(folder)
    for game in replays:
        shutil.copy(game, folder)
    env = {k: v for k, v in os.environ.items() if k not in ("LD_LIBRARY_PATH", "LD_PRELOAD")}
    result = procs.run([program, "--stats", folder], cwd=scratch, stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, text=True, timeout=60, env=env)
    check(result.returncode == 0 and os.path.isfile(os.path.join(scratch, "ringshot-stats.png")),
          f"--stats drew no picture: exit {result.returncode}, {result.stderr!r}")


# ---- the preset that installs ---------------------------------------------

# What the configure of the install preset may look for, and the Debian
# package that provides it (None: every Debian system has it).
PROVIDED_BY = {
    ("find_package", "SDL2"): "libsdl2-dev",
    ("find_package", "PNG"): "libpng-dev",
    ("find_package", "X11"): "libx11-dev",
    ("find_package", "CURL"): "libcurl4-openssl-dev",
    ("find_package", "Threads"): None,
    ("find_package", "PkgConfig"): "pkg-config",
    ("pkg_check_modules", "plplot"): "libplplot-dev",
    ("find_program", "gzip"): None,
}
# Words of those calls that are not a name looked for.
CALL_WORDS = {"REQUIRED", "CONFIG", "QUIET", "IMPORTED_TARGET", "NAMES", "GLOBAL", "NO_CMAKE_PATH"}


def looked_for(trace, source):
    """(call, name) of every find_package, pkg_check_modules, find_library
    and find_program in the project's own files (not CMake's modules); a
    component counts as its own name, "X11:Xtst"."""
    found = set()
    with open(trace, encoding="utf-8") as f:
        for line in f:
            call = json.loads(line)
            command = call.get("cmd", "").lower()
            if not call.get("file", "").startswith(source + os.sep):
                continue
            args = call.get("args", [])
            if command == "find_package":
                found.add((command, args[0]))
                if "COMPONENTS" in args:
                    rest = args[args.index("COMPONENTS") + 1:]
                    found |= {(command, f"{args[0]}:{c}") for c in rest if c not in CALL_WORDS}
            elif command == "pkg_check_modules":
                found |= {(command, a) for a in args[1:] if a not in CALL_WORDS}
            elif command in ("find_program", "find_library"):
                found |= {(command, a) for a in args[1:] if a not in CALL_WORDS and a != "REQUIRED"}
    return found


def play_packages(source):
    listed = run(["bash", "-c", 'source tools/play/deps.sh && printf "%s\\n" "${RINGSHOT_PLAY_PACKAGES[@]}"'],
                 cwd=source).stdout.split()
    check(listed, "tools/play/deps.sh lists no packages for ./play")
    return set(listed)


def case_preset(args):
    source = os.path.realpath(args.source)
    presets = run(["cmake", "--workflow", "--list-presets"], cwd=source).stdout
    check(re.search(r'^\s+"install"', presets, re.M), f"no workflow preset install:\n{presets}")
    with tempfile.TemporaryDirectory(prefix="ringshot-preset-") as scratch:
        trace = os.path.join(scratch, "trace.json")
        run(["cmake", "--preset", "install", "-B", os.path.join(scratch, "build"),
             "--trace-format=json-v1", f"--trace-redirect={trace}"], cwd=source)
        found = looked_for(trace, source)
    check(("find_package", "SDL2") in found, f"the trace shows no find_package(SDL2): {sorted(found)}")
    unknown = sorted(f"{call}({name})" for call, name in found if (call, name) not in PROVIDED_BY)
    check(not unknown, f"the install preset looks for {', '.join(unknown)}, which ./play does not install")
    wanted = {PROVIDED_BY[f] for f in found} - {None}
    missing = sorted(wanted - play_packages(source))
    check(not missing, f"./play does not install {', '.join(missing)}, which the install preset needs")

    # Without dpkg-shlibdeps CPack would make a package that depends on no
    # library; without file it fails with no word on what to install.
    checks = os.path.join(source, "packaging", "CPackChecks.cmake")
    cmake = shutil.which("cmake")
    with tempfile.TemporaryDirectory(prefix="ringshot-tools-") as bare:
        tools = os.path.join(bare, "tools")
        os.mkdir(tools)
        for have in ((), ("file",), ("dpkg-shlibdeps",), ("file", "dpkg-shlibdeps")):
            for name in os.listdir(tools):
                os.unlink(os.path.join(tools, name))
            for name in have:
                os.symlink(shutil.which(name), os.path.join(tools, name))
            result = procs.run([cmake, "-DCPACK_GENERATOR=DEB", "-P", checks], env=dict(os.environ, PATH=tools),
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=60)
            complete = len(have) == 2
            check((result.returncode == 0) == complete and (complete or "dpkg-dev and file" in result.stderr),
                  f"cpack's check with only {have or 'nothing'}: exit {result.returncode}, {result.stderr!r}")


# ---- the package ----------------------------------------------------------

def control_fields(deb):
    fields, key = {}, None
    for line in run(["dpkg-deb", "-f", deb]).stdout.splitlines():
        if not line.strip():
            continue
        if line.startswith(" ") and key:
            fields[key] += "\n" + line
        else:
            key, value = line.split(":", 1)
            fields[key] = value.strip()
    return fields


def package_files(deb):
    files = set()
    for line in run(["dpkg-deb", "-c", deb]).stdout.splitlines():
        mode, path = line.split()[0], line.split(None, 5)[5]
        if not mode.startswith("d"):
            files.add(os.path.normpath(path).lstrip("/"))
    return files


def dpkg_installed(name):
    result = procs.run(["dpkg-query", "-W", "-f=${Status}", name], stdout=subprocess.PIPE,
                       stderr=subprocess.DEVNULL, text=True, timeout=60)
    return result.returncode == 0 and result.stdout.strip() == "install ok installed"


def dpkg_locked(command):
    """Runs a dpkg command, waiting a while when another one holds dpkg's lock."""
    deadline = time.monotonic() + 120
    while True:
        result = procs.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=300)
        if result.returncode == 0:
            return
        if "lock" not in result.stderr or time.monotonic() > deadline:
            raise Failure(f"{' '.join(command)} exited with {result.returncode}:\n{result.stdout}{result.stderr}")
        procs.pause(2)


def start_from_menu(root, app_id, scratch):
    """Starts the game as the installed menu entry says, with an empty data
    home; checks the data folder it makes, then quits it with F10."""
    entry = desktop_entry(os.path.join(root, "usr/share/applications", f"{app_id}.desktop"))
    argv = exec_argv(entry["Exec"])
    check(argv[1:] == ["--home"], f"Exec={entry['Exec']}")
    if root != "/":
        argv[0] = os.path.join(root, argv[0].lstrip("/"))
    data_home = os.path.join(scratch, "data-home")
    os.mkdir(data_home)
    home = os.path.join(scratch, "home")
    os.mkdir(home)
    installed_list = os.path.join(root, "usr/share/games/ringshot/Toplist.tpl")
    with desktop.XServer() as xserver:
        env = dict(xserver.env, **desktop.GAME_ENV, XDG_DATA_HOME=data_home, HOME=home)
        with open(os.path.join(scratch, "game.err"), "w+") as err:
            game = subprocess.Popen(argv, cwd=scratch, env=env, stdin=subprocess.DEVNULL,
                                    stdout=subprocess.DEVNULL, stderr=err)
            try:
                try:
                    found = desktop.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(game.pid)],
                                        env=xserver.env, timeout=20)
                except subprocess.TimeoutExpired:
                    err.seek(0)
                    raise Failure(f"the installed game showed no window:\n{err.read()}") from None
                window = found.stdout.split()[0]
                data = os.path.join(data_home, "ringshot")
                check(os.path.isdir(data), "the data folder was not made")
                with open(os.path.join(data, "Toplist.tpl"), "rb") as f, open(installed_list, "rb") as g:
                    check(f.read() == g.read(), "the data folder's list is not the installed initial list")
                desktop.run(["xdotool", "windowfocus", window], env=xserver.env)
                desktop.run(["xdotool", "key", "F10"], env=xserver.env)
                try:
                    status = procs.wait(game, 10)
                except procs.TimedOut:
                    raise Failure("F10 did not end the installed game") from None
                err.seek(0)
                check(status == 0, f"the installed game exited with {status}:\n{err.read()}")
            finally:
                if game.poll() is None:
                    game.kill()
                    procs.wait(game, 10)
    check(sorted(os.listdir(os.path.join(data_home, "ringshot"))) == ["Toplist.tpl"],
          "the data folder holds more than the list")
    return data_home


def case_package(args):
    games = ("games", "share/games/ringshot")
    with tempfile.TemporaryDirectory(prefix="ringshot-package-") as scratch:
        out = os.path.join(scratch, "out")
        run(["cpack", "-G", "DEB", "-B", out], cwd=args.build)
        debs = [name for name in os.listdir(out) if name.endswith(".deb")]
        check(len(debs) == 1, f"cpack made {debs}")
        deb = os.path.join(out, debs[0])

        fields = control_fields(deb)
        arch = run(["dpkg", "--print-architecture"]).stdout.strip()
        for key, value in (("Package", "ringshot"), ("Section", "games"), ("Architecture", arch)):
            check(fields.get(key) == value, f"control field {key}: {fields.get(key)!r}, not {value!r}")
        depends = fields.get("Depends", "")
        for library in ("libc6", "libsdl2-2.0-0", "libpng16-16", "libx11-6", "libcurl4"):
            check(re.search(rf"(^|, ){re.escape(library)}( |,|$)", depends), f"Depends lacks {library}: {depends}")
        check(debs[0] == f"ringshot_{fields['Version']}_{arch}.deb", f"package file name {debs[0]}")

        contents = package_files(deb)
        wanted = {f"usr/{f}" for f in expected_files(games, args.app_id, args.icon_sizes)}
        check(contents == wanted,
              f"package contents differ: missing {sorted(wanted - contents)}, extra {sorted(contents - wanted)}")

        lint = procs.run(["lintian", "--no-tag-display-limit", deb], stdout=subprocess.PIPE,
                         stderr=subprocess.STDOUT, text=True, timeout=600)
        errors = [line for line in lint.stdout.splitlines() if line.startswith("E:")]
        check(not errors, "lintian finds errors:\n" + "\n".join(errors))

        # Installed for real only as root, only when dpkg is free of a
        # ringshot of the machine's own.
        if os.geteuid() == 0 and not dpkg_installed("ringshot"):
            dpkg_locked(["dpkg", "-i", deb])
            try:
                data_home = start_from_menu("/", args.app_id, scratch)
                check_picture("/usr/games/ringshot", args.replays, scratch)
            finally:
                dpkg_locked(["dpkg", "-r", "ringshot"])
            left = [f for f in wanted if os.path.lexists(os.path.join("/", f))]
            check(not left, f"removing the package left {sorted(left)}")
            for folder in ("/usr/share/games/ringshot", "/usr/share/doc/ringshot"):
                check(not os.path.exists(folder), f"removing the package left {folder}")
            check(not dpkg_installed("ringshot"), "the package is still installed")
            check(os.path.isfile(os.path.join(data_home, "ringshot", "Toplist.tpl")),
                  "removing the package took the player's list")
            print("installed with dpkg -i, removed with dpkg -r")
        else:
            root = os.path.join(scratch, "root")
            run(["dpkg", "-x", deb, root])
            check(files_under(root) == wanted, "dpkg -x unpacked other files")
            start_from_menu(root, args.app_id, scratch)
            check_picture(os.path.join(root, "usr/games/ringshot"), args.replays, scratch)
            print("unpacked with dpkg -x (not root, or a ringshot package is installed here)")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--app-id", required=True)
    parser.add_argument("--icon-sizes", required=True, type=lambda s: [int(x) for x in s.split(",")])
    parser.add_argument("--replay", dest="replays", required=True, action="append",
                        help="a recorded game for --stats (one or more)")
    parser.add_argument("case", choices=("prefix", "usr", "package", "preset"))
    args = parser.parse_args()
    tools = {"prefix": ["cmake", "desktop-file-validate", "appstreamcli", "man", "groff"],
             "package": ["cpack", "dpkg-deb", "lintian", "Xvfb", "xdotool"],
             "preset": ["cmake", "file", "dpkg-shlibdeps"]}
    tools["usr"] = tools["prefix"]
    missing = [t for t in tools[args.case] if shutil.which(t) is None]
    if missing:
        print(f"SKIP {args.case}: {', '.join(missing)} not installed")
        return SKIP
    try:
        if args.case == "prefix":
            case_install(args, "my games", ("bin", "share/ringshot"), staged=False)
        elif args.case == "usr":
            case_install(args, "/usr", ("games", "share/games/ringshot"), staged=True)
        elif args.case == "preset":
            case_preset(args)
        else:
            case_package(args)
    except Failure as failure:
        print(f"FAIL {args.case}: {failure}")
        return 1
    print(f"PASS {args.case}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
