#!/usr/bin/env bash
# Installs what is missing, builds, and starts the demo farm on this machine's loopback address;
# once the program exists, it starts the program too, pointed at that farm.
set -euo pipefail
cd "$(dirname "$0")"

bash scripts/install-deps.sh
bash scripts/build.sh

farm=build/vornfarm/app/vornfarm
program=build/vornui/vornui
state="$PWD/build/demo-farm"
port=50001

# The farm binds 127.0.0.1 only (its default) and starts afresh from the demo every time.
farm_args=(--demo --bind 127.0.0.1 --port "$port" --state-dir "$state" --reset)

cat <<EOF
The demo farm: supervisor on 127.0.0.1:$port, one tick per second.
Its logs and rendered frames are in $state (logs/, frames/).
Ask it or steer it while it runs, from another shell:
  $farm ctl --port $port                      list the switches
  $farm ctl --port $port tick=30              run 30 ticks now
  $farm ctl --port $port scheduler.pause=1    stop the clock (0 starts it again)
  $farm ctl --help                            every switch, with its default
  $farm --help                                  every option and exit code
EOF

if [ ! -x "$program" ]; then
    echo "The program itself is not built yet; only the farm runs. Stop it with Ctrl-C."
    exec "$farm" "${farm_args[@]}"
fi

"$farm" "${farm_args[@]}" &
farm_pid=$!
trap 'kill "$farm_pid" 2>/dev/null || true; wait "$farm_pid" 2>/dev/null || true' EXIT
# The program asks the farm at start-up: wait until it answers.
for _ in $(seq 1 100); do
    if "$farm" ctl --port "$port" >/dev/null 2>&1; then
        break
    fi
    sleep 0.1
done
VN_SUPERVISOR=127.0.0.1 "$program" "$@"
