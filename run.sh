#!/usr/bin/env bash
# Installs what is missing, builds, and starts what exists of the program.
set -euo pipefail
cd "$(dirname "$0")"

bash scripts/install-deps.sh
bash scripts/build.sh

echo "vornui: the client library is built (build/vnapi); the stand-in farm and the program"
echo "itself do not exist yet, so there is nothing to start. Run ./test.sh to run the tests."
