#!/usr/bin/env bash
# Builds the benchmarks in release mode and runs them; each prints its runs and a table of
# ours/baseline (of the medians, and of the fastest repetitions, which judge the row: by the wall
# clock, by the thread's processor time for a job that runs wholly in its thread, or by the median
# of the ratios of runs of both sides timed in turns for a job that waits for the disk), and the
# combined table is written to <build>/bench-ratios.md, followed by what the ECO writers keep after
# they return and the peak memory of every row's job.
# Arguments are passed to every benchmark (e.g. --benchmark_filter=inflate). KOV_QT_MAJOR=6
# benchmarks the Qt 6 build (default 5), in build-bench-qt6 instead of build-bench.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/qtmajor.sh

bash scripts/setup-deps.sh

build=${KOV_BENCH_BUILD_DIR:-build-bench$kov_suffix}
cores=$(nproc 2>/dev/null || echo 2)
jobs=${KOV_BENCH_JOBS:-$((cores < 4 ? cores : 4))}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKOV_QT_MAJOR="$KOV_QT_MAJOR" \
  -DKOV_BUILD_BENCH=ON -DKOV_BUILD_TESTS=OFF -DKOV_SANITIZE=OFF >/dev/null
cmake --build "$build" --parallel "$jobs" --target kov_benchmarks

# The table's path must hold whether the build folder was given relative or absolute.
ratios="$(cd "$build" && pwd)/bench-ratios.md"
{
  echo "| benchmark | ours ms (median) | baseline ms (median) | ratio of medians | ratio of fastest | ratio of fastest, thread's processor time | median of paired ratios | target | |"
  echo "|---|---|---|---|---|---|---|---|---|"
} >"$ratios"
export KOV_BENCH_RATIOS="$ratios"

# What goes before a benchmark's command: the coding benchmark uses the page's fixed shared-memory
# names, so it gets a /dev/shm of its own where that is allowed and cannot meet tests running
# beside it.
set_prefix() {
  prefix=()
  if [ "$(basename "$1")" = bench_coding ] && unshare -m --propagation private true 2>/dev/null; then
    prefix=(unshare -m --propagation private sh -c 'mount -t tmpfs none /dev/shm && exec "$@"' sh)
  fi
}

benches=()
for bench in "$build"/bench/bench_*; do
  [ -f "$bench" ] && [ -x "$bench" ] && benches+=("$bench")
done

# A benchmark that fails is reported and the others still run; the script then fails.
failed=()
peaks=${KOV_BENCH_PEAKS:-1}
if [ "$peaks" != only ]; then
  for bench in "${benches[@]}"; do
    echo "== $(basename "$bench")"
    set_prefix "$bench"
    "${prefix[@]}" "$bench" --benchmark_enable_random_interleaving=true "$@" || failed+=("$(basename "$bench")")
  done

  # What the ECO writers keep after they return (resident memory, threads), against the plain way.
  kept="$build/bench/ecowriter_kept"
  if [ -x "$kept" ]; then
    echo
    echo "== kept after an ECO write returns"
    echo >>"$ratios"
    if ! "$kept" | tee -a "$ratios"; then
      echo "ECO writers: a bound on what is kept was MISSED"
    fi
  fi
fi

# The peak memory of each row's job: every benchmark alone in a process of its own, once, its
# maximum resident set size (setup included) under /usr/bin/time, ours beside the baseline's.
# KOV_BENCH_PEAK tells a baseline not to check itself against our code, which would add ours to
# its peak. KOV_BENCH_PEAKS=0 leaves this out, KOV_BENCH_PEAKS=only does this alone.
if [ "$peaks" != 0 ]; then
  echo
  echo "== peak memory of each row's job"
  {
    echo
    echo "| benchmark | ours peak KiB | baseline peak KiB | ratio | bound | |"
    echo "|---|---|---|---|---|---|"
  } >>"$ratios"
  peak_file=$(mktemp)
  peak_log=$(mktemp)
  trap 'rm -f "$peak_file" "$peak_log"' EXIT
  for bench in "${benches[@]}"; do
    set_prefix "$bench"
    declare -A ours=() baseline=()
    rows=()
    while read -r name; do
      # Runs timed in turns hold both sides: no peak of one side's job.
      [[ "$name" == */paired/* ]] && continue
      if ! KOV_BENCH_PEAK=1 /usr/bin/time -f %M -o "$peak_file" "${prefix[@]}" "$bench" "$@" \
           --benchmark_filter="^${name}\$" --benchmark_repetitions=1 --benchmark_min_time=0.01 \
           >/dev/null 2>"$peak_log"; then
        cat "$peak_log"
        echo "$name: failed"
        failed+=("$name")
        continue
      fi
      peak=$(tail -n 1 "$peak_file")
      case "$name" in
        */ours/*) row=${name%%/ours/*}; ours[$row]=$peak ;;
        */baseline/*) row=${name%%/baseline/*}; baseline[$row]=$peak ;;
        *) row=${name%%/*}; ours[$row]=$peak ;;
      esac
      [[ " ${rows[*]} " == *" $row "* ]] || rows+=("$row")
    done < <("${prefix[@]}" "$bench" "$@" --benchmark_list_tests=true | grep -E '^[A-Za-z0-9_:/.-]+$')
    for row in "${rows[@]}"; do
      o=${ours[$row]:-}
      b=${baseline[$row]:-}
      if [ -n "$o" ] && [ -n "$b" ]; then
        line=$(awk -v o="$o" -v b="$b" -v r="$row" \
          'BEGIN { q = o / b; printf "| %s | %d | %d | %.2f | 1.50 | %s |", r, o, b, q, q <= 1.5 ? "ok" : "MISSED" }')
      else
        line="| $row | ${o:--} | ${b:--} | - | - | |"
      fi
      echo "$line"
      echo "$line" >>"$ratios"
    done
    unset ours baseline
  done
fi

echo
echo "== ours / baseline (medians), also in $ratios"
cat "$ratios"
if [ ${#failed[@]} -gt 0 ]; then
  echo "failed: ${failed[*]}"
  exit 1
fi
