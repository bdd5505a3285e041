#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and UndefinedBehaviorSanitizer,
# and runs every test. Exits non-zero on any failure. KOV_QT_MAJOR=6 does all of it against Qt 6
# (default 5), in build-asan-qt6 instead of build-asan.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/qtmajor.sh

bash scripts/setup-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)
build=${KOV_TEST_BUILD_DIR:-build-asan$kov_suffix}

cmake -S . -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug -DKOV_QT_MAJOR="$KOV_QT_MAJOR" \
  -DKOV_SANITIZE=ON -DKOV_BUILD_TESTS=ON -DKOV_WERROR=ON
cmake --build "$build" --parallel "$jobs"
# The API reference: fails on any Doxygen warning, so a public entity added without documentation
# fails here.
cmake --build "$build" --target docs

# Every fuzz harness for a short while, so that they keep building and stay clean; skipped with a
# message when clang's fuzzer runtime is missing. Run before the tests so that CTest's summary
# closes the output.
bash scripts/fuzz.sh "${KOV_TEST_FUZZ_SECONDS:-15}"

cd "$build"
ctest --output-on-failure --parallel "$jobs" --timeout 600
