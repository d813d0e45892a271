#!/usr/bin/env python3
"""ringshot-server against a PostgreSQL cluster of the test's own.

Each case starts a temporary cluster (initdb and pg_ctl as an unprivileged
user, a private socket folder, no TCP), one or two servers on loopback, and
records its games with board_game, seeded from the challenges the server
issued. The cluster and its folder go when the case ends.

    server_test.py --server PATH --board-game PATH CASE
    server_test.py --list
    server_test.py --server PATH --board-game PATH --load-client PATH load [--uploads N] [--clients N] [--servers N] [--stored N]
    server_test.py --server PATH --board-game PATH board [--games N] [--servers N] [--connections N]
"""
import argparse
import concurrent.futures
import ctypes
import email.utils
import glob
import gzip
import http.client
import json
import os
import pwd
import random
import select
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

import procs  # noqa: E402

CASES = {}


def case(fn):
    CASES[fn.__name__] = fn
    return fn


def pg_bindir():
    found = sorted(glob.glob("/usr/lib/postgresql/*/bin/initdb"))
    if found:
        return os.path.dirname(found[-1])
    initdb = shutil.which("initdb")
    if initdb:
        return os.path.dirname(initdb)
    raise SystemExit("no PostgreSQL server programs (initdb) here")


class Cluster:
    """A private PostgreSQL cluster: its own folder, a Unix socket only."""

    def __init__(self, settings=""):
        self.dir = tempfile.mkdtemp(prefix="ringshot-pg-")
        self.as_user = []
        self.user = pwd.getpwuid(os.getuid()).pw_name
        if os.getuid() == 0:
            # initdb refuses root.
            self.user = "postgres"
            self.as_user = ["runuser", "-u", "postgres", "--"]
            os.chown(self.dir, pwd.getpwnam("postgres").pw_uid, -1)
        self.data = os.path.join(self.dir, "data")
        self.socket = self.dir
        bindir = pg_bindir()
        self.pg_ctl = os.path.join(bindir, "pg_ctl")
        self.run([os.path.join(bindir, "initdb"), "-D", self.data, "-A", "trust", "-U", self.user,
                  "--no-sync", "-E", "UTF8"])
        self.run([self.pg_ctl, "-D", self.data, "-l", os.path.join(self.dir, "log"), "-w", "-o",
                  f"-k {self.socket} -c listen_addresses='' -c max_connections=300 {settings or '-c fsync=off'}",
                  "start"])
        self.uri = f"postgresql:///postgres?host={urllib.parse.quote(self.socket, safe='')}&user={self.user}"

    def run(self, cmd):
        procs.run(self.as_user + cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=120)

    def sql(self, statement):
        out = procs.run(["psql", "-X", "-q", "-t", "-A", "-v", "ON_ERROR_STOP=1", "-d", self.uri,
                         "-c", statement], check=True, capture_output=True, text=True, timeout=600)
        return out.stdout.strip()

    def close(self):
        procs.run(self.as_user + [self.pg_ctl, "-D", self.data, "-m", "immediate", "-w", "stop"],
                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
        shutil.rmtree(self.dir, ignore_errors=True)


class Connection(http.client.HTTPConnection):
    """HTTP on a blocking socket whose timeouts the kernel keeps (SO_RCVTIMEO,
    SO_SNDTIMEO): a socket timeout of Python's waits in poll, which comes
    back early under a fast wall clock (libfaketime) and gave up too soon."""

    def __init__(self, host, port, timeout):
        super().__init__(host, port)
        self.limit = timeout

    def connect(self):
        sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        try:
            limit = struct.pack("ll", int(self.limit), int(self.limit % 1 * 1e6))
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVTIMEO, limit)
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_SNDTIMEO, limit)
            sock.connect((self.host, self.port))
            sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        except BaseException:
            sock.close()
            raise
        self.sock = sock


