"""Driving the real ringshot program in a private X server.

Shared by the end-to-end tests and the measurements (tools/measure): start
Xvfb, start the game in a folder of its own, find its window, read its
picture in 640 x 480 screen coordinates, move and click the desktop pointer
over screen coordinates, press keys, close the window politely. Standard
library only; needs Xvfb, xdotool, ImageMagick (import, convert) and libX11.
"""

import contextlib
import ctypes
import ctypes.util
import os
import select
import shutil
import subprocess
import tempfile
import time

import procs

SCREEN_W, SCREEN_H = 640, 480

# EGA colours as the game shows them.
BLACK = 0x000000
RED = 0xAA0000
BROWN = 0xAA5500
DARK_GRAY = 0x555555
LIGHT_BLUE = 0x5555FF
LIGHT_GREEN = 0x55FF55
WHITE = 0xFFFFFF

ARROW_W, ARROW_H = 12, 19

# Nothing: the program takes its own way to the screen (its window surface
# under X11). RINGSHOT_PRESENT=full in the caller's environment runs the
# tests on the whole-window path instead.
GAME_ENV = {}


class Failure(AssertionError):
    pass


def wait_until(what, probe, timeout=10.0, interval=0.1):
    """Calls probe until it returns a true value; raises Failure after
    timeout with the last value it returned (a list of problems, say)."""
    deadline = time.monotonic() + timeout
    while True:
        result = probe()
        if result:
            return result
        if time.monotonic() >= deadline:
            raise Failure(f"timed out after {timeout:.0f} s waiting for {what}")
        procs.pause(interval)


def run(args, timeout=15.0, **kwargs):
    return procs.run(args, check=True, timeout=timeout, capture_output=True, text=True, **kwargs)


class XServer:
    """An Xvfb of its own on a free display number, 1920 x 1080."""

    def __init__(self, width=1920, height=1080):
        read_end, write_end = os.pipe()
        # A file, not a pipe: nobody reads the server's chatter while it runs.
        self.log = tempfile.TemporaryFile(mode="w+")
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-noreset",
             "-screen", "0", f"{width}x{height}x24"],
            pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=self.log,
            start_new_session=True)
        os.close(write_end)
        try:
            number = self._read_display(read_end, timeout=20.0)
        finally:
            os.close(read_end)
        self.display = f":{number}"
        self.env = dict(os.environ, DISPLAY=self.display)
        self.env.pop("WAYLAND_DISPLAY", None)

    def _read_display(self, fd, timeout):
        data = b""
        deadline = time.monotonic() + timeout
        while not data.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0:
                self.stop()
                raise Failure("Xvfb did not report its display number")
            # A select may come back early (a fast wall clock): only the deadline counts.
            ready, _, _ = select.select([fd], [], [], left)
            if not ready:
                continue
            chunk = os.read(fd, 64)
            if not chunk:
                procs.wait(self.process, 5)
                self.log.seek(0)
                err = self.log.read()
                self.stop()
                raise Failure(f"Xvfb ended before it was ready:\n{err}")
            data += chunk
        return int(data.strip())

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                procs.wait(self.process, 5)
            except procs.TimedOut:
                pass  # killed by now
        self.log.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


