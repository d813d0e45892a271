#!/usr/bin/env python3
"""A board for the page's tests: a PostgreSQL cluster of its own and
ringshot-server on loopback serving the browser build, as the server's
tests start them (tests/server/server_test.py). Prints the page's address
on one line, then serves until its standard input closes; everything goes
then.

Usage: board_server.py --server PATH --site DIR [--server-tests DIR]
"""
import argparse
import os
import sys

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--server", required=True)
    parser.add_argument("--site", required=True)
    parser.add_argument("--server-tests", default=os.path.join(HERE, "..", "server"))
    args = parser.parse_args()
    sys.path.insert(0, os.path.abspath(args.server_tests))
    import server_test  # noqa: E402
    cluster = server_test.Cluster()
    try:
        server = server_test.Server(os.path.abspath(args.server), cluster.uri, ("--site", os.path.abspath(args.site)))
        try:
            print(f"http://127.0.0.1:{server.port}/", flush=True)
            sys.stdin.read()
        finally:
            server.close()
    finally:
        cluster.close()


if __name__ == "__main__":
    main()