class Server:
    def __init__(self, program, uri, extra=()):
        self.proc = subprocess.Popen([program, "--listen", "127.0.0.1:0", "--database", uri, *extra],
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        line = self.proc.stdout.readline().decode(errors="replace")
        if "listening on http://127.0.0.1:" not in line:
            self.proc.kill()
            _, _, err = procs.communicate(self.proc, 20)
            raise AssertionError(f"the server did not start: {line!r} {err.decode(errors='replace')}")
        self.port = int(line.rsplit(":", 1)[1].strip().rstrip("/"))

    def request(self, method, path, body=None, headers=None, timeout=60):
        c = Connection("127.0.0.1", self.port, timeout)
        try:
            c.request(method, path, body=body, headers=headers or {})
            r = c.getresponse()
            return r.status, r.read(), dict(r.getheaders())
        except BlockingIOError:
            # The kernel's timeout: EAGAIN on a blocking socket.
            raise TimeoutError(f"{method} {path}: no answer within {timeout} s") from None
        finally:
            c.close()

    def json(self, method, path, body=None):
        status, data, _ = self.request(method, path, body)
        return status, json.loads(data)

    def close(self):
        self.proc.terminate()
        try:
            _, _, err = procs.communicate(self.proc, 20)
        except procs.TimedOut:
            raise AssertionError("the server did not stop on SIGTERM") from None
        err = err.decode(errors="replace")
        if self.proc.returncode != 0 or "Sanitizer" in err:
            raise AssertionError(f"the server ended with {self.proc.returncode}: {err}")


class Env:
    def __init__(self, args):
        self.args = args
        self.cluster = None
        self.servers = []
        self.tmp = tempfile.mkdtemp(prefix="ringshot-board-test-")

    def __enter__(self):
        self.cluster = Cluster(getattr(self.args, "cluster", "") or "")
        return self

    def server(self, *extra):
        s = Server(self.args.server, self.cluster.uri, extra)
        self.servers.append(s)
        return s

    def games(self, ending, seeds):
        """Records one game for each seed; {seed: (bytes, score, hits, level)}."""
        p = subprocess.Popen([self.args.board_game, ending, self.tmp, *map(str, seeds)], stdout=subprocess.PIPE)
        code, said, _ = procs.communicate(p, 600)
        check(code == 0, f"board_game failed: {code}")
        games = {}
        for line in said.decode().splitlines():
            seed, score, hits, level = map(int, line.split())
            with open(os.path.join(self.tmp, f"{seed}.replay"), "rb") as f:
                games[seed] = (f.read(), score, hits, level)
        return games

    def __exit__(self, *exc):
        failures = []
        for s in self.servers:
            try:
                s.close()
            except AssertionError as e:
                failures.append(str(e))
        self.cluster.close()
        shutil.rmtree(self.tmp, ignore_errors=True)
        if failures and exc[0] is None:
            raise AssertionError("; ".join(failures))


def check(cond, what):
    if not cond:
        raise AssertionError(what)


def challenge(server):
    status, c = server.json("POST", "/api/challenges")
    check(status == 201, f"challenge: {status} {c}")
    return c


def upload(server, cid, body, name="Ann"):
    return server.json("POST", f"/api/challenges/{cid}/game?name={urllib.parse.quote(name)}", body)


@case
def verified(args):
    with Env(args) as env:
        s = env.server()
        c = challenge(s)
        check(len(c["id"]) == 32 and 0 <= c["seed"] < 2**32, f"challenge {c}")
        check(c["expires"].endswith("Z") and "T" in c["expires"], f"expires {c['expires']}")
        body, score, hits, level = env.games("timeup", [c["seed"]])[c["seed"]]
        check(score > 0, "the scripted game scores")
        status, v = upload(s, c["id"], body, "Ann Zoë")
        check(status == 201, f"upload: {status} {v}")
        check((v["verdict"], v["score"], v["hits"], v["level"], v["rank"]) == ("ok", score, hits, level, 1), str(v))
        check(v["flags"] == [], f"a human game is not flagged: {v}")
        status, board = s.json("GET", "/api/board?period=day&limit=5")
        check(status == 200 and len(board) == 1, f"board {board}")
        row = board[0]
        check((row["rank"], row["name"], row["score"], row["game"]) == (1, "Ann Zoë", score, v["game"]), str(row))
        status, data, headers = s.request("GET", f"/api/games/{v['game']}/replay")
        check(status == 200 and data == body, "the stored replay is the uploaded file")
        # A second game, scoring less, ranks second.
        c2 = challenge(s)
        second = env.games("stop", [c2["seed"]])[c2["seed"]][0]
        check(upload(s, c2["id"], second)[0] == 422, "a game stopped early is refused")
        c3 = challenge(s)
        low = env.games("bot", [c3["seed"]])[c3["seed"]]
        status, v3 = upload(s, c3["id"], low[0], "Bo")
        check(status == 201, f"second upload: {status} {v3}")
        want = ["Ann Zoë", "Bo"] if score >= low[1] else ["Bo", "Ann Zoë"]
        check(v3["rank"] == want.index("Bo") + 1, f"rank {v3}")
        check([r["name"] for r in s.json("GET", "/api/board?period=week")[1]] == want, "week board")
        check(s.json("GET", "/api/board?limit=1")[1][0]["name"] == want[0], "limit")


@case
def refusals(args):
    with Env(args) as env:
        s = env.server()
        cs = [challenge(s) for _ in range(8)]
        seeds = [c["seed"] for c in cs]
        real = env.games("timeup", seeds[:3])
        forged = env.games("forged", [seeds[3]])
        restarted = env.games("restart", [seeds[4]])
        quit = env.games("quit", [seeds[5]])
        stopped = env.games("stop", [seeds[6]])
        other = env.games("timeup", [(seeds[7] + 1) % 2**32])
        env.cluster.sql(f"UPDATE challenges SET expires = now() - interval '1 second' WHERE id = '{cs[1]['id']}'")
        unknown = "%032x" % random.getrandbits(128)
        table = [
            ("forged", cs[3]["id"], forged[seeds[3]][0], 422, "does not reproduce"),
            ("another seed", cs[7]["id"], other[(seeds[7] + 1) % 2**32][0], 422, "seed"),
            ("late", cs[1]["id"], real[seeds[1]][0], 410, "expired"),
            ("restarted", cs[4]["id"], restarted[seeds[4]][0], 422, "not a whole game"),
            ("quit", cs[5]["id"], quit[seeds[5]][0], 422, "not a whole game"),
            ("stopped", cs[6]["id"], stopped[seeds[6]][0], 422, "not a whole game"),
            ("no challenge", unknown, real[seeds[2]][0], 404, "no such challenge"),
            ("not a challenge id", "local", real[seeds[2]][0], 404, "no such challenge"),
            ("damaged", cs[2]["id"], bytes(random.getrandbits(8) for _ in range(3000)), 400, "damaged"),
            ("cut short", cs[2]["id"], real[seeds[2]][0][:-7], 400, "damaged"),
            ("bad name", cs[2]["id"], real[seeds[2]][0], 400, "name"),
        ]
        for what, cid, body, want_status, want_text in table:
            name = "\u4e2d\u6587" if what == "bad name" else "Ann"
            status, v = upload(s, cid, body, name)
            check(status == want_status and want_text in v.get("error", ""), f"{what}: {status} {v}")
            check(set(v) == {"error"} and "\n" not in v["error"], f"{what}: one line: {v}")
        # The first: accepted once, then refused as used.
        status, v = upload(s, cs[0]["id"], real[seeds[0]][0])
        check(status == 201, f"first use: {status} {v}")
        status, v = upload(s, cs[0]["id"], real[seeds[0]][0])
        check(status == 409 and "used" in v["error"], f"reused: {status} {v}")
        status, v = upload(s, cs[2]["id"], b"x" * (70 * 1024))
        check(status == 413, f"too large: {status} {v}")
        check(len(s.json("GET", "/api/board")[1]) == 1, "only the verified game stands")


@case
def bot_flags(args):
    with Env(args) as env:
        s = env.server()
        c = challenge(s)
        body = env.games("bot", [c["seed"]])[c["seed"]][0]
        status, v = upload(s, c["id"], body, "Robo")
        check(status == 201, f"a bot's game still stands: {status} {v}")
        check("quick" in v["flags"] and "centre" in v["flags"], f"flags {v}")
        check(s.json("GET", "/api/board")[1][0]["flags"] == v["flags"], "the board shows the flags")
        status, page, _ = s.request("GET", "/board")
        check(b"quick" in page, "the page shows the flags")


@case
def escaped_name(args):
    with Env(args) as env:
        s = env.server()
        c = challenge(s)
        body = env.games("timeup", [c["seed"]])[c["seed"]][0]
        name = '<script>"&'
        status, v = upload(s, c["id"], body, name)
        check(status == 201, f"upload {status} {v}")
        status, raw, headers = s.request("GET", "/api/board")
        check(b"<script>" not in raw and json.loads(raw)[0]["name"] == name, f"json {raw!r}")
        status, page, headers = s.request("GET", "/board")
        check(status == 200 and headers["Content-Type"].startswith("text/html"), "page")
        check(b"<script" not in page and b"&lt;script&gt;&quot;&amp;" in page, f"page {page!r}")
        check(f'href="/?watch=/api/games/{v["game"]}/replay"'.encode() in page, "a link to watch the game")


@case
def ranks(args):
    """The rank of an upload among games stored by any means: above, tied before it, tied after, deleted."""
    with Env(args) as env:
        s = env.server()
        cs = [challenge(s) for _ in range(3)]
        games = env.games("timeup", [c["seed"] for c in cs])
        score = games[cs[0]["seed"]][1]
        check(all(g[1] == score for g in games.values()), "the scripted games score alike")

        def made(n, score, played):
            env.cluster.sql(f"""INSERT INTO games (id, challenge, name, score, hits, level, played, replay)
                SELECT md5(random()::text || g)::char(24), md5(random()::text || g), 'Made', {score}, 1, 1,
                       {played}, '\\x00'::bytea FROM generate_series(1, {n}) AS g""")
        # One statement of many scores, as a bulk load is.
        env.cluster.sql(f"""INSERT INTO games (id, challenge, name, score, hits, level, replay)
            SELECT md5(random()::text || g)::char(24), md5(random()::text || g), 'Made',
                   CASE WHEN g <= 5 THEN {score} + g ELSE {score} - g END, 1, 1, '\\x00'::bytea
            FROM generate_series(1, 9) AS g""")
        made(3, score, "now() - interval '1 hour'")
        made(2, score, "now() + interval '1 hour'")

        def rank_of(c):
            status, v = upload(s, c["id"], games[c["seed"]][0])
            check(status == 201, f"upload {status} {v}")
            board = s.json("GET", "/api/board?limit=100")[1]
            place = [r["game"] for r in board].index(v["game"]) + 1
            check(v["rank"] == place, f"rank {v['rank']}, its place on the board {place}")
            return v["rank"]
        # Five above, three tied before it; the two tied after it do not count.
        check(rank_of(cs[0]) == 9, "the first upload's rank")
        # A board kept before the counts were: a newer server starting on it
        # counts its games.
        env.cluster.sql("DROP FUNCTION games_counted() CASCADE; DROP TABLE score_counts; "
                        "UPDATE schema_version SET version = 1")
        s = env.server()
        env.cluster.sql(f"DELETE FROM games WHERE score > {score} AND score <= {score} + 2")
        env.cluster.sql(f"UPDATE games SET score = {score} - 1 WHERE score = {score} + 3")
        # Two above now, and the first upload tied before it.
        check(rank_of(cs[1]) == 7, "the rank after games were deleted and changed")
        env.cluster.sql("TRUNCATE games")
        check(rank_of(cs[2]) == 1, "the rank on an emptied board")


@case
def two_servers(args):
    with Env(args) as env:
        # Both migrate the empty database at once.
        a, b = [None, None]

        def start(i):
            return env.server()
        with concurrent.futures.ThreadPoolExecutor(2) as pool:
            a, b = list(pool.map(start, range(2)))
        check(env.cluster.sql("SELECT version FROM schema_version") == "2", "one schema version row")
        c = challenge(a)
        body = env.games("timeup", [c["seed"]])[c["seed"]][0]
        status, v = upload(b, c["id"], body)
        check(status == 201, f"a challenge from one, the game to the other: {status} {v}")
        check(b.json("GET", "/api/board")[1] == a.json("GET", "/api/board")[1], "one board")
        status, v = upload(a, c["id"], body)
        check(status == 409, f"used on the other: {status} {v}")
        # A third start on the migrated database changes nothing.
        env.server()
        check(env.cluster.sql("SELECT count(*) || ' ' || max(version) FROM schema_version") == "1 2", "idempotent")


@case
def rate_limit(args):
    with Env(args) as env:
        s = env.server("--rate", "3")
        t = env.server("--rate", "3")
        # The counters live in the database: three between both servers.
        got = [x.json("POST", "/api/challenges")[0] for x in (s, t, s, t)]
        check(got == [201, 201, 201, 429], f"challenges {got}")


@case
def flood(args):
    with Env(args) as env:
        s = env.server()
        rnd = random.Random(18)
        junk = [
            lambda: bytes(rnd.getrandbits(8) for _ in range(rnd.randint(1, 4000))),
            lambda: b"GET /" + b"a" * 20000 + b" HTTP/1.1\r\nHost: x\r\n\r\n",
            lambda: b"GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + b"b" * 20000 + b"\r\n\r\n",
            lambda: b"POST /api/challenges/../../etc/game HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello",
            lambda: b"GET /api/board?period=%zz&limit=99999999999 HTTP/1.1\r\n\r\n",
            lambda: b"GET /api/games/%00/replay HTTP/1.1\r\n\r\n",
            lambda: b"POST /api/challenges/x/game?name=%ff HTTP/1.1\r\nContent-Length: 3\r\n\r\n{]}",
            lambda: b"POST /api/board HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
            lambda: b"BREW /api/board HTTP/1.1\r\n\r\n",
        ]

        def one(i):
            try:
                with socket.create_connection(("127.0.0.1", s.port), timeout=15) as so:
                    so.sendall(junk[i % len(junk)]())
                    so.shutdown(socket.SHUT_WR)
                    while so.recv(65536):
                        pass
            except OSError:
                pass
        # Slow senders: a header and part of a body, then nothing.
        slow = []
        for _ in range(50):
            so = socket.create_connection(("127.0.0.1", s.port))
            so.sendall(b"POST /api/challenges/0/game?name=a HTTP/1.1\r\nContent-Length: 60000\r\n\r\nab")
            slow.append(so)
        with concurrent.futures.ThreadPoolExecutor(32) as pool:
            list(pool.map(one, range(2000)))
        status, board = s.json("GET", "/api/board")
        check(status == 200 and board == [], f"still answering: {status}")
        c = challenge(s)
        body = env.games("timeup", [c["seed"]])[c["seed"]][0]
        check(upload(s, c["id"], body)[0] == 201, "still verifying")
        # The slow ones are let go by the server (after 10 s), not kept for ever.
        kept = 0
        deadline = time.monotonic() + 40
        for so in slow:
            # A timeout may come early (a fast wall clock): only the deadline counts.
            while True:
                so.settimeout(max(0.1, deadline - time.monotonic()))
                try:
                    if not so.recv(65536):
                        break
                except socket.timeout:
                    if time.monotonic() >= deadline:
                        kept += 1
                        break
                except OSError:
                    break
            so.close()
        check(kept == 0, f"{kept} slow senders still held")


def brotli(data, decode=False, most=1 << 20):
    """Brotli through Debian's libbrotli1 (curl's and freetype's too)."""
    size = ctypes.c_size_t()
    if decode:
        out = ctypes.create_string_buffer(most)
        size.value = most
        ok = ctypes.CDLL("libbrotlidec.so.1").BrotliDecoderDecompress(
            ctypes.c_size_t(len(data)), data, ctypes.byref(size), out) == 1
    else:
        enc = ctypes.CDLL("libbrotlienc.so.1")
        enc.BrotliEncoderMaxCompressedSize.restype = ctypes.c_size_t
        size.value = enc.BrotliEncoderMaxCompressedSize(ctypes.c_size_t(len(data)))
        out = ctypes.create_string_buffer(size.value)
        ok = enc.BrotliEncoderCompress(11, 22, 0, ctypes.c_size_t(len(data)), data, ctypes.byref(size), out) == 1
    check(ok, "libbrotli failed")
    return out.raw[:size.value]


def site_request(server, path, headers=(), method="GET"):
    """A request with only the given header lines (http.client would add
    Accept-Encoding: identity); the answer's header names in lower case."""
    c = Connection("127.0.0.1", server.port, 60)
    try:
        c.putrequest(method, path, skip_accept_encoding=True)
        for name, value in headers:
            c.putheader(name, value)
        c.endheaders()
        r = c.getresponse()
        return r.status, r.read(), {k.lower(): v for k, v in r.getheaders()}
    finally:
        c.close()


@case
def site(args):
    with Env(args) as env:
        root = os.path.join(env.tmp, "site")
        os.makedirs(os.path.join(root, "sub"))
        with open(os.path.join(env.tmp, "secret.txt"), "w") as f:
            f.write("not served")
        os.symlink(os.path.join(env.tmp, "secret.txt"), os.path.join(root, "link.txt"))
        os.symlink(env.tmp, os.path.join(root, "sub", "up"))

        # Each file and its copies, with times: a copy older than its file
        # is left from an earlier build.
        made = 1_700_000_000
        plain = {}

        def put(name, data, when):
            path = os.path.join(root, name)
            with open(path, "wb") as f:
                f.write(data)
            os.utime(path, (when, when))

        for name in ["index.html", "stale.js", "out.js", "big.js", "only.js"]:
            plain[name] = (f"<p>the page {name}</p>\n" * 40).encode()
            put(name, plain[name], made)
        for name in ["index.html", "stale.js", "out.js"]:
            put(name + ".gz", gzip.compress(plain[name]), made + 10)
        put("index.html.br", brotli(plain["index.html"]), made + 10)
        put("stale.js.br", brotli(plain["stale.js"]), made - 10)
        put("big.js.gz", gzip.compress(plain["big.js"]), made - 1)
        # A copy that is a link out of the folder, and one over the size cap.
        put("../outside.br", b"not served", made + 10)
        os.symlink(os.path.join(env.tmp, "outside.br"), os.path.join(root, "out.js.br"))
        with open(os.path.join(root, "big.js.br"), "wb") as f:
            f.truncate(65 << 20)
        os.utime(os.path.join(root, "big.js.br"), (made + 10, made + 10))

        s = env.server("--site", root)
        status, data, headers = s.request("GET", "/?watch=/api/games/0/replay")
        check(status == 200 and headers["Content-Type"].startswith("text/html"), "index")
        for path in ["/link.txt", "/sub/up/secret.txt", "/../secret.txt", "/sub/../../secret.txt",
                     "/%2e%2e/secret.txt", "/sub/%2e%2e/%2e%2e/secret.txt", "/nothing", "/sub"]:
            status, data, _ = s.request("GET", path)
            check(status == 404 and b"not served" not in data, f"{path}: {status}")

        # (path, Accept-Encoding lines, the encoding sent, whether a copy exists)
        table = [
            ("/", ["br, gzip"], "br", True),
            ("/index.html", ["gzip, deflate, br"], "br", True),
            ("/", ["gzip"], "gzip", True),
            ("/", ["identity", "br", "gzip"], "br", True),
            ("/", ["br;q=0, gzip"], "gzip", True),
            ("/", ["br; Q=0, gzip;q=0.5"], "gzip", True),
            ("/", ["BR, GZIP"], "br", True),
            ("/", ["br;q=0.0, gzip;q=0.000"], None, True),
            ("/", ["br;q=0.1"], "br", True),
            ("/", ["identity"], None, True),
            ("/", ["deflate, compress"], None, True),
            ("/", ["brotli, xgzip"], None, True),
            ("/", [], None, True),
            ("/stale.js", ["br, gzip"], "gzip", True),
            ("/stale.js", ["br"], None, True),
            ("/out.js", ["br"], None, True),
            ("/out.js", ["br, gzip"], "gzip", True),
            ("/big.js", ["br, gzip"], None, False),
            ("/only.js", ["br, gzip"], None, False),
        ]
        tags = {}
        for path, accept, encoding, varies in table:
            what = f"{path} {accept}"
            status, data, headers = site_request(s, path, [("Accept-Encoding", a) for a in accept])
            name = path.lstrip("/") or "index.html"
            suffix = {"br": ".br", "gzip": ".gz", None: ""}[encoding]
            with open(os.path.join(root, name + suffix), "rb") as f:
                sent = f.read()
            check(status == 200, f"{what}: {status}")
            check(headers.get("content-encoding") == encoding, f"{what}: encoding {headers.get('content-encoding')}")
            check(data == sent, f"{what}: not the bytes of {name + suffix}")
            decoded = {"br": lambda b: brotli(b, decode=True), "gzip": gzip.decompress, None: bytes}[encoding](data)
            check(decoded == plain[name], f"{what}: does not decode to the file")
            check((headers.get("vary") == "Accept-Encoding") == varies, f"{what}: Vary {headers.get('vary')}")
            check(headers.get("cache-control") == "no-cache", f"{what}: Cache-Control {headers.get('cache-control')}")
            check(headers.get("last-modified") == email.utils.formatdate(made, usegmt=True),
                  f"{what}: Last-Modified {headers.get('last-modified')}")
            tag = headers.get("etag", "")
            check(len(tag) > 2 and tag[0] == tag[-1] == '"', f"{what}: ETag {tag!r}")
            check(tags.setdefault((name, encoding), tag) == tag, f"{what}: another ETag")
        check(len(set(tags.values())) == len(tags), f"one ETag for different bodies: {tags}")

        # Revalidation: (Accept-Encoding, If-None-Match, If-Modified-Since, the status)
        br, gz = tags[("index.html", "br")], tags[("index.html", "gzip")]
        since = email.utils.formatdate(made, usegmt=True)
        for accept, match, modified, expected in [
            ("br", br, None, 304),
            ("br", "W/" + br, None, 304),
            ("br", f'"other", {br}', None, 304),
            ("br", "*", None, 304),
            ("gzip", br, None, 200),
            ("br", gz, None, 200),
            ("br", '"other"', since, 200),
            ("br", None, since, 304),
            ("br", None, email.utils.formatdate(made + 1, usegmt=True), 200),
        ]:
            lines = [("Accept-Encoding", accept)] + ([("If-None-Match", match)] if match else []) + \
                ([("If-Modified-Since", modified)] if modified else [])
            status, data, headers = site_request(s, "/", lines)
            check(status == expected, f"{lines}: {status}")
            if status == 304:
                check(data == b"" and headers.get("etag") == br and "content-length" not in headers,
                      f"{lines}: a 304 with {headers} {data[:40]!r}")

        status, data, headers = site_request(s, "/", [("Accept-Encoding", "br")], "HEAD")
        check(status == 200 and data == b"" and headers.get("content-encoding") == "br" and
              headers.get("content-length") == str(os.path.getsize(os.path.join(root, "index.html.br"))),
              f"HEAD: {status} {headers}")


@case
def options(args):
    for bad in (["--listen", "nowhere"], ["--listen", "1.2.3.4:99999"], ["--rate", "-1"], ["--bogus"], ["--site"]):
        p = procs.run([args.server, *bad], capture_output=True, text=True, timeout=30)
        check(p.returncode != 0 and p.stdout == "" and len(p.stderr.strip().splitlines()) == 1, f"{bad}: {p}")
    p = procs.run([args.server, "--version"], capture_output=True, text=True, timeout=30)
    check(p.returncode == 0 and p.stdout.startswith("ringshot-server "), f"--version {p}")
    p = procs.run([args.server, "--database", "postgresql:///none?host=/nonexistent"],
                  capture_output=True, text=True, timeout=30)
    check(p.returncode != 0 and len(p.stderr.strip().splitlines()) == 1, f"no database: {p}")


def cpu_seconds(pids):
    """User and system CPU of these processes so far, all their threads."""
    total = 0.0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            total += (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
        except (OSError, IndexError, ValueError):
            pass
    return total


def cluster_pids(cluster):
    """The cluster's postmaster and its children: the connections' backends among them."""
    try:
        with open(os.path.join(cluster.data, "postmaster.pid")) as f:
            master = int(f.readline())
    except (OSError, ValueError):
        return []
    pids = [master]
    for name in os.listdir("/proc"):
        if name.isdigit():
            try:
                with open(f"/proc/{name}/stat") as f:
                    if int(f.read().rsplit(")", 1)[1].split()[1]) == master:
                        pids.append(int(name))
            except (OSError, IndexError, ValueError):
                pass
    return pids


def lines(proc, timeout):
    """The lines a child writes on its stdout as they come, until it closes it; TimedOut after
    timeout seconds (on the monotonic clock)."""
    deadline = time.monotonic() + timeout
    fd, rest = proc.stdout.fileno(), b""
    poller = select.poll()
    poller.register(fd, select.POLLIN | select.POLLHUP)
    while True:
        left = deadline - time.monotonic()
        if left <= 0:
            raise procs.TimedOut(proc.args, timeout)
        if not poller.poll(max(1, int(left * 1000))):
            continue
        data = os.read(fd, 1 << 16)
        if not data:
            if rest:
                yield rest.decode(errors="replace")
            return
        rest += data
        while b"\n" in rest:
            line, rest = rest.split(b"\n", 1)
            yield line.decode(errors="replace") + "\n"


def load(args, uploads, clients, servers=1, stored=0, seconds=600):
    """Verified uploads by CLIENTS at once, by the load client, onto a board of STORED games; its figures
    on stdout, with the CPU the servers and the database took while it uploaded."""
    with Env(args) as env:
        print("cluster: " + env.cluster.sql("SELECT string_agg(name || '=' || setting, ' ' ORDER BY name) FROM pg_settings "
                                            "WHERE name IN ('fsync', 'synchronous_commit', 'commit_delay', "
                                            "'commit_siblings', 'max_connections')"), flush=True)
        ss = [env.server("--rate", "0") for _ in range(servers)]
        if stored:
            made_games(env, stored)
        p = subprocess.Popen([args.load_client, "--board-game", args.board_game, "--uploads", str(uploads),
                              "--clients", str(clients), "--seconds", str(seconds),
                              *[f"http://127.0.0.1:{s.port}" for s in ss]],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, process_group=0)
        before = None
        try:
            for line in lines(p, seconds + 60):
                print(line, end="", flush=True)
                if line.startswith("not timed:"):
                    # The uploads start now; the line after says they ended.
                    before = (cpu_seconds(s.proc.pid for s in ss), cpu_seconds(cluster_pids(env.cluster)))
                elif before and " uploads stood" in line:
                    stood = int(line.split()[0])
                    server = cpu_seconds(s.proc.pid for s in ss) - before[0]
                    database = cpu_seconds(cluster_pids(env.cluster)) - before[1]
                    print(f"CPU while uploading: the server(s) {server:.2f} s ({server / max(1, stood) * 1000:.2f} ms "
                          f"an upload), the database {database:.2f} s ({database / max(1, stood) * 1000:.2f} ms)")
            _, _, err = procs.communicate(p, 60)
        finally:
            if p.poll() is None:
                os.killpg(p.pid, signal.SIGKILL)
                procs.wait(p, 10)
        check(p.returncode == 0, f"the load client ended with {p.returncode}: {err.decode(errors='replace').strip()}")
        check(len(ss[0].json("GET", "/api/board?limit=100")[1]) == min(100, stored + uploads), "all stand")
        check(env.cluster.sql("SELECT count(*) FROM games") == str(stored + uploads), "every upload stored once")


def made_games(env, games):
    """Scores, names and times spread over a year, inserted by the database itself (not through the API)."""
    env.cluster.sql(f"""INSERT INTO games (id, challenge, name, score, hits, level, played, replay)
        SELECT lpad(to_hex(g), 24, '0'), 'made ' || g, 'Player ' || (g % 1000), (g::bigint * 7919) % 1500,
               (g * 31) % 150, 1 + g % 5, now() - (g % 525600) * interval '1 minute', '\\x00'::bytea
        FROM generate_series(1, {games}) AS g; ANALYZE games;""")


def board_million(args, games, servers):
    """GET /api/board's latency over GAMES stored games, by wrk, against SERVERS processes at once."""
    with Env(args) as env:
        ss = [env.server("--rate", "0") for _ in range(servers)]
        made_games(env, games)
        for period in ("all", "week", "day"):
            url = f"/api/board?period={period}&limit=10"
            check(ss[0].json("GET", url)[0] == 200, "the board answers")
            conns = str(args.connections)
            threads = str(min(4, args.connections))
            children = [subprocess.Popen(["wrk", "-t", threads, "-c", conns, "-d10s", "--latency",
                                          f"http://127.0.0.1:{s.port}{url}"],
                                         stdout=subprocess.PIPE) for s in ss]
            for i, p in enumerate(children):
                out = procs.communicate(p, 120)[1].decode()
                lines = [l.strip() for l in out.splitlines()]
                p99 = next(l for l in lines if l.startswith("99%")).split()[1]
                p50 = next(l for l in lines if l.startswith("50%")).split()[1]
                rate = next(l for l in lines if l.startswith("Requests/sec")).split()[1]
                print(f"{games} games, {servers} server(s), server {i + 1}, {conns} connections: GET {url}: "
                      f"{rate} per second, p50 {p50}, p99 {p99}")


@case
def load_small(args):
    load(args, uploads=24, clients=8)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--list", action="store_true")
    p.add_argument("--server")
    p.add_argument("--board-game")
    p.add_argument("--load-client")
    p.add_argument("--uploads", type=int, default=2000)
    p.add_argument("--clients", type=int, default=200)
    p.add_argument("--servers", type=int, default=1)
    p.add_argument("--games", type=int, default=1000000)
    p.add_argument("--stored", type=int, default=0)
    p.add_argument("--connections", type=int, default=64)
    # The cluster's own settings in place of the tests' fsync=off, e.g. "-c fsync=on".
    p.add_argument("--cluster", default="")
    p.add_argument("case", nargs="?")
    args = p.parse_args()
    if args.list:
        print("\n".join(CASES))
        return 0
    if args.case == "load":
        load(args, args.uploads, args.clients, args.servers, args.stored)
        return 0
    if args.case == "board":
        board_million(args, args.games, args.servers)
        return 0
    if args.case not in CASES:
        p.error(f"no case {args.case}")
    CASES[args.case](args)
    print(f"{args.case}: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
