#!/usr/bin/env bash
# ./play server: the shared board on this machine. A private PostgreSQL
# cluster in the player's data folder (made on the first run, started here
# and stopped when the server ends), the browser version, and ringshot-server
# at http://127.0.0.1:8641/ with the game, the board and the API.
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cd "$repo"
# shellcheck source=tools/play/deps.sh
source tools/play/deps.sh
ringshot_install_missing "${RINGSHOT_SERVER_PACKAGES[@]}" "${RINGSHOT_WEB_PACKAGES[@]}" "${RINGSHOT_PLAY_PACKAGES[@]}"

cmake --preset web >/dev/null
cmake --build --preset web --parallel "$(nproc)"
cmake --preset server >/dev/null
cmake --build --preset server --parallel "$(nproc)"

base="${XDG_DATA_HOME:-$HOME/.local/share}"
data="$base/ringshot/board"
mkdir -p "$data"
chmod 700 "$data"
bindir="$(find /usr/lib/postgresql -maxdepth 2 -name bin -type d 2>/dev/null | sort -V | tail -1)"
if [ -z "$bindir" ] || [ ! -x "$bindir/initdb" ]; then
  echo "./play server: no PostgreSQL server programs under /usr/lib/postgresql" >&2
  exit 1
fi
as=()
user="$(id -un)"
if [ "$(id -u)" -eq 0 ]; then
  # initdb refuses root: the cluster is PostgreSQL's own user's.
  as=(runuser -u postgres --)
  user=postgres
  chown postgres "$data"
  if ! runuser -u postgres -- test -w "$data"; then
    echo "./play server: as root, the postgres user must reach $data: set XDG_DATA_HOME to a folder it can reach" >&2
    exit 1
  fi
fi
if [ ! -f "$data/cluster/PG_VERSION" ]; then
  "${as[@]}" "$bindir/initdb" -D "$data/cluster" -A trust -U "$user" -E UTF8 >/dev/null
fi
# Its socket in the private folder, no TCP at all: only this user reaches it.
"${as[@]}" "$bindir/pg_ctl" -D "$data/cluster" -l "$data/postgres.log" -w \
  -o "-k '$data' -c listen_addresses=''" start >/dev/null
stop() { "${as[@]}" "$bindir/pg_ctl" -D "$data/cluster" -w stop >/dev/null 2>&1 || true; }
trap stop EXIT

"$repo/build/server/src/server/ringshot-server" --database "host='$data' user='$user' dbname=postgres" \
  --site "$repo/build/web/site" &
server=$!
# Ctrl+C reaches the server itself; a signal sent to this script alone is
# passed on, and the cluster stops once the server has ended.
trap 'kill -TERM "$server" 2>/dev/null || true' INT TERM
status=0
wait "$server" || status=$?
if kill -0 "$server" 2>/dev/null; then
  status=0
  wait "$server" || status=$?
fi
exit "$status"
