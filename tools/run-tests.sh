#!/usr/bin/env bash
# Builds everything (benchmarks included) and runs all tests. With --sanitize, builds into build-sanitize with
# AddressSanitizer and UndefinedBehaviorSanitizer instead.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-dependencies.sh
build=build
options=(-DCMAKE_BUILD_TYPE=Release -DBUILD_TESTS=ON -DBUILD_BENCHMARKS=ON -DWARNINGS_AS_ERRORS=ON)
if [ "${1:-}" = "--sanitize" ]; then
  build=build-sanitize
  options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTS=ON -DSANITIZE=ON -DWARNINGS_AS_ERRORS=ON)
fi
jobs=$(nproc)
cmake -S . -B "$build" "${options[@]}"
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs"
