#!/usr/bin/env python3
"""The real program playing for a shared board, in Xvfb: with --board a
whole game lands on the board with the score the screen showed; with the
board down the game and the local list go on, and one line says why.

Usage: board_test.py --program PATH --clock-shift LIB [--server PATH]
                     [--server-tests DIR] [--artifacts DIR] CASE...

The cases with a board start a PostgreSQL cluster of their own and
ringshot-server on loopback, with the server tests' fixture (DIR, by default
tests/server). A game lasts two minutes; the preloaded library LIB moves
the game's clock on, so a test scores a few hits and then lets the time run
out at once.
"""

import json
import os
import socket
import sys
import tempfile

# No bytecode caches in the source tree.
sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
sys.path.insert(0, HERE)

import desktop  # noqa: E402
import procs  # noqa: E402
import steps  # noqa: E402
from desktop import BLACK, LIGHT_BLUE, Failure, wait_until  # noqa: E402
from faults_test import OLD_LIST, ClockShift  # noqa: E402

NAME = "Board Ann"


class Context(steps.CaseContext):
    def __init__(self, args, case):
        super().__init__(args, case)
        self.args = args
        self.clock = ClockShift(args.clock_shift)
        self.scratch = tempfile.TemporaryDirectory(prefix="ringshot-board-")
        # Five entries without points: any hit makes a new high score.
        self.toplist = os.path.join(self.scratch.name, "Toplist.tpl")
        with open(self.toplist, "wb") as f:
            f.write(OLD_LIST)

    def game(self, url):
        return desktop.running_game(self.args.program, self.toplist, keep_on_failure=self.artifacts,
                                    extra_env=self.clock.env(), args=("--board", url, "--name", NAME))

    def close(self):
        self.scratch.cleanup()
        self.clock.file.close()


