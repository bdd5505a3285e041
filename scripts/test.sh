#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and UndefinedBehaviorSanitizer,
# and runs every test. Exits non-zero on any failure. KOV_QT_MAJOR=6 does all of it against Qt 6
# (default 5), in build-asan-qt6 instead of build-asan. Each phase prints its time in seconds
# ("test.sh: build 1234 s"), so that a slow run shows where it went.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/qtmajor.sh

# Prints how long the phase that just ended took.
phase_start=$SECONDS
phase_done() {
  echo "test.sh: $1 $((SECONDS - phase_start)) s"
  phase_start=$SECONDS
}

bash scripts/setup-deps.sh
phase_done install

jobs=$(nproc 2>/dev/null || echo 2)
build=${KOV_TEST_BUILD_DIR:-build-asan$kov_suffix}
fuzz_seconds=${KOV_TEST_FUZZ_SECONDS:-15}

# clang (installed by setup-deps.sh) compiles the sanitized build about twice as fast as gcc, and
# the same build then also holds the fuzz harnesses: the libraries are built once for the tests
# and the harnesses. KOV_TEST_COMPILER=gcc builds with gcc (without the harnesses' build, which
# scripts/fuzz.sh then makes in a folder of its own). Line tables are the only debug information:
# the sanitizers' stack traces keep their files and lines, objects and links shrink.
compiler=${KOV_TEST_COMPILER:-clang}
# With clang every target that uses Qt compiles with a shared precompiled header of QtCore (KOV_PCH);
# with either, each library compiles its sources in batches (KOV_UNITY).
case "$compiler" in
  clang) compilers=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DKOV_PCH=ON) ;;
  gcc) compilers=(-DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ -DKOV_PCH=OFF) ;;
  *) echo "test.sh: KOV_TEST_COMPILER is '$compiler': it must be clang (the default) or gcc" >&2; exit 2 ;;
esac
fuzz_in_build=OFF
if [ "$fuzz_seconds" != 0 ] && [ "$compiler" = clang ] && bash scripts/fuzz.sh --probe; then
  fuzz_in_build=ON
fi
lld=OFF
if command -v ld.lld >/dev/null 2>&1; then
  lld=ON
fi
# The baseline release's examples run against this build (the test abi_old_hosts, which builds the
# release's libraries from git once more): in the Qt 5 pass, the head unit's, unless
# KOV_TEST_OLD_HOSTS=0; KOV_TEST_OLD_HOSTS=1 adds it to a Qt 6 pass (docs/ci.md weighs its cost).
old_hosts=OFF
if [ "${KOV_TEST_OLD_HOSTS:-$([ "$KOV_QT_MAJOR" = 5 ] && echo 1 || echo 0)}" != 0 ]; then
  old_hosts=ON
fi

cmake -S . -B "$build" -G Ninja "${compilers[@]}" \
  -DCMAKE_BUILD_TYPE=Debug -DKOV_QT_MAJOR="$KOV_QT_MAJOR" \
  -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DKOV_USE_LLD="$lld" \
  -DKOV_SANITIZE=ON -DKOV_BUILD_TESTS=ON -DKOV_BUILD_FUZZ="$fuzz_in_build" -DKOV_WERROR=ON -DKOV_UNITY=ON \
  -DKOV_TEST_OLD_HOSTS="$old_hosts"
cmake --build "$build" --parallel "$jobs"
phase_done build
# The API reference: fails on any Doxygen warning, so a public entity added without documentation
# fails here. KOV_TEST_DOCS=0 leaves it out (CI builds it in one pass: it does not depend on Qt).
if [ "${KOV_TEST_DOCS:-1}" != 0 ]; then
  cmake --build "$build" --target docs
  phase_done docs
fi

# Every fuzz harness for a short while, so that they keep building and stay clean; skipped with a
# message when clang's fuzzer runtime is missing. Run before the tests so that CTest's summary
# closes the output. KOV_TEST_FUZZ_SECONDS=0 leaves the harnesses out, build and all (CI fuzzes in
# one pass). With clang the harnesses were built above, in the tests' build.
if [ "$fuzz_seconds" != 0 ]; then
  if [ "$fuzz_in_build" = ON ]; then
    KOV_FUZZ_BUILD_DIR=$build bash scripts/fuzz.sh "$fuzz_seconds"
  else
    bash scripts/fuzz.sh "$fuzz_seconds"
  fi
  phase_done fuzz
fi

cd "$build"
status=0
# Twice as many suites as cores: many wait on timers, child processes and the simulated server
# (on two cores, 2 jobs kept the processors 72% busy, 4 jobs 95%).
ctest --output-on-failure --parallel $((jobs * 2)) --timeout 600 || status=$?
phase_done ctest
exit $status
