#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang, AddressSanitizer and UndefinedBehaviorSanitizer and
# runs each for the given number of seconds, a few at a time:
#   scripts/fuzz.sh <seconds> [harness...]      (harness names as in fuzz/, e.g. ecofile)
# Every crash, leak, time-out (KOV_FUZZ_TIMEOUT seconds for one input, default 10) and memory
# use over KOV_FUZZ_RSS_MB (default 2048, also the limit of one allocation) fails the run; the
# input is kept in <build>/fuzz-artifacts. Inputs found are kept in <build>/fuzz-corpus for the
# next run. KOV_FUZZ_PARALLEL harnesses run at once (default 2). Skips (exit 0) with a message
# when clang or its fuzzer runtime is missing. KOV_QT_MAJOR=6 builds them against Qt 6 (default 5),
# in build-fuzz-qt6 instead of build-fuzz. KOV_FUZZ_BUILD_DIR names another folder; one already
# configured with the harnesses (KOV_BUILD_FUZZ=ON, as scripts/test.sh does) is built as it is.
# "scripts/fuzz.sh --probe" only says by its exit status whether clang can build the harnesses.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/qtmajor.sh

probe_only=0
if [ "${1:-}" = --probe ]; then
  probe_only=1
elif [ $# -lt 1 ] || ! [[ $1 =~ ^[0-9]+$ ]]; then
  echo "usage: $0 <seconds> [harness...]  or  $0 --probe" >&2
  exit 2
fi
seconds=$1
shift

build=${KOV_FUZZ_BUILD_DIR:-build-fuzz$kov_suffix}
parallel=${KOV_FUZZ_PARALLEL:-2}
rss_mb=${KOV_FUZZ_RSS_MB:-2048}
timeout=${KOV_FUZZ_TIMEOUT:-10}
cores=$(nproc 2>/dev/null || echo 2)
jobs=${KOV_FUZZ_JOBS:-$((cores < 4 ? cores : 4))}

probe_dir=$(mktemp -d)
trap 'rm -rf "$probe_dir"' EXIT
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' \
  >"$probe_dir/probe.cpp"
if ! command -v clang++ >/dev/null 2>&1 \
   || ! clang++ -fsanitize=fuzzer,address,undefined "$probe_dir/probe.cpp" -o "$probe_dir/probe" \
        >/dev/null 2>&1; then
  if [ "$probe_only" = 1 ]; then
    exit 1
  fi
  echo "fuzz: skipped, clang++ with its fuzzer runtime is not installed (libclang-rt-14-dev)"
  exit 0
fi
if [ "$probe_only" = 1 ]; then
  exit 0
fi

# A build folder that already holds the harnesses (scripts/test.sh builds them with the tests) is
# used as it is; else a folder of their own is configured for them alone.
if ! grep -qx 'KOV_BUILD_FUZZ:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
  lld=OFF
  if command -v ld.lld >/dev/null 2>&1; then
    lld=ON
  fi
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DKOV_QT_MAJOR="$KOV_QT_MAJOR" \
    -DKOV_USE_LLD="$lld" -DKOV_SANITIZE=ON -DKOV_BUILD_FUZZ=ON -DKOV_BUILD_TESTS=OFF -DKOV_WERROR=ON >/dev/null
fi
cmake --build "$build" --parallel "$jobs" --target kov_fuzzers

harnesses=("$@")
if [ ${#harnesses[@]} -eq 0 ]; then
  for bin in "$build"/fuzz/fuzz_*; do
    [ -f "$bin" ] && [ -x "$bin" ] && harnesses+=("$(basename "$bin" | sed 's/^fuzz_//')")
  done
fi

mkdir -p "$build/fuzz-artifacts" "$build/fuzz-logs"
# Full allocation stacks in every harness: Qt's JSON leak (fuzz/lsan.supp) is told from ours only
# by its whole stack, and any harness can reach a JSON reader.
export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=0:detect_stack_use_after_return=1:fast_unwind_on_malloc=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/fuzz/lsan.supp:print_suppressions=0
export QT_QPA_PLATFORM=offscreen

run_one() {
  local name=$1 bin="$build/fuzz/fuzz_$1" corpus="$build/fuzz-corpus/$1"
  local log="$build/fuzz-logs/$1.log" extra=()
  mkdir -p "$corpus"
  [ -d "fuzz/corpus/$name" ] && extra+=("fuzz/corpus/$name")
  local dict="fuzz/dict/$name.dict"
  local flags=()
  [ -f "$dict" ] && flags+=("-dict=$dict")
  # fuzz/options/<harness>: further libFuzzer flags, one a line.
  if [ -f "fuzz/options/$name" ]; then
    while read -r opt; do
      [ -n "$opt" ] && [ "${opt#\#}" = "$opt" ] && flags+=("$opt")
    done <"fuzz/options/$name"
  fi
  # fuzz/options/<harness>.asan: further AddressSanitizer options, one a line.
  local asan=$ASAN_OPTIONS
  if [ -f "fuzz/options/$name.asan" ]; then
    while read -r opt; do
      [ -n "$opt" ] && [ "${opt#\#}" = "$opt" ] && asan="$asan:$opt"
    done <"fuzz/options/$name.asan"
  fi
  ASAN_OPTIONS=$asan "$bin" -max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb="$rss_mb" \
    -malloc_limit_mb="$rss_mb" -print_final_stats=1 \
    -artifact_prefix="$build/fuzz-artifacts/$name-" "${flags[@]}" \
    "$corpus" "${extra[@]}" </dev/null >"$log" 2>&1
}

declare -A pids
failed=()
report() {
  local name=$1 status=$2 log="$build/fuzz-logs/$1.log"
  local runs
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
  if [ "$status" -eq 0 ]; then
    echo "fuzz: $name ran ${seconds}s clean (${runs:-?} inputs)"
  else
    echo "fuzz: $name FAILED (exit $status); last lines of $log:"
    tail -n 40 "$log" | sed 's/^/    /'
    failed+=("$name")
  fi
}

for name in "${harnesses[@]}"; do
  if [ ! -x "$build/fuzz/fuzz_$name" ]; then
    echo "fuzz: no harness named $name" >&2
    failed+=("$name")
    continue
  fi
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do
    sleep 1
  done
  run_one "$name" &
  pids[$name]=$!
done
for name in "${!pids[@]}"; do
  status=0
  wait "${pids[$name]}" || status=$?
  report "$name" "$status"
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: failed: ${failed[*]}"
  exit 1
fi
