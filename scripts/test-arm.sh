#!/usr/bin/env bash
# Cross-builds the libraries, stand-ins and tests for 32-bit (armhf) or 64-bit (arm64) ARM and runs
# every test under qemu-user. Installs what is missing with apt-get. Exits non-zero on any failure.
#   bash scripts/test-arm.sh armhf|arm64
# Build folder: $KOV_ARM_BUILD_DIR (relative or absolute), default build-<arch>; jobs: $KOV_ARM_JOBS,
# default the number of processors. The head unit runs Qt 5: the ARM suites build against Qt 5 only.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/qtmajor.sh
if [ "$KOV_QT_MAJOR" != 5 ]; then
  echo "test-arm.sh: the ARM suites build against Qt 5 only (KOV_QT_MAJOR is $KOV_QT_MAJOR)" >&2
  exit 2
fi

arch=${1:-}
case "$arch" in
  armhf) triple=arm-linux-gnueabihf ;;
  arm64) triple=aarch64-linux-gnu ;;
  *) echo "usage: bash scripts/test-arm.sh armhf|arm64" >&2; exit 2 ;;
esac

started=$(date +%s)
bash scripts/setup-deps.sh "$arch"
installed=$(date +%s)

jobs=${KOV_ARM_JOBS:-$(nproc 2>/dev/null || echo 2)}
build=${KOV_ARM_BUILD_DIR:-build-$arch}
mkdir -p "$build"
build=$(cd "$build" && pwd)

# Lean: no sanitizers, no debug information, no benchmarks or fuzz harnesses; the libraries'
# sources in batches (as in test.sh); the compiler cache keeps rebuilds short.
cmake -S . -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchains/$triple.cmake" \
  -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_C_FLAGS_RELEASE="-O1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="-O1 -DNDEBUG" \
  -DKOV_SANITIZE=OFF -DKOV_BUILD_TESTS=ON -DKOV_BUILD_BENCH=OFF -DKOV_BUILD_FUZZ=OFF -DKOV_WERROR=ON \
  -DKOV_UNITY=ON
cmake --build "$build" --parallel "$jobs"
built=$(date +%s)
echo "test-arm.sh $arch: install $((installed - started)) s, build $((built - installed)) s; the tests' time follows"

# Every emulated run in a PID namespace of its own: should a program under the emulator still
# signal process -1, only this run's processes get it, never the machine's.
cd "$build"
# Twice as many suites as cores, as in test.sh: many wait rather than compute.
exec unshare --pid --fork --mount-proc ctest --output-on-failure --parallel $((jobs * 2)) --timeout 600
