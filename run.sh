#!/usr/bin/env bash
# Installs what is missing, builds the program and the farm, starts the demo farm on this
# machine's loopback address (with its live feed) and starts the program pointed at that farm.
# The farm stops when the program ends, however it ends. With no display the program runs
# under Xvfb for a while and leaves a picture of itself.
set -euo pipefail
cd "$(dirname "$0")"

bash scripts/install-deps.sh

farm=build/vornfarm/app/vornfarm
# The build carries the test hooks (scripts/build.sh): without a display the program takes its
# picture and ends through them. With a display the hook-free program runs, as a user gets it.
program=build/vornui/vornui
user_program=build/vornui/vornui_nohooks
if [ ! -x "$program" ] || [ ! -x "$user_program" ] || [ ! -x "$farm" ]; then
    echo "First build: the program, the farm and its Python module (about 130 build steps). Here, on 8"
    echo "cores and with no compiler cache, that took 10 minutes; later runs rebuild only what"
    echo "changed. Tests and benchmarks are not built (./test.sh builds them)."
fi
BUILD_TARGET=vornui_run bash scripts/build.sh

state="$PWD/build/demo-farm"
port=50001
farm_out="$PWD/build/demo-farm.out"
# How long the program runs without a display before its picture is taken and it ends.
headless_seconds=${VORN_RUN_HEADLESS_SECONDS:-15}

# The farm binds 127.0.0.1 only (its default) and starts afresh from the demo every time.
farm_args=(--demo --bind 127.0.0.1 --port "$port" --state-dir "$state" --reset)

farm_pid=
stop_farm() {
    if [ -n "$farm_pid" ]; then
        kill "$farm_pid" 2>/dev/null || true
        wait "$farm_pid" 2>/dev/null || true
        farm_pid=
    fi
}
trap stop_farm EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

mkdir -p build
"$farm" "${farm_args[@]}" >"$farm_out" 2>&1 &
farm_pid=$!
# Our farm says "ready" once it listens; a farm that cannot start (port or state folder in
# use) ends with its reason, and the program is never pointed at someone else's farm.
for _ in $(seq 1 300); do
    if grep -q "^vornfarm ready " "$farm_out" 2>/dev/null; then
        break
    fi
    if ! kill -0 "$farm_pid" 2>/dev/null; then
        status=0
        wait "$farm_pid" || status=$?
        farm_pid=
        echo "The demo farm did not start (exit code $status):" >&2
        cat "$farm_out" >&2
        exit 1
    fi
    sleep 0.1
done
if ! grep -q "^vornfarm ready " "$farm_out"; then
    echo "The demo farm did not say it was ready within 30 s; its output:" >&2
    cat "$farm_out" >&2
    exit 1
fi

cat <<EOT
The demo farm: supervisor on 127.0.0.1:$port, one tick per second; its output goes to
$farm_out. Its logs and rendered frames are in $state (logs/, frames/).
Ask it or steer it while it runs, from another shell:
  $farm ctl --port $port                      list the switches
  $farm ctl --port $port tick=30              run 30 ticks now
  $farm ctl --port $port scheduler.pause=1    stop the clock (0 starts it again)
  $farm ctl --help                            every switch, with its default
  $farm --help                                  every option and exit code
The farm stops when the program ends.
EOT

# The program reads vn.conf from the farm's state folder: supervisor address and port.
export VN_CONFIG_DIR="$state"
status=0
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    shot="$PWD/build/run-screenshot.png"
    rm -f "$shot"
    echo "No display: running the program under Xvfb for $headless_seconds s (install a desktop"
    echo "or use ssh -X to see it); its picture goes to $shot"
    VORN_TEST_DISMISS_DIALOGS=1 VORN_TEST_EXIT_AFTER_MS=$((headless_seconds * 1000)) \
    VORN_TEST_SCREENSHOT="$shot" \
        xvfb-run -a -s "-screen 0 1600x1000x24" "$program" "$@" || status=$?
    if [ -s "$shot" ]; then
        echo "Screenshot: $shot"
    else
        echo "The program ended (exit code $status) before its picture was taken." >&2
        [ "$status" -ne 0 ] || status=1
    fi
else
    "$user_program" "$@" || status=$?
fi
exit "$status"