class Picture:
    """A screenshot of the window, and where the 640 x 480 screen lies in it."""

    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb
        self.scale = max(1, min(width // SCREEN_W, height // SCREEN_H))
        self.left = (width - SCREEN_W * self.scale) // 2
        self.top = (height - SCREEN_H * self.scale) // 2

    def window_pixel(self, wx, wy):
        i = (wy * self.width + wx) * 3
        r, g, b = self.rgb[i:i + 3]
        return (r << 16) | (g << 8) | b

    def at(self, x, y):
        """The colour of screen pixel (x, y): the middle of its block."""
        half = self.scale // 2
        return self.window_pixel(self.left + x * self.scale + half, self.top + y * self.scale + half)

    def block_colours(self, x, y):
        """Every colour inside the block of screen pixel (x, y)."""
        s = self.scale
        return {self.window_pixel(self.left + x * s + dx, self.top + y * s + dy)
                for dy in range(s) for dx in range(s)}

    def screen(self):
        """All 640 x 480 screen pixels, row by row, one per block."""
        s, half = self.scale, self.scale // 2
        rows = []
        for y in range(SCREEN_H):
            start = ((self.top + y * s + half) * self.width + self.left + half) * 3
            line = self.rgb[start:start + SCREEN_W * s * 3]
            step = 3 * s
            rows.append([(r << 16) | (g << 8) | b
                         for r, g, b in zip(line[0::step], line[1::step], line[2::step])])
        return rows


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos) + 1
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    pos += 1  # the single white space before the raster
    if fields[0] != b"P6" or int(fields[3]) != 255:
        raise Failure(f"{path}: not an 8-bit binary PPM")
    width, height = int(fields[1]), int(fields[2])
    return Picture(width, height, data[pos:pos + width * height * 3])


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [("client", _ClientMessage), ("pad", ctypes.c_long * 24)]


class XLib:
    """Just enough of libX11 to ask a window politely to close."""

    def __init__(self):
        name = ctypes.util.find_library("X11") or "libX11.so.6"
        self.lib = ctypes.CDLL(name)
        self.lib.XOpenDisplay.restype = ctypes.c_void_p
        self.lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.lib.XInternAtom.restype = ctypes.c_ulong
        self.lib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        self.lib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                        ctypes.c_long, ctypes.c_void_p]
        self.lib.XFlush.argtypes = [ctypes.c_void_p]
        self.lib.XCloseDisplay.argtypes = [ctypes.c_void_p]

    def delete_window(self, display, window):
        dpy = self.lib.XOpenDisplay(display.encode())
        if not dpy:
            raise Failure(f"cannot open display {display}")
        try:
            protocols = self.lib.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
            delete = self.lib.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
            event = _XEvent()
            event.client.type = 33  # ClientMessage
            event.client.window = window
            event.client.message_type = protocols
            event.client.format = 32
            event.client.data[0] = delete
            event.client.data[1] = 0  # CurrentTime
            if not self.lib.XSendEvent(dpy, window, 0, 0, ctypes.byref(event)):
                raise Failure("XSendEvent failed")
            self.lib.XFlush(dpy)
        finally:
            self.lib.XCloseDisplay(dpy)


