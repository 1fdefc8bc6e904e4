#!/usr/bin/env bash
# Runs a command beside a throw-away MariaDB server.
#
#   scripts/with-mariadb.sh <command> [args...]
#
# The server lives in a temporary folder, listens on 127.0.0.1 only, on a free
# port, with a password made up for this run. The command sees SV_MY_HOST,
# SV_MY_PORT, SV_MY_USER, SV_MY_PASSWORD and SV_MY_DB; the server is stopped
# and removed when the command ends, whatever its result. The server never
# runs as root: under root it runs as the "mysql" user of the Debian packages.
set -euo pipefail

if [ $# -eq 0 ]; then
  echo "usage: $0 <command> [args...]" >&2
  exit 2
fi

server=""
for s in /usr/sbin/mariadbd /usr/sbin/mysqld; do
  if [ -x "$s" ]; then server="$s"; break; fi
done
share=/usr/share/mysql
client=$(command -v mariadb || command -v mysql || true)
if [ -z "$server" ] || [ ! -f "$share/mysql_system_tables.sql" ] || [ -z "$client" ]; then
  echo "with-mariadb: no MariaDB server found (run scripts/install-deps.sh)" >&2
  exit 1
fi

workdir=$(mktemp -d "${TMPDIR:-/tmp}/sv-mariadb-XXXXXX")
as_server=()
server_user=$(id -un)
if [ "$(id -u)" -eq 0 ]; then
  if ! id mysql >/dev/null 2>&1; then
    echo "with-mariadb: running as root needs the 'mysql' user of the server package" >&2
    rm -rf "$workdir"
    exit 1
  fi
  chown mysql: "$workdir"
  # setpriv replaces itself with the server, so the server's own process is the one stopped.
  as_server=(setpriv --reuid=mysql --regid=mysql --init-groups --)
  server_user=mysql
fi
chmod 700 "$workdir"

server_pid=""
cleanup() {
  if [ -n "$server_pid" ] && kill -0 "$server_pid" 2>/dev/null; then
    # Nothing of the server is kept, so it need not shut down cleanly.
    kill -KILL "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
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
socket="$workdir/mysqld.sock"

# What makes a throw-away server start in a few seconds: no durability, no binary log, no
# performance schema, small InnoDB files.
options=(--no-defaults --datadir="$workdir/data" --socket="$socket" --pid-file="$workdir/mysqld.pid"
  --innodb-buffer-pool-size=16M --innodb-log-file-size=4M
  --innodb-data-file-path=ibdata1:4M:autoextend --innodb-temp-data-file-path=ibtmp1:4M:autoextend
  --innodb-doublewrite=0 --innodb-flush-log-at-trx-commit=0 --innodb-flush-method=nosync
  --skip-log-bin --performance-schema=OFF --skip-name-resolve --character-set-server=utf8mb4
  --collation-server=utf8mb4_unicode_ci --user="$server_user")

# The system tables only, as mariadb-install-db makes them but without the help texts and the
# sys schema, which took most of its time. The operating-system user running the server is the
# administrator, reached through the socket.
"${as_server[@]}" mkdir -m 700 "$workdir/data"
if ! { printf "CREATE DATABASE IF NOT EXISTS mysql;\nUSE mysql;\nSET @auth_root_socket='%s';\n" \
         "$(id -un)"
       cat "$share/mysql_system_tables.sql" "$share/mysql_performance_tables.sql" \
         "$share/mysql_system_tables_data.sql"; } |
    "${as_server[@]}" "$server" "${options[@]}" --bootstrap --log-warnings=0 \
      --enforce-storage-engine="" --max-allowed-packet=8M --net-buffer-length=16K \
      >"$workdir/install.log" 2>&1; then
  cat "$workdir/install.log" >&2
  exit 1
fi

"${as_server[@]}" "$server" "${options[@]}" --bind-address=127.0.0.1 --port="$port" \
  --log-error="$workdir/server.log" >/dev/null 2>&1 &
server_pid=$!

admin() { "$client" --no-defaults -u "$(id -un)" --socket="$socket" "$@"; }
started=0
for _ in $(seq 1 600); do
  if ! kill -0 "$server_pid" 2>/dev/null; then break; fi
  if [ -S "$socket" ] && admin -e 'SELECT 1' >/dev/null 2>&1; then started=1; break; fi
  sleep 0.05
done
if [ $started -eq 0 ]; then
  echo "with-mariadb: the server did not start:" >&2
  tail -n 30 "$workdir/server.log" >&2 || true
  exit 1
fi

# The password reaches the server on standard input, never on a command line.
admin <<SQL
CREATE DATABASE \`$database\`;
CREATE USER '$user'@'127.0.0.1' IDENTIFIED BY '$password';
GRANT ALL PRIVILEGES ON *.* TO '$user'@'127.0.0.1' WITH GRANT OPTION;
SQL

export SV_MY_HOST=127.0.0.1 SV_MY_PORT="$port" SV_MY_USER="$user" SV_MY_PASSWORD="$password" \
  SV_MY_DB="$database"

rc=0
"$@" || rc=$?
exit $rc
