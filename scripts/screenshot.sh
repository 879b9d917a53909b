#!/usr/bin/env bash
# Takes a screenshot of the program on the demo farm under Xvfb, for the README.
#   scripts/screenshot.sh [OUTPUT.png] [SECONDS]     (docs/screenshot.png, 12)
# Builds first if needed. The farm and the program run on free loopback ports and in temporary
# folders, so this never touches a farm or settings of yours.
set -euo pipefail
cd "$(dirname "$0")/.."
output=${1:-docs/screenshot.png}
seconds=${2:-12}
[ -x build/vornui/vornui ] || bash scripts/build.sh
mkdir -p "$(dirname "$output")"
state=$(mktemp -d /tmp/vornui-shot-farm.XXXXXX)
home=$(mktemp -d /tmp/vornui-shot-home.XXXXXX)
cleanup() {
    kill "$farm_pid" 2>/dev/null || true
    wait "$farm_pid" 2>/dev/null || true
    rm -rf "$state" "$home"
}
build/vornfarm/app/vornfarm --demo --port 0 --worker-port 0 --proxy-port 0 --recovery-port 0 \
    --state-dir "$state" --reset >"$state/farm.out" 2>&1 &
farm_pid=$!
trap cleanup EXIT
for _ in $(seq 1 200); do
    grep -q "^vornfarm ready " "$state/farm.out" && break
    sleep 0.1
done
# The program finds the farm's live feed on the ports its ready line names.
ready=$(grep -m1 "^vornfarm ready " "$state/farm.out")
export VORN_PROXY_PORT=$(sed -n 's/.*proxy=ws:[^ ]*:\([0-9]*\)\/.*/\1/p' <<<"$ready")
export VORN_PROXY_RECOVERY_PORT=$(sed -n 's/.*recovery=[^ ]*:\([0-9]*\) .*/\1/p' <<<"$ready")
HOME=$home XDG_CONFIG_HOME=$home XDG_RUNTIME_DIR=$home VN_CONFIG_DIR=$state \
VORN_TEST_DISMISS_DIALOGS=1 VORN_TEST_EXIT_AFTER_MS=$((seconds * 1000)) \
VORN_TEST_SCREENSHOT="$(realpath -m "$output")" \
    xvfb-run -a -s "-screen 0 1600x1000x24" bash -c '
        build/vornui/vornui &
        program=$!
        # Once the lists are filled, pick a failed job (a click where the centred window shows
        # it), so the picture shows a job with its frames and details.
        xdotool search --sync --onlyvisible --name "^Vorn" >/dev/null
        sleep 4
        xdotool mousemove 400 477 click 1
        wait $program' >"$state/program.out" 2>&1
echo "screenshot: $output"