class ScreenPixels:
    """Single pixels of the whole screen, read straight from the X server
    over a connection of its own: far quicker than a screenshot, to catch a
    picture the moment it shows."""

    def __init__(self, display):
        lib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        lib.XOpenDisplay.restype = ctypes.c_void_p
        lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        lib.XDefaultRootWindow.restype = ctypes.c_ulong
        lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        lib.XGetImage.restype = ctypes.c_void_p
        lib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                  ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        lib.XGetPixel.restype = ctypes.c_ulong
        lib.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
        lib.XDestroyImage.argtypes = [ctypes.c_void_p]
        lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.lib = lib
        self.dpy = lib.XOpenDisplay(display.encode())
        if not self.dpy:
            raise Failure(f"cannot open display {display}")
        self.root = lib.XDefaultRootWindow(self.dpy)

    def at(self, x, y):
        """The colour at (x, y) of the screen (not of a window) as 0xRRGGBB."""
        all_planes, z_pixmap = 0xFFFFFFFF, 2
        image = self.lib.XGetImage(self.dpy, self.root, x, y, 1, 1, all_planes, z_pixmap)
        if not image:
            raise Failure(f"cannot read the screen's pixel ({x}, {y})")
        try:
            return self.lib.XGetPixel(image, 0, 0) & 0xFFFFFF
        finally:
            self.lib.XDestroyImage(image)

    def close(self):
        self.lib.XCloseDisplay(self.dpy)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class Game:
    """The ringshot program in a temporary folder holding a top list."""

    def __init__(self, program, xserver, toplist, work_dir=None, extra_env=None, args=()):
        self.xserver = xserver
        self.dir = work_dir or tempfile.mkdtemp(prefix="ringshot-e2e-")
        self.toplist_path = os.path.join(self.dir, "Toplist.tpl")
        shutil.copyfile(toplist, self.toplist_path)
        with open(self.toplist_path, "rb") as f:
            self.toplist_at_start = f.read()
        env = dict(xserver.env, **GAME_ENV, **(extra_env or {}))
        self.out = open(os.path.join(self.dir, "stdout.txt"), "w+")
        self.err = open(os.path.join(self.dir, "stderr.txt"), "w+")
        self.process = subprocess.Popen([os.path.abspath(program), *args], cwd=self.dir, env=env,
                                        stdin=subprocess.DEVNULL,
                                        stdout=self.out, stderr=self.err)
        self.window = None
        self.shots = 0

    # ---- the process ----
    def find_window(self, timeout=20.0):
        try:
            found = run(["xdotool", "search", "--sync", "--onlyvisible", "--pid",
                         str(self.process.pid)], env=self.xserver.env, timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"no window of the game appeared within {timeout:.0f} s"
                          f"{self.output()}") from None
        self.window = int(found.stdout.split()[0])
        return self.window

    def wait_exit(self, timeout=10.0):
        try:
            return procs.wait(self.process, timeout, kill=False)
        except procs.TimedOut:
            raise Failure(f"the game did not end within {timeout:.0f} s") from None

    def state(self):
        """The process state letter from /proc: S sleeping, R running..."""
        with open(f"/proc/{self.process.pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0]

    def wait_asleep(self, timeout=5.0):
        """Waits until the game sleeps on input: asleep at five looks in a row."""
        def asleep():
            for _ in range(5):
                if self.state() != "S":
                    return False
                procs.pause(0.02)
            return True
        try:
            wait_until("the game to wait for input", asleep, timeout=timeout, interval=0.05)
        except Failure:
            raise Failure("the game never went to sleep on the idle main screen "
                          "(it keeps running instead of waiting for input)") from None

    def signal(self, number):
        self.process.send_signal(number)

    def output(self):
        text = ""
        for name, f in (("stdout", self.out), ("stderr", self.err)):
            f.flush()
            f.seek(0)
            content = f.read()
            if content:
                text += f"\n--- game {name} ---\n{content}"
        return text

    def toplist_unchanged(self):
        with open(self.toplist_path, "rb") as f:
            return f.read() == self.toplist_at_start

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            procs.wait(self.process, 5)
        self.out.close()
        self.err.close()

    # ---- the picture ----
    def geometry(self):
        return self.placement()[2:]

    def placement(self):
        """The window's place on the screen and its size: x, y, width, height."""
        shell = run(["xdotool", "getwindowgeometry", "--shell", str(self.window)],
                    env=self.xserver.env).stdout
        values = dict(line.split("=", 1) for line in shell.split())
        return tuple(int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))

    def screenshot(self, keep_as=None):
        self.shots += 1
        png = os.path.join(self.dir, f"shot{self.shots}.png")
        ppm = os.path.join(self.dir, f"shot{self.shots}.ppm")
        run(["import", "-window", str(self.window), png], env=self.xserver.env)
        run(["convert", png, ppm])
        picture = read_ppm(ppm)
        picture.png_path = png
        os.remove(ppm)
        if keep_as:
            shutil.copyfile(png, keep_as)
        return picture

    # ---- input ----
    def window_point(self, x, y, picture=None):
        """The window pixel in the middle of screen pixel (x, y); x and y
        may lie beyond the screen, over the bars or outside the window."""
        picture = picture or self.screenshot()
        half = picture.scale // 2
        return picture.left + x * picture.scale + half, picture.top + y * picture.scale + half

    def move_window_pointer(self, wx, wy):
        run(["xdotool", "mousemove", "--window", str(self.window), str(wx), str(wy)],
            env=self.xserver.env)

    def move_to(self, x, y, picture=None):
        self.move_window_pointer(*self.window_point(x, y, picture))

    def click(self, x, y, button=1, picture=None):
        self.move_to(x, y, picture)
        run(["xdotool", "click", str(button)], env=self.xserver.env)

    def key(self, *names):
        run(["xdotool", "windowfocus", str(self.window)], env=self.xserver.env)
        run(["xdotool", "key", *names], env=self.xserver.env)

    def type_text(self, text):
        """Types text one character at a time; characters missing from the
        keyboard map (an umlaut, say) get a spare key code for the moment."""
        run(["xdotool", "windowfocus", str(self.window)], env=self.xserver.env)
        # xdotool reads its argument in the character set of its locale.
        env = dict(self.xserver.env, LC_ALL="C.UTF-8")
        run(["xdotool", "type", "--delay", "60", text], env=env)

    def close_window(self):
        XLib().delete_window(self.xserver.display, self.window)


@contextlib.contextmanager
def running_game(program, toplist, keep_on_failure=None, extra_env=None, work_dir=None, args=()):
    """An X server with the game in it, both gone afterwards. When the body
    fails, the screenshots and the game's output go to keep_on_failure."""
    with XServer() as xserver:
        game = Game(program, xserver, toplist, work_dir=work_dir, extra_env=extra_env, args=args)
        try:
            game.find_window()
            yield game
        except BaseException:
            if keep_on_failure:
                shutil.rmtree(keep_on_failure, ignore_errors=True)
                os.makedirs(keep_on_failure, exist_ok=True)
                for name in os.listdir(game.dir):
                    if name.endswith((".png", ".txt")):
                        shutil.copy(os.path.join(game.dir, name), keep_on_failure)
            raise
        finally:
            game.stop()
            shutil.rmtree(game.dir, ignore_errors=True)
