#!/usr/bin/env bash
# Builds the benchmarks in release mode and runs them; each prints its runs and a table of
# ours/baseline medians, and the combined table is written to <build>/bench-ratios.md.
# Arguments are passed to every benchmark (e.g. --benchmark_filter=inflate).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup-deps.sh

build=${KOV_BENCH_BUILD_DIR:-build-bench}
cores=$(nproc 2>/dev/null || echo 2)
jobs=${KOV_BENCH_JOBS:-$((cores < 4 ? cores : 4))}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DKOV_BUILD_BENCH=ON -DKOV_BUILD_TESTS=OFF -DKOV_SANITIZE=OFF >/dev/null
cmake --build "$build" --parallel "$jobs" --target kov_benchmarks

# The table's path must hold whether the build folder was given relative or absolute.
ratios="$(cd "$build" && pwd)/bench-ratios.md"
{
  echo "| benchmark | ours ms | baseline ms | ratio | target | |"
  echo "|---|---|---|---|---|---|"
} >"$ratios"
export KOV_BENCH_RATIOS="$ratios"
for bench in "$build"/bench/bench_*; do
  [ -f "$bench" ] && [ -x "$bench" ] || continue
  echo "== $(basename "$bench")"
  run=("$bench" --benchmark_enable_random_interleaving=true "$@")
  # The coding benchmark uses the page's fixed shared-memory names: give it a /dev/shm of its own
  # where that is allowed, so that it cannot meet tests running beside it.
  if [ "$(basename "$bench")" = bench_coding ] \
     && unshare -m --propagation private true 2>/dev/null; then
    unshare -m --propagation private sh -c 'mount -t tmpfs none /dev/shm && exec "$@"' sh "${run[@]}"
  else
    "${run[@]}"
  fi
done

echo
echo "== ours / baseline (medians), also in $ratios"
cat "$ratios"
