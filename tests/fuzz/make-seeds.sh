#!/usr/bin/env bash
# Writes the seed corpora of the fuzz targets: small phantom maps, one of them again with an extended
# header, and the seed and cluster marker files phantom writes beside them.
# Usage: make-seeds.sh PHANTOM MAP_SEEDS_DIR MARKER_SEEDS_DIR
set -euo pipefail
phantom=$1
maps=$2
markers=$3
rm -rf "$maps" "$markers"
mkdir -p "$maps" "$markers"

# A map and its two marker files; the arguments after the name are phantom's options.
seed() {
  local name=$1
  shift
  "$phantom" "$@" --seeds-out "$markers/$name-seeds.cmm" --clusters-out "$markers/$name-clusters.cmm" \
    "$maps/$name.mrc" >/dev/null
}
seed cube --size 8 8 8
seed offset --size 12 10 8 --voxel-size 1.5 2 0.75 --origin 3 -4 2.5 --start 1 2 -3 --seed 2
seed slab --size 16 20 12 --seed 3 --noise 0 --membrane-count 1

# Filament seeds need a map deeper than the map seeds should be, so that map stays out of the corpus.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$phantom" --size 32 12 24 --filaments --filament-spacing 6 --voxel-size 1.25 \
  --seeds-out "$markers/filaments-seeds.cmm" "$scratch/filaments.mrc" >/dev/null

# The cube with a 16-byte extended header: nsymbt (header bytes 92 to 95, little-endian) set to 16.
cube=$maps/cube.mrc
{
  head -c 92 "$cube"
  printf '\020\000\000\000'
  head -c 1024 "$cube" | tail -c +97
  printf 'extended header.'
  tail -c +1025 "$cube"
} >"$maps/cube-extended.mrc"
