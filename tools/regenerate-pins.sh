#!/usr/bin/env bash
# Rewrites tests/pins/table.txt from the programs of a build (default: build), after building them.
# Only for a deliberate, understood change of the programs' output; see the README's testing section.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake --build "$build" -j "$(nproc)" --target prennock skelmar velquist halvesk dovrine phantom
/usr/bin/python3 tests/pins/pins.py --bin "$build/bin" --regenerate
git --no-pager diff --stat -- tests/pins/table.txt
