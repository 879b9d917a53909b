#!/usr/bin/env bash
# Runs CMD with an X server of its own. Xvfb picks the display number itself (-displayfd), taking
# the first whose lock file it can create, so runs started at the same time never race for one
# as `xvfb-run -a` does; only clients with this run's cookie may connect. The display is also
# exported as VORNUI_TEST_DISPLAY: the tests' seal keeps DISPLAY only when it names that server.
#   private-xvfb.sh [-s "Xvfb options"] CMD...
set -euo pipefail
server_options="-screen 0 1280x1024x24"
if [ "${1:-}" = "-s" ]; then
    server_options=$2
    shift 2
fi
[ $# -gt 0 ] || {
    echo "usage: $0 [-s \"Xvfb options\"] CMD..." >&2
    exit 2
}

folder=$(mktemp -d "${TMPDIR:-/tmp}/vornui-x.XXXXXX")
server=
stop() {
    if [ -n "$server" ]; then
        kill "$server" 2>/dev/null || true
        wait "$server" 2>/dev/null || true
    fi
    rm -rf "$folder"
}
trap stop EXIT
trap 'exit 143' TERM INT

touch "$folder/server-auth" "$folder/auth"
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
# The server reads every cookie of its file whatever display the entry names.
xauth -q -f "$folder/server-auth" add :0 . "$cookie"
# -noreset: a server that resets each time its last client leaves can accept a client in the
# middle of the reset and never answer it, which holds that test until its timeout.
# shellcheck disable=SC2086
Xvfb -displayfd 3 -auth "$folder/server-auth" -nolisten tcp -noreset $server_options \
    3>"$folder/display" 2>"$folder/server.log" &
server=$!

# Xvfb writes the number once it accepts clients; a server that dies first says why.
for _ in $(seq 1 600); do
    if grep -q . "$folder/display" 2>/dev/null && [ "$(tail -c1 "$folder/display" | od -An -c | tr -d ' ')" = '\n' ]; then
        break
    fi
    if ! kill -0 "$server" 2>/dev/null; then
        echo "Xvfb did not start:" >&2
        cat "$folder/server.log" >&2
        exit 1
    fi
    sleep 0.1
done
number=$(head -n1 "$folder/display")
if [ -z "$number" ]; then
    echo "Xvfb gave no display number within 60 s" >&2
    exit 1
fi

export XAUTHORITY="$folder/auth"
xauth -q -f "$XAUTHORITY" add ":$number" . "$cookie"
export DISPLAY=":$number" VORNUI_TEST_DISPLAY=":$number"
status=0
"$@" || status=$?
exit "$status"
