#!/usr/bin/env bash
# A throwaway PostgreSQL server for the tests of the server engine: a new
# cluster in a temporary folder, listening only on a Unix socket in that
# folder (no TCP port), run by an unprivileged user (the server refuses root:
# as root it runs as the "postgres" user of the Debian package).
#
#   source scripts/test-server.sh; start_test_server   # exports VELMO_TEST_PG_URI
#   stop_test_server                                   # stops it, removes the folder
#
# Run directly, "scripts/test-server.sh start" prints the export line and
# "scripts/test-server.sh stop DIR" stops the server in DIR.

pg_bin_dir() {
  local d
  d=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
  if [ -z "$d" ] || [ ! -x "$d/initdb" ]; then
    echo "PostgreSQL server programs not found under /usr/lib/postgresql (apt-get install postgresql)" >&2
    return 1
  fi
  echo "$d"
}

as_server_user() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

start_test_server() {
  local bin
  bin=$(pg_bin_dir) || return 1
  VELMO_TEST_PG_DIR=$(mktemp -d /tmp/velmo-pg-XXXXXX)
  [ "$(id -u)" -eq 0 ] && chown postgres: "$VELMO_TEST_PG_DIR"
  as_server_user "$bin/initdb" -D "$VELMO_TEST_PG_DIR/data" -U postgres --auth=trust \
    --encoding=UTF8 --locale=C >"$VELMO_TEST_PG_DIR/initdb.log" 2>&1 \
    || { cat "$VELMO_TEST_PG_DIR/initdb.log" >&2; return 1; }
  # Durability does not matter for a throwaway cluster: no fsync.
  as_server_user "$bin/pg_ctl" -D "$VELMO_TEST_PG_DIR/data" -l "$VELMO_TEST_PG_DIR/server.log" -w \
    -o "-c listen_addresses='' -c unix_socket_directories=$VELMO_TEST_PG_DIR -c fsync=off -c full_page_writes=off" \
    start >/dev/null || { cat "$VELMO_TEST_PG_DIR/server.log" >&2; return 1; }
  export VELMO_TEST_PG_DIR
  export VELMO_TEST_PG_URI="postgresql:///postgres?host=$VELMO_TEST_PG_DIR&user=postgres"
}

stop_test_server() {
  local dir=${1:-${VELMO_TEST_PG_DIR:-}} bin
  [ -n "$dir" ] && [ -d "$dir/data" ] || return 0
  bin=$(pg_bin_dir) || return 0
  as_server_user "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
  rm -rf "$dir"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  case "${1:-}" in
    start) start_test_server && echo "export VELMO_TEST_PG_DIR=$VELMO_TEST_PG_DIR VELMO_TEST_PG_URI='$VELMO_TEST_PG_URI'" ;;
    stop) stop_test_server "${2:?usage: test-server.sh stop DIR}" ;;
    *) echo "usage: test-server.sh start | stop DIR" >&2; exit 2 ;;
  esac
fi
