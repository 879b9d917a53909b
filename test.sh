#!/usr/bin/env bash
# Installs what is missing, builds, starts the private test services and runs every test.
# Each stage says how long it took, so that a slow run shows where the time went.
set -euo pipefail
cd "$(dirname "$0")"

stage() {
    local name=$1 started=$SECONDS
    shift
    echo "== $name"
    "$@"
    echo "== $name: $((SECONDS - started)) s"
}

stage "install dependencies" bash scripts/install-deps.sh
stage "build" bash scripts/build.sh
stage "tests" bash scripts/run-tests.sh build
