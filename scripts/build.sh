#!/usr/bin/env bash
# Configures and builds into build/ (shared by run.sh and test.sh).
# The compiler cache lives outside the checkout so fresh clones reuse it.
set -euo pipefail
cd "$(dirname "$0")/.."

export CCACHE_DIR=${CCACHE_DIR:-/var/cache/ccache-vornui}
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}
export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=1
mkdir -p "$CCACHE_DIR" 2>/dev/null || export CCACHE_DIR="$HOME/.cache/ccache-vornui"

BUILD_DIR=${BUILD_DIR:-build}
BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo}
launcher=()
if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

# The tests and benchmarks drive the program through its hooks (VORN_TEST_HOOKS), and run.sh
# takes its picture without a display through them; the program a user gets without the option
# is built beside it as vornui_nohooks.
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
    cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="$BUILD_TYPE" -DVORN_TEST_HOOKS=ON \
        "${launcher[@]}" "$@"
elif ! grep -q '^VORN_TEST_HOOKS:BOOL=ON$' "$BUILD_DIR/CMakeCache.txt"; then
    cmake -S . -B "$BUILD_DIR" -DVORN_TEST_HOOKS=ON
fi
# BUILD_TARGET builds one target and what it needs (run.sh: vornui_run), else everything.
cmake --build "$BUILD_DIR" -j"$(nproc)" ${BUILD_TARGET:+--target "$BUILD_TARGET"}
