#!/usr/bin/env bash
# Installs what is missing, builds, starts the private test services and runs every test.
set -euo pipefail
cd "$(dirname "$0")"

bash scripts/install-deps.sh
bash scripts/build.sh
bash scripts/run-tests.sh build
