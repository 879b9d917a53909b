#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/ and
# runs the tests there (the same services as test.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
BUILD_DIR=build-asan BUILD_TYPE=RelWithDebInfo bash scripts/build.sh -DVORNUI_SANITIZE=ON -DVORNUI_UNITY_BUILD=OFF

export PG_DIR=$(mktemp -d /tmp/vornui-pg.XXXXXX)
export XDG_RUNTIME_DIR=$(mktemp -d /tmp/vornui-xdg.XXXXXX)
chmod 700 "$XDG_RUNTIME_DIR"
cleanup() {
    bash scripts/pg-test-cluster.sh stop || true
    rm -rf "$PG_DIR" "$XDG_RUNTIME_DIR"
}
trap cleanup EXIT
bash scripts/pg-test-cluster.sh start
export VORNUI_TEST_PG=1 PG_TEST_PORT=50055 PG_TEST_PASSWORD=${PG_TEST_PASSWORD:-vornui-test}

# Leaks of the embedded interpreter and of Qt's plugin loader are not ours.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=offscreen
xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
    ctest --test-dir build-asan -j"$(nproc)" --output-on-failure --no-tests=error --timeout 900
