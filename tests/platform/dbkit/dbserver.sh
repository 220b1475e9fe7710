#!/usr/bin/env bash
# The database tests' own servers and driver-manager configuration.
#
#   dbserver.sh start STATE   writes STATE/odbcinst.ini (the SQLite and
#                             PostgreSQL drivers) and STATE/odbc.ini, then
#                             starts a PostgreSQL 15 server on a free
#                             loopback port (data in a temporary directory,
#                             run as an unprivileged user when we are root;
#                             user "hcuser", password "hcsecret", data source
#                             "HcPg") and writes STATE/port
#   dbserver.sh stop STATE    stops that server and removes its data
#
# Without PostgreSQL 15 the start fails loudly, unless DBKIT_SKIP_POSTGRES=1
# says to go on without it: STATE/skip then holds the reason and the
# PostgreSQL tests skip with it.
set -u
cmd=${1:-}
state=${2:-}
# shellcheck source=../../scratch_dir.sh
. "$(dirname "${BASH_SOURCE[0]}")/../../scratch_dir.sh"
bin=/usr/lib/postgresql/15/bin
drivers=/usr/lib/x86_64-linux-gnu/odbc

if [ -z "$cmd" ] || [ -z "$state" ]; then
  echo "usage: $0 start|stop STATE_DIR" >&2
  exit 2
fi

as_server_user() {
  if [ "$(id -u)" = 0 ]; then
    runuser -u "$server_user" -- "$@"
  else
    "$@"
  fi
}

stop_server() {
  [ -f "$state/datadir" ] || return 0
  local data
  data=$(cat "$state/datadir")
  server_user=$(cat "$state/user" 2>/dev/null || echo postgres)
  if [ -f "$data/data/postmaster.pid" ]; then
    as_server_user "$bin/pg_ctl" -D "$data/data" -m immediate -w -t 30 stop >/dev/null 2>&1 ||
      kill -9 "$(head -1 "$data/data/postmaster.pid")" 2>/dev/null
  fi
  # The folder start made with mktemp -d, read back from the state.
  case "$data" in
    "${TMPDIR:-/tmp}"/dbkit-pg.??????)
      scratch_dir_adopt "$data"
      scratch_dir_remove "$data"
      ;;
  esac
  rm -f "$state/datadir" "$state/port"
}

case "$cmd" in
  start)
    mkdir -p "$state"
    stop_server # a server left by an aborted run
    rm -f "$state/skip" "$state/port"
    cat >"$state/odbcinst.ini" <<INI
[SQLite3]
Driver=$drivers/libsqlite3odbc.so
DontDLClose=1

[PostgreSQL]
Driver=$drivers/psqlodbca.so
DontDLClose=1
INI
    : >"$state/odbc.ini"
    if [ "${DBKIT_SKIP_POSTGRES:-}" = 1 ]; then
      echo "PostgreSQL tests skipped: DBKIT_SKIP_POSTGRES=1" | tee "$state/skip"
      exit 0
    fi
    if [ ! -x "$bin/initdb" ] || [ ! -f "$drivers/psqlodbca.so" ]; then
      echo "PostgreSQL 15 or its ODBC driver is not installed ($bin, $drivers);" \
        "install postgresql-15 and odbc-postgresql, or set DBKIT_SKIP_POSTGRES=1 to skip these tests" >&2
      exit 1
    fi
    server_user=$(id -un)
    if [ "$(id -u)" = 0 ]; then
      server_user=postgres
      id -u postgres >/dev/null 2>&1 || server_user=nobody
    fi
    data=$(mktemp -d "${TMPDIR:-/tmp}/dbkit-pg.XXXXXX")
    echo "$data" >"$state/datadir"
    echo "$server_user" >"$state/user"
    chmod 755 "$data"
    echo hcsecret >"$data/pw"
    chmod 644 "$data/pw"
    [ "$(id -u)" = 0 ] && chown "$server_user" "$data"
    if ! as_server_user "$bin/initdb" -D "$data/data" -U hcuser "--pwfile=$data/pw" -A scram-sha-256 \
      -E UTF8 --locale=C -N >"$data/initdb.log" 2>&1; then
      echo "initdb failed:" >&2
      cat "$data/initdb.log" >&2
      stop_server
      exit 1
    fi
    port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    if ! as_server_user "$bin/pg_ctl" -D "$data/data" -l "$data/server.log" -w -t 120 \
      -o "-p $port -k $data -c listen_addresses=127.0.0.1 -c fsync=off -c full_page_writes=off" \
      start >/dev/null; then
      echo "the PostgreSQL server did not start:" >&2
      cat "$data/server.log" >&2
      stop_server
      exit 1
    fi
    echo "$port" >"$state/port"
    cat >"$state/odbc.ini" <<INI
[HcPg]
Driver=PostgreSQL
Servername=127.0.0.1
Port=$port
Database=postgres
INI
    echo "PostgreSQL 15 on 127.0.0.1:$port"
    ;;
  stop)
    stop_server
    ;;
  *)
    echo "usage: $0 start|stop STATE_DIR" >&2
    exit 2
    ;;
esac
