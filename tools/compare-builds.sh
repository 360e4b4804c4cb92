#!/usr/bin/env bash
# Compares two builds of the programs as whole runs on phantom maps: runs every program alternately with
# the old and the new build, and prints per program the medians of wall, user and system time and of
# peak memory for each build, the ratio new/old, and whether both builds gave the same console text,
# exit status and files in every run.
#
#   tools/compare-builds.sh [-n RUNS] OLD_BIN NEW_BIN [NX NY NZ]
#
# OLD_BIN and NEW_BIN are folders holding the five programs (OLD_BIN also the phantom tool), e.g.
# /work/baseline/build/bin and build/bin. RUNS defaults to 5, the size to 256 320 256. The maps are
# made once in a temporary folder (TMPDIR, else /tmp) that is removed at the end.
set -uo pipefail

usage() {
  echo "usage: $0 [-n RUNS] OLD_BIN NEW_BIN [NX NY NZ]" >&2
  exit 2
}

runs=5
if [ "${1:-}" = "-n" ]; then
  [ $# -ge 2 ] || usage
  runs=$2
  shift 2
fi
[ $# -eq 2 ] || [ $# -eq 5 ] || usage
old=$(cd "$1" && pwd) || usage
new=$(cd "$2" && pwd) || usage
nx=${3:-256} ny=${4:-320} nz=${5:-256}

work=$(mktemp -d "${TMPDIR:-/tmp}/compare-builds.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The cross-section: 150 of 320 rows, scaled with the map, where the membrane programs accept it
# in the descending direction.
y=$((ny * 150 / 320))
[ "$y" -ge 101 ] || y=101
[ "$y" -lt "$ny" ] || y=$((ny - 1))

prepare() {
  "$old/phantom" --size "$nx" "$ny" "$nz" "$@" > /dev/null || { echo "phantom failed" >&2; exit 1; }
}
prepare --filaments --seeds-out "$work/phantom-seeds.cmm" "$work/filaments.mrc"
for k in 0 1; do
  prepare --membranes --membrane-count 2 --cluster-membrane "$k" --clusters-out "$work/cluster$k.cmm" \
    "$work/membranes.mrc"
done
mkdir "$work/seeds"
"$old/prennock" "$work/filaments.mrc" "$work/seeds" 0 "$y" > /dev/null || { echo "prennock failed" >&2; exit 1; }
map_mb=$(awk -v v="$((nx * ny * nz))" 'BEGIN { printf "%.1f", 4 * v / 1e6 }')

# set_arguments PROGRAM OUT: the program's arguments, writing into folder OUT, in the array words.
set_arguments() {
  case $1 in
    prennock) words=("$work/filaments.mrc" "$2" 0 "$y") ;;
    skelmar) words=("$work/filaments.mrc" "$work/seeds/Seed_points_$y.cmm" "$2" 0 0 Descending 0) ;;
    velquist | dovrine) words=("$work/membranes.mrc" "$2" "$y" -1) ;;
    halvesk) words=("$work/membranes.mrc" "$2" "$y" -1 "$work/cluster0.cmm" "$work/cluster1.cmm") ;;
  esac
}

# run_once BUILD PROGRAM: one run, kept in $work/<build>/, appending "wall user sys peakKiB" to the
# build's times of the program. Both builds write into the same folder, so that paths in the console
# text agree.
run_once() {
  local build=$1 program=$2 bin words
  [ "$build" = old ] && bin=$old || bin=$new
  rm -rf "$work/run" "$work/$build"
  mkdir -p "$work/run/out"
  set_arguments "$program" "$work/run/out"
  /usr/bin/time -f '%e %U %S %M' -o "$work/run/time" "$bin/$program" "${words[@]}" > "$work/run/stdout"
  echo $? > "$work/run/status"
  # time puts a line "Command exited with non-zero status" before the figures when the run fails.
  tail -n 1 "$work/run/time" >> "$work/$program-$build.times"
  mv "$work/run" "$work/$build"
}

# same_outputs: whether the last old and new runs agree in console text, exit status and every file.
same_outputs() {
  cmp -s "$work/old/stdout" "$work/new/stdout" && cmp -s "$work/old/status" "$work/new/status" &&
    diff -r -q "$work/old/out" "$work/new/out" > /dev/null
}

# median FILE COLUMN
median() {
  cut -d' ' -f"$2" "$1" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# cell OLD NEW: "old → new (new/old)"
cell() {
  awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f → %.2f (%s)", a, b, (a > 0 ? sprintf("%.2f", b / a) : "-") }'
}

echo "Phantoms of $nx x $ny x $nz voxels (1 map = $map_mb MB), Y = $y, medians of $runs alternating runs"
echo "old: $old"
echo "new: $new"
echo
echo "| program | wall s | user s | sys s | peak MB | peak maps | outputs |"
echo "|---|---|---|---|---|---|---|"
for program in prennock skelmar velquist halvesk dovrine; do
  outputs=identical
  for ((run = 1; run <= runs; run++)); do
    run_once old "$program"
    run_once new "$program"
    same_outputs || [ "$outputs" != identical ] || outputs="differ (first in run $run)"
  done
  cells=()
  for column in 1 2 3; do
    cells+=("$(cell "$(median "$work/$program-old.times" "$column")" "$(median "$work/$program-new.times" "$column")")")
  done
  old_mb=$(awk -v k="$(median "$work/$program-old.times" 4)" 'BEGIN { print k * 1024 / 1e6 }')
  new_mb=$(awk -v k="$(median "$work/$program-new.times" 4)" 'BEGIN { print k * 1024 / 1e6 }')
  peak=$(awk -v a="$old_mb" -v b="$new_mb" 'BEGIN { printf "%.0f → %.0f (%.2f)", a, b, b / a }')
  maps=$(awk -v a="$old_mb" -v b="$new_mb" -v m="$map_mb" 'BEGIN { printf "%.2f → %.2f", a / m, b / m }')
  echo "| $program | ${cells[0]} | ${cells[1]} | ${cells[2]} | $peak | $maps | $outputs |"
done
