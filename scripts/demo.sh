#!/usr/bin/env bash
# Installs what is missing, builds in release mode, installs into ./_install and runs the demo host.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)
prefix=${KOV_PREFIX:-$PWD/_install}

cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKOV_BUILD_TESTS=OFF \
  -DCMAKE_INSTALL_PREFIX="$prefix"
cmake --build build-release --parallel "$jobs"
cmake --install build-release > /dev/null

echo "Installed libraries, headers and CMake packages into $prefix"
if [ -x "$prefix/bin/kov-demohost" ]; then
  exec "$prefix/bin/kov-demohost" "$@"
else
  echo "No demo host was installed; the libraries are in $prefix/lib."
fi
