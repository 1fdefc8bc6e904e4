#!/usr/bin/env bash
# Runs a command beside a throw-away PostgreSQL cluster with PostGIS.
#
#   scripts/with-postgis.sh <command> [args...]
#
# The cluster lives in a temporary folder, listens on 127.0.0.1 only, on a
# free port, with a password made up for this run. The command sees
# SV_PG_HOST, SV_PG_PORT, SV_PG_USER, SV_PG_PASSWORD and SV_PG_DB; the
# cluster is stopped and removed when the command ends, whatever its result.
# The server never runs as root: under root it runs as the "postgres" user of
# the Debian packages.
set -euo pipefail

if [ $# -eq 0 ]; then
  echo "usage: $0 <command> [args...]" >&2
  exit 2
fi

bindir=""
for d in /usr/lib/postgresql/*/bin; do
  if [ -x "$d/initdb" ] && [ -x "$d/pg_ctl" ]; then bindir="$d"; fi
done
if [ -z "$bindir" ]; then
  echo "with-postgis: no PostgreSQL server found (run scripts/install-deps.sh)" >&2
  exit 1
fi

workdir=$(mktemp -d "${TMPDIR:-/tmp}/sv-postgis-XXXXXX")
as_server=()
if [ "$(id -u)" -eq 0 ]; then
  if ! id postgres >/dev/null 2>&1; then
    echo "with-postgis: running as root needs the 'postgres' user of the server package" >&2
    rm -rf "$workdir"
    exit 1
  fi
  chown postgres: "$workdir"
  as_server=(runuser -u postgres --)
fi
chmod 700 "$workdir"

cleanup() {
  if [ -f "$workdir/data/postmaster.pid" ]; then
    "${as_server[@]}" "$bindir/pg_ctl" -D "$workdir/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$workdir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

password=$(od -An -N24 -tx1 /dev/urandom | tr -d ' \n')
user=svtest
database=svtest
port=$(python3 -c 'import socket
s = socket.socket()
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1])
s.close()')

# The password reaches initdb through a file only the server user can read.
(umask 077 && printf '%s\n' "$password" >"$workdir/pwfile")
"${as_server[@]}" mkdir -m 700 "$workdir/sock"
if [ ${#as_server[@]} -gt 0 ]; then chown postgres: "$workdir/pwfile"; fi

if ! "${as_server[@]}" "$bindir/initdb" -D "$workdir/data" -U "$user" --pwfile="$workdir/pwfile" \
    -A scram-sha-256 -E UTF8 --no-locale >"$workdir/initdb.log" 2>&1; then
  cat "$workdir/initdb.log" >&2
  exit 1
fi
rm -f "$workdir/pwfile"

cat >>"$workdir/data/postgresql.conf" <<CONF
listen_addresses = '127.0.0.1'
port = $port
unix_socket_directories = '$workdir/sock'
fsync = off
synchronous_commit = off
full_page_writes = off
CONF

if ! "${as_server[@]}" "$bindir/pg_ctl" -D "$workdir/data" -l "$workdir/data/server.log" -w -t 60 \
    start >/dev/null; then
  echo "with-postgis: the server did not start:" >&2
  tail -n 30 "$workdir/data/server.log" >&2 || true
  exit 1
fi

psql_run() {
  PGPASSWORD="$password" "$bindir/psql" -X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$port" \
    -U "$user" "$@"
}
psql_run -d postgres -c "CREATE DATABASE $database" >/dev/null
psql_run -d "$database" -c "CREATE EXTENSION postgis" >/dev/null

export SV_PG_HOST=127.0.0.1 SV_PG_PORT="$port" SV_PG_USER="$user" SV_PG_PASSWORD="$password" \
  SV_PG_DB="$database"

rc=0
"$@" || rc=$?
exit $rc
