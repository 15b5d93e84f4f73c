#!/usr/bin/env bash
# Builds the libFuzzer targets in a clang tree of their own and runs them.
#
#   tools/fuzz.sh            each target for 20 s (the CTest runs, about a minute in all)
#   tools/fuzz.sh 3600       each target for an hour
#
# Environment: VOVU_FUZZ_BUILD_DIR (default build-fuzz), VOVU_JOBS (default 2),
# VOVU_BUILD_LOCK (a file to hold with flock while compiling, if wanted).
# Findings are written to the build tree as <target>-crash-... files; copy
# one to tests/fuzz/regressions/<target>/ to keep it as a regression case.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VOVU_FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${1:-20}"
jobs="${VOVU_JOBS:-2}"

cc="$(command -v clang-14 || command -v clang)"
cxx="$(command -v clang++-14 || command -v clang++)"

mkdir -p "$build"
cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
    -DVOVU_FUZZ=ON -DVOVU_BUILD_TESTS=OFF -DVOVU_BUILD_BENCH=OFF -DVOVU_BUILD_TOOLS=OFF \
    -DVOVU_FUZZ_SECONDS="$seconds" > "$build/configure.log" 2>&1 \
    || { cat "$build/configure.log"; exit 1; }

if [ -n "${VOVU_BUILD_LOCK:-}" ]; then
    flock "$VOVU_BUILD_LOCK" cmake --build "$build" --target vovu_fuzz -j"$jobs"
else
    cmake --build "$build" --target vovu_fuzz -j"$jobs"
fi

# The update check's fuzz target publishes lists only; it never fetches.
ctest --test-dir "$build" -L fuzz --output-on-failure
