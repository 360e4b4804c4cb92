#!/usr/bin/env bash
# Builds the fuzz targets with clang, AddressSanitizer and UBSan into build-fuzz and runs each for
# SECONDS seconds [60], starting from its seed corpus. Any finding (a crash, a sanitizer report, a
# leak, a broken expectation, an input that takes over 10 s or over 1 GB) fails the script; libFuzzer
# keeps the input in build-fuzz/fuzz/. New inputs that reach new code collect in
# build-fuzz/fuzz/corpus/, where the next run goes on from.
# Usage: tools/run-fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-dependencies.sh
seconds=${1:-60}
build=build-fuzz
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTS=OFF \
  -DSANITIZE=ON -DFUZZ=ON -DWARNINGS_AS_ERRORS=ON
cmake --build "$build" -j "$(nproc)" --target fuzzers
# The largest seed map is 16 KB; a longer input only slows the run, since a map must be as long as
# its header announces.
options=(-max_total_time="$seconds" -max_len=20480 -timeout=10 -rss_limit_mb=1024 -print_final_stats=1
  -artifact_prefix="$build/fuzz/")
for target in map_reader marker_reader; do
  corpus=$build/fuzz/corpus/$target
  mkdir -p "$corpus"
  dictionary=()
  [ "$target" = marker_reader ] && dictionary=(-dict=tests/fuzz/marker.dict)
  echo "Fuzzing the $target for $seconds s"
  UBSAN_OPTIONS=print_stacktrace=1 "$build/bin/${target}_fuzzer" "${options[@]}" "${dictionary[@]}" \
    "$corpus" "$build/fuzz/seeds/$target"
done
