#!/usr/bin/env bash
# Builds the programs and runs both pipelines on synthetic maps, printing where the results are.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-dependencies.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTS=OFF -DBUILD_BENCHMARKS=OFF > /dev/null
cmake --build build -j "$(nproc)" > /dev/null
bin=build/bin
out=demo-output
rm -rf "$out"
mkdir -p "$out"/prennock "$out"/skelmar "$out"/velquist "$out"/halvesk "$out"/dovrine

run() {  # run <log name> <program> <arguments...>
  local log="$out/$1.log"
  shift
  echo "running: $*"
  "$@" > "$log"
}

# Filament pipeline: a map with filament bundles, prennock's seeds, skelmar's traces.
run phantom-filaments "$bin"/phantom --filaments --offset 3 --seed 3 "$out"/filaments.mrc
run prennock "$bin"/prennock "$out"/filaments.mrc "$out"/prennock 0 80
run skelmar "$bin"/skelmar "$out"/filaments.mrc "$out"/prennock/Seed_points_80.cmm "$out"/skelmar 0 0 Ascending 0

# Membrane pipeline: a map with membrane sheets, velquist's clusters, halvesk's traces, dovrine.
run phantom-membranes "$bin"/phantom --membranes "$out"/membranes.mrc
run velquist "$bin"/velquist "$out"/membranes.mrc "$out"/velquist 40 1
run halvesk "$bin"/halvesk "$out"/membranes.mrc "$out"/halvesk 40 1 "$out"/velquist/*_.cmm
run dovrine "$bin"/dovrine "$out"/membranes.mrc "$out"/dovrine 40 1

echo
echo "Results (each program's console output is in $out/<program>.log):"
echo "  seed points:          $out/prennock/Seed_points_80.cmm"
echo "  filaments:            $out/skelmar/finals_filament_smoothed/ ($(ls "$out"/skelmar/finals_filament_smoothed | wc -l) files)"
echo "  averaged map:         $out/velquist/dataset_4_averaged_XZ.mrc"
echo "  membrane clusters:    $out/velquist/ ($(ls "$out"/velquist/*_.cmm | wc -l) files)"
echo "  membranes (halvesk):  $out/halvesk/ ($(ls "$out"/halvesk | wc -l) files)"
echo "  membranes (dovrine):  $out/dovrine/ ($(ls "$out"/dovrine | wc -l) files)"
