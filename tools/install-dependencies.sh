#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests, the fuzz targets (clang with libFuzzer's
# runtime) and the demo need, when they are missing.
set -euo pipefail
packages=(cmake g++ make libgtest-dev libbenchmark-dev python3 python3-mrcfile python3-numpy clang libclang-rt-dev)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
