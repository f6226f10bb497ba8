#!/bin/sh
# A throwaway PostgreSQL cluster for the tests and the benchmark.
#   pg_cluster.sh start DIR   makes a cluster in DIR and starts it; prints the
#                             superuser's connection string and writes it to
#                             DIR/conninfo (TCP details in DIR/port).
#   pg_cluster.sh stop DIR    stops it at once and removes DIR; safe to repeat.
#   pg_cluster.sh halt DIR    stops the server at once and keeps the cluster;
#   pg_cluster.sh resume DIR  starts it again on the same port (a server
#                             going away and coming back).
#   pg_cluster.sh restart DIR stops the server as an administrator does (its
#                             sessions are told and ended) and starts it again.
# Local (Unix socket, in DIR) connections are trusted; TCP listens on
# 127.0.0.1 only and asks for a password (scram-sha-256).
set -eu

BIN=/usr/lib/postgresql/15/bin
cmd=${1:-}
dir=${2:-}
if [ -z "$cmd" ] || [ -z "$dir" ]; then
  echo "usage: $0 start|stop|halt|resume|restart DIR" >&2
  exit 2
fi

# The server refuses to run as root: run its programs as postgres then.
as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

server_options() {
  # VYP_PG_SERVER_OPTIONS: settings of a test's own cluster (they come last and win).
  echo "-k '$1' -p $2 -c listen_addresses=127.0.0.1 -c fsync=off -c full_page_writes=off -c max_connections=200 ${VYP_PG_SERVER_OPTIONS:-}"
}

case "$cmd" in
start)
  # A cluster left behind by an interrupted run is thrown away.
  "$0" stop "$dir"
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  [ "$(id -u)" -eq 0 ] && chown postgres "$dir"
  as_owner "$BIN/initdb" -D "$dir/data" -U postgres --locale=C -E UTF8 \
    --auth-local=trust --auth-host=scram-sha-256 >"$dir/initdb.log" 2>&1 || {
    cat "$dir/initdb.log" >&2
    exit 1
  }
  # A port taken between choosing and binding makes the start fail: try again.
  tries=0
  while :; do
    port=$(free_port)
    if as_owner "$BIN/pg_ctl" -D "$dir/data" -w -t 60 -l "$dir/log" \
      -o "$(server_options "$dir" "$port")" \
      start >/dev/null 2>&1; then
      break
    fi
    tries=$((tries + 1))
    if [ "$tries" -ge 5 ]; then
      cat "$dir/log" >&2 2>/dev/null || true
      echo "$0: the server in $dir did not start" >&2
      exit 1
    fi
  done
  info="host=$dir port=$port user=postgres dbname=postgres"
  printf '%s\n' "$info" >"$dir/conninfo"
  printf '%s\n' "$port" >"$dir/port"
  printf '%s\n' "$info"
  ;;
halt)
  as_owner "$BIN/pg_ctl" -D "$dir/data" -m immediate stop >/dev/null
  ;;
resume)
  dir=$(cd "$dir" && pwd)
  as_owner "$BIN/pg_ctl" -D "$dir/data" -w -t 60 -l "$dir/log" -o "$(server_options "$dir" "$(cat "$dir/port")")" start >/dev/null
  ;;
restart)
  dir=$(cd "$dir" && pwd)
  as_owner "$BIN/pg_ctl" -D "$dir/data" -m fast -w -t 60 -l "$dir/log" -o "$(server_options "$dir" "$(cat "$dir/port")")" restart >/dev/null
  ;;
stop)
  if [ -d "$dir/data" ]; then
    as_owner "$BIN/pg_ctl" -D "$dir/data" -m immediate stop >/dev/null 2>&1 || true
  fi
  rm -rf "$dir"
  ;;
*)
  echo "usage: $0 start|stop|halt|resume|restart DIR" >&2
  exit 2
  ;;
esac
