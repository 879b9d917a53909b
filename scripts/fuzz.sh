#!/usr/bin/env bash
# Runs one libFuzzer target for a bounded time:  scripts/fuzz.sh message|text SECONDS [JOBS]
# Builds with clang into build-fuzz/; the working corpus lives there, seeded from fuzz/corpus.
# A finding is written to build-fuzz/findings/<target>/; add it to fuzz/corpus/<target> once fixed.
set -euo pipefail
cd "$(dirname "$0")/.."

target=${1:?usage: scripts/fuzz.sh TARGET SECONDS [JOBS]}
seconds=${2:?usage: scripts/fuzz.sh TARGET SECONDS [JOBS]}
jobs=${3:-1}
[ -d "fuzz/corpus/$target" ] || { echo "unknown fuzz target: $target" >&2; exit 2; }

bash scripts/install-deps.sh --fuzz
export CCACHE_DIR=${CCACHE_DIR:-/var/cache/ccache-vornui} CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
if [ ! -f build-fuzz/build.ninja ]; then
    cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVORNUI_FUZZ=ON \
        -DCMAKE_CXX_COMPILER_LAUNCHER=ccache
fi
cmake --build build-fuzz --target "fuzz_$target" -j"$(nproc)"

seeds=$PWD/fuzz/corpus/$target
cd build-fuzz # libFuzzer writes its per-job logs into the working folder
mkdir -p "corpus/$target" "findings/$target"
parallel=()
if [ "$jobs" -gt 1 ]; then
    parallel=(-jobs="$jobs" -workers="$jobs") # each job logs to fuzz-<n>.log here
fi
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} \
"fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
    -max_len=262144 -print_final_stats=1 "${parallel[@]}" \
    -artifact_prefix="findings/$target/" "corpus/$target" "$seeds"