def read_file(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


def play_whole_game(ctx, game):
    """F1 once, hits on the targets for a few seconds, then the clock past
    the game's end; the name entered. Returns the score the screen showed
    last before the end."""
    steps.start_on_main_screen(game)
    steps.park_pointer(game)
    (tx, ty), _ = steps.start_game_with_target(game, ctx.font)
    shown = "0"
    for _ in range(3):
        game.click(tx + 40, ty + 40, picture=game.reference)
        steps.park_pointer(game)

        def scored(picture, before=shown):
            now = steps.score_shown(ctx.font, picture.screen())
            return [] if now != before else [f"the score still reads {now}"]
        # A click just as the target jumped may miss: the next one counts.
        try:
            steps.wait_for_picture(game, scored, "the score after a click", timeout=2.5)
        except Failure:
            pass
        screen = game.screenshot().screen()
        shown = steps.score_shown(ctx.font, screen)
        target, problems = steps.find_target(screen)
        if not problems:
            tx, ty = target
    if not shown.isdigit() or shown == "0":
        raise Failure(f"no hit scored in three clicks on the targets: the score reads {shown}")
    ctx.clock.forward(steps.GAME_SECONDS + 10)
    steps.wait_for_picture(
        game, lambda p: [] if ctx.font.read(p.screen(), 255, 80, 16, LIGHT_BLUE, BLACK) == "Input your name:"
        else ["no \"Input your name:\" at (255,80)"], "the name entry", timeout=10.0)
    game.type_text("Ann")
    game.key("Return")
    return int(shown)


def board_lines(text):
    return [line for line in text.splitlines() if "board" in line.lower()]


def server_fixture(ctx):
    if not ctx.args.server:
        raise Failure("this case needs --server")
    sys.path.insert(0, os.path.abspath(ctx.args.server_tests))
    import server_test  # noqa: E402
    return server_test


def case_game_lands_on_board(ctx):
    """A whole game with --board: stdout tells its verdict and rank, and the
    board holds it with the name and the score the screen showed."""
    fixture = server_fixture(ctx)
    cluster = fixture.Cluster()
    server = None
    try:
        server = fixture.Server(ctx.args.server, cluster.uri)
        url = f"http://127.0.0.1:{server.port}"
        with ctx.game(url) as game:
            # F1 never waits for the board: the test does, for the challenge
            # the game fetches ahead.
            wait_until("a challenge fetched by the game",
                       lambda: cluster.sql("SELECT count(*) FROM challenges") != "0", timeout=20.0)
            score = play_whole_game(ctx, game)
            out = os.path.join(game.dir, "stdout.txt")
            wait_until("the board's verdict on stdout", lambda: "Board:" in read_file(out), timeout=20.0)
            verdict = [line for line in read_file(out).splitlines() if line.startswith("Board:")]
            if verdict != [f"Board: ok, score {score}, rank 1"]:
                raise Failure(f"stdout says {verdict}, not the verdict on a game of {score}")
            status, rows = server.json("GET", "/api/board?period=day&limit=10")
            if status != 200 or [(r["rank"], r["name"], r["score"]) for r in rows] != [(1, NAME, score)]:
                raise Failure(f"the board holds {status} {rows}, not {NAME!r} with {score}")
            # The game and its list went on as always.
            game.key("F10")
            code = game.wait_exit()
            if code != 0:
                raise Failure(f"exit code {code}{game.output()}")
            err = board_lines(read_file(os.path.join(game.dir, "stderr.txt")))
            if err:
                raise Failure(f"stderr about the board: {err}")
            with open(os.path.join(game.dir, "Toplist.tpl"), "rb") as f:
                if not f.read().startswith(steps.toplist_record(b"Ann", score)):
                    raise Failure("the local list does not lead with the game's name entry")
    finally:
        if server is not None:
            server.close()
        cluster.close()


def free_port():
    """A loopback port nothing listens on."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def case_board_down(ctx):
    """--board with nothing listening: the game plays, the name goes on the
    local list, and stderr holds one line about the board."""
    with ctx.game(f"http://127.0.0.1:{free_port()}/") as game:
        err_path = os.path.join(game.dir, "stderr.txt")
        wait_until("a line on the board out of reach", lambda: board_lines(read_file(err_path)), timeout=20.0)
        score = play_whole_game(ctx, game)
        procs.pause(0.5)
        game.key("F10")
        code = game.wait_exit()
        if code != 0:
            raise Failure(f"exit code {code}{game.output()}")
        err = board_lines(read_file(err_path))
        if len(err) != 1 or "cannot reach the board" not in err[0]:
            raise Failure(f"stderr about the board: {err}, not one line on its being out of reach")
        if read_file(os.path.join(game.dir, "stdout.txt")).strip():
            raise Failure(f"stdout: {read_file(os.path.join(game.dir, 'stdout.txt'))!r}")
        with open(os.path.join(game.dir, "Toplist.tpl"), "rb") as f:
            if not f.read().startswith(steps.toplist_record(b"Ann", score)):
                raise Failure("the local list does not lead with the game's name entry")


CASES = {
    "game_lands_on_board": case_game_lands_on_board,
    "board_down": case_board_down,
}


def main():
    steps.list_cases_if_asked(CASES)
    parser = steps.case_runner_parser(__doc__, CASES)
    parser.add_argument("--clock-shift", required=True, help="the preloaded clock-shift library")
    parser.add_argument("--server", help="the ringshot-server binary")
    parser.add_argument("--server-tests", default=os.path.join(HERE, "..", "server"),
                        help="the folder of server_test.py, whose cluster and server the cases use")
    args = parser.parse_args()
    names = steps.chosen_cases(parser, args, CASES)
    args.clock_shift = os.path.abspath(args.clock_shift)
    if args.server:
        args.server = os.path.abspath(args.server)
    return steps.run_cases("board", CASES, names, lambda name: Context(args, name))


if __name__ == "__main__":
    sys.exit(main())
