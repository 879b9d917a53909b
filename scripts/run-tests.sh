#!/usr/bin/env bash
# Runs the tests of a build folder with the services they need: a private PostgreSQL cluster
# (127.0.0.1, port PG_PORT or a free one, the preference schema loaded), a private runtime folder
# and an X server of the run's own. Every test seals itself from the machine (its own HOME, XDG
# folders, vn.conf and closed farm ports: tests/support/TestSeal.h), so runs at the same time,
# a farm on the default ports and the user's settings never meet a test.
#   scripts/run-tests.sh BUILD_DIR [ctest options...]
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:?usage: scripts/run-tests.sh BUILD_DIR [ctest options...]}
shift

export PG_DIR=$(mktemp -d /tmp/vornui-pg.XXXXXX)
export XDG_RUNTIME_DIR=$(mktemp -d /tmp/vornui-xdg.XXXXXX)
chmod 700 "$XDG_RUNTIME_DIR"
# The tests' temporary files, with the folders of tests that were killed before their clean-up.
run_tmp=$(mktemp -d /tmp/vornui-run.XXXXXX)
cleanup() {
    bash scripts/pg-test-cluster.sh stop || true
    rm -rf "$PG_DIR" "$XDG_RUNTIME_DIR" "$run_tmp"
}
trap cleanup EXIT
# The preference role's password has a quote, a blank and a percent sign on purpose.
export PG_TEST_PASSWORD=${PG_TEST_PASSWORD:-vornui-test}
export PG_TEST_PREFS_PASSWORD=${PG_TEST_PREFS_PASSWORD:-"prefs 'test\" 50%"}
bash scripts/pg-test-cluster.sh start
export VORNUI_TEST_PG=1 PG_TEST_PORT=$(cat "$PG_DIR/port")
echo "test PostgreSQL on 127.0.0.1:$PG_TEST_PORT"

export QT_QPA_PLATFORM=offscreen TMPDIR=$run_tmp
bash scripts/private-xvfb.sh -s "-screen 0 1280x1024x24" \
    ctest --test-dir "$build_dir" -j"$(nproc)" --output-on-failure --no-tests=error --timeout 600 "$@"
