#!/usr/bin/env bash
# Installs what is missing, builds in release mode, installs into ./_install and runs the demo host.
# KOV_QT_MAJOR=6 does so against Qt 6 (default 5), in build-release-qt6; both install side by side
# into the same prefix, the Qt 6 one's names ending in "-qt6" (kov-demohost-qt6).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/qtmajor.sh

bash scripts/setup-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)
prefix=${KOV_PREFIX:-$PWD/_install}
build=build-release$kov_suffix

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKOV_QT_MAJOR="$KOV_QT_MAJOR" \
  -DKOV_BUILD_TESTS=OFF -DCMAKE_INSTALL_PREFIX="$prefix"
cmake --build "$build" --parallel "$jobs"
cmake --install "$build" > /dev/null

echo "Installed libraries, headers and CMake packages into $prefix"
if [ -x "$prefix/bin/kov-demohost$kov_suffix" ]; then
  exec "$prefix/bin/kov-demohost$kov_suffix" "$@"
else
  echo "No demo host was installed; the libraries are in $prefix/lib."
fi
