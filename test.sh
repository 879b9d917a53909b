#!/usr/bin/env bash
# Installs what is missing, builds, starts the private test services and runs every test.
set -euo pipefail
cd "$(dirname "$0")"

bash scripts/install-deps.sh
bash scripts/build.sh

export PG_DIR=$(mktemp -d /tmp/vornui-pg.XXXXXX)
export XDG_RUNTIME_DIR=$(mktemp -d /tmp/vornui-xdg.XXXXXX)
chmod 700 "$XDG_RUNTIME_DIR"
cleanup() {
    bash scripts/pg-test-cluster.sh stop || true
    rm -rf "$PG_DIR" "$XDG_RUNTIME_DIR"
}
trap cleanup EXIT
bash scripts/pg-test-cluster.sh start
export VORNUI_TEST_PG=1 PG_TEST_PORT=${PG_PORT:-50055} PG_TEST_PASSWORD=${PG_TEST_PASSWORD:-vornui-test}

export QT_QPA_PLATFORM=offscreen
xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
    ctest --test-dir build -j"$(nproc)" --output-on-failure --no-tests=error --timeout 600
