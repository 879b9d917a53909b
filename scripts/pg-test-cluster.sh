#!/usr/bin/env bash
# A private PostgreSQL cluster for the tests: 127.0.0.1, port PG_PORT, or a free port when
# PG_PORT is not set (so that runs on one machine never share a server), fresh folder each start,
# with the central preference database loaded (role prefs, password PG_TEST_PREFS_PASSWORD).
# The port in use is written to PG_DIR/port; run-tests.sh hands it to the tests as PG_TEST_PORT,
# and they give it to the program through its port setting.
#   pg-test-cluster.sh start|stop|status     (PG_DIR names the folder; start creates it)
set -euo pipefail

PG_DIR=${PG_DIR:?PG_DIR must name the cluster folder}
PGBIN=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n1)

as_owner() {
    if [ "$(id -u)" -eq 0 ]; then
        runuser -u postgres -- "$@"
    else
        "$@"
    fi
}

# A loopback port that nothing listens on now.
free_port() {
    python3 -c 'import socket
s = socket.socket()
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1])'
}

case "${1:-}" in
start)
    mkdir -p "$PG_DIR"
    if [ "$(id -u)" -eq 0 ]; then chown postgres: "$PG_DIR"; fi
    chmod 700 "$PG_DIR"
    # The superuser's password of the test cluster; the tests read it from PG_TEST_PASSWORD.
    printf '%s\n' "${PG_TEST_PASSWORD:-vornui-test}" >"$PG_DIR/pw"
    if [ "$(id -u)" -eq 0 ]; then chown postgres: "$PG_DIR/pw"; fi
    as_owner "$PGBIN/initdb" -D "$PG_DIR/data" -U postgres --pwfile="$PG_DIR/pw" -E UTF8 \
        --locale=C.UTF-8 --auth-host=scram-sha-256 --auth-local=trust >"$PG_DIR/initdb.log"
    # A free port can be taken between the look and the server's bind: then try another.
    attempts=1
    [ -n "${PG_PORT:-}" ] || attempts=10
    started=
    for _ in $(seq 1 "$attempts"); do
        port=${PG_PORT:-$(free_port)}
        if as_owner "$PGBIN/pg_ctl" -D "$PG_DIR/data" -l "$PG_DIR/server.log" -w -t 60 start -o \
            "-c listen_addresses=127.0.0.1 -p $port -k $PG_DIR -c fsync=off -c synchronous_commit=off -c full_page_writes=off" \
            >/dev/null; then
            started=1
            break
        fi
    done
    if [ -z "$started" ]; then
        echo "the test PostgreSQL did not start on 127.0.0.1:$port:" >&2
        cat "$PG_DIR/server.log" >&2 || true
        exit 1
    fi
    echo "$port" >"$PG_DIR/port"
    PG_PORT=$port
    PGPASSWORD=${PG_TEST_PASSWORD:-vornui-test} PREFS_PASSWORD=${PG_TEST_PREFS_PASSWORD:-vornui-prefs-test} \
        bash "$(dirname "$0")/setup-preference-db.sh" -h 127.0.0.1 -p "$PG_PORT" -U postgres >/dev/null
    ;;
stop)
    if [ -d "$PG_DIR/data" ]; then
        as_owner "$PGBIN/pg_ctl" -D "$PG_DIR/data" -m fast -w stop >/dev/null || true
    fi
    ;;
status)
    as_owner "$PGBIN/pg_ctl" -D "$PG_DIR/data" status
    ;;
*)
    echo "usage: $0 start|stop|status" >&2
    exit 2
    ;;
esac
