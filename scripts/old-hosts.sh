#!/usr/bin/env bash
# Old hosts still run (docs/compatibility.md): builds the baseline release's libraries (the commit
# in abi/baseline.txt, taken from git), builds the release's own C++ examples against that install
# as a host was built, then runs them against a newer build's libraries:
#   bash scripts/old-hosts.sh <work folder> <libraries folder> <Qt major> <Qt's CMake folder> \
#     [<C compiler> <C++ compiler> [<compile and link flags>...]]
# <libraries folder> holds the newer libraries (and stand-ins) the hosts run against. The
# compilers (default gcc and g++) build both the release and the hosts; the flags are given to
# the hosts only (e.g. the sanitizers, whose runtime a sanitized build's libraries need in the
# program). With the release's soname each host must run as it did; with a higher soname each must
# be refused by the loader, naming the library it lacks. A crash, a sanitizer's report or any
# other failure fails the run (exit 1); exit 77 when there is nothing to check it with (no git,
# not a checkout, the release's commit not in its history), saying why. The release's build and
# install stay in <work folder> and serve the next run of the same commit. Called by
# `scripts/abi.sh --old-hosts` and by the test abi_old_hosts (KOV_TEST_OLD_HOSTS).
set -euo pipefail
if [ $# -lt 4 ]; then
  echo "usage: bash scripts/old-hosts.sh <work folder> <libraries folder> <Qt major> <Qt's CMake folder> [<cc> <c++> [<flags>...]]" >&2
  exit 2
fi
source_dir=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
work=$(cd "$1" && pwd)
libs=$(cd "$2" && pwd)
major=$3
qt_dir=$4
cc=${5:-gcc}
cxx=${6:-g++}
shift $(($# < 6 ? $# : 6))
host_flags="$*"
jobs=${KOV_OLD_HOSTS_JOBS:-$(nproc 2>/dev/null || echo 2)}
skip=77

soversion_of() {
  sed -nE 's/^project\(Kov VERSION ([0-9]+)\..*/\1/p' "$1"
}
baseline_value() {
  sed -nE "s/^$1: *([0-9a-f]+)\$/\\1/p" "$source_dir/abi/baseline.txt" 2>/dev/null || true
}
commit=$(baseline_value commit)
old_soversion=$(baseline_value soname)
soversion=$(soversion_of "$source_dir/CMakeLists.txt")
if [ -z "$commit" ] || [ -z "$old_soversion" ]; then
  echo "old-hosts.sh: abi/baseline.txt names no release (commit and soname)" >&2
  exit 1
fi
if ! command -v git >/dev/null; then
  echo "old-hosts.sh: skipped: git is not installed, and the release's tree ($commit) comes from git"
  exit $skip
fi
if ! git -C "$source_dir" rev-parse --git-dir >/dev/null 2>&1; then
  echo "old-hosts.sh: skipped: $source_dir is not a git checkout (a tarball?), and the release's tree ($commit) comes from its history"
  exit $skip
fi
if ! git -C "$source_dir" cat-file -e "$commit^{commit}" 2>/dev/null; then
  echo "old-hosts.sh: skipped: the release's commit $commit (abi/baseline.txt) is not in this clone's history (a shallow clone? git fetch --unshallow)"
  exit $skip
fi

# The release: its libraries and stand-ins plainly (no sanitizers, no debug information, no tests
# or QML modules), with the given compilers, unless the folder already holds this commit's install.
# A folder of its own (src, build, prefix), kept for the next run.
phase_start=$SECONDS
stamp="$commit qt$major $cc $cxx"
if [ "$(cat "$work/commit" 2>/dev/null)" != "$stamp" ] || [ ! -d "$work/prefix/lib" ]; then
  rm -rf "$work/src" "$work/build" "$work/prefix" "$work/commit"
  mkdir -p "$work/src"
  git -C "$source_dir" archive "$commit" | tar -x -C "$work/src"
  # Without the precompiled header: as fast from a cold cache (2 cores: 136 s either way), and a
  # warm cache serves every compile (with the header, rebuilt each time, most missed: 95 s
  # against 32 s).
  lld=OFF
  if [[ "$(basename "$cxx")" == clang* ]] && command -v ld.lld >/dev/null 2>&1; then
    lld=ON
  fi
  cmake -S "$work/src" -B "$work/build" -G Ninja -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG="-O0 -g0" -DCMAKE_CXX_FLAGS_DEBUG="-O0 -g0" \
    -DKOV_QT_MAJOR="$major" -DKOV_BUILD_TESTS=OFF -DKOV_BUILD_BENCH=OFF -DKOV_BUILD_FUZZ=OFF \
    -DKOV_BUILD_QML=OFF -DKOV_INSTALL_STANDINS=ON -DKOV_UNITY=ON -DKOV_PCH=OFF -DKOV_USE_LLD=$lld \
    -DKOV_SANITIZE=OFF -DKOV_WERROR=OFF --no-warn-unused-cli >"$work/configure.log" 2>&1 ||
    { cat "$work/configure.log" >&2; exit 1; }
  cmake --build "$work/build" --parallel "$jobs" >"$work/build.log" 2>&1 ||
    { tail -50 "$work/build.log" >&2; echo "old-hosts.sh: the release's build failed" >&2; exit 1; }
  cmake --install "$work/build" --prefix "$work/prefix" >/dev/null
  echo "$stamp" >"$work/commit"
  echo "old-hosts.sh: release $commit built in $((SECONDS - phase_start)) s"
  phase_start=$SECONDS
fi

# The hosts: the release's own examples, built against the release's install as a host was, with
# no run path (they find the libraries through LD_LIBRARY_PATH alone: never the release's).
examples=(speech contextroad most coding)
# The Qt 6 install's data folder carries the install's suffix.
examples_dir=$work/prefix/share/kov-qt$major/examples
if [ ! -d "$examples_dir" ]; then examples_dir=$work/prefix/share/kov/examples; fi
project=$work/hosts-src
rm -rf "$project" "$work/hosts"
mkdir -p "$project"
{
  echo "cmake_minimum_required(VERSION 3.16)"
  echo "project(KovOldHosts CXX)"
  for example in "${examples[@]}"; do
    echo "add_subdirectory(\"$examples_dir/$example\" $example)"
  done
} >"$project/CMakeLists.txt"
cmake -S "$project" -B "$work/hosts" -G Ninja -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_PREFIX_PATH="$work/prefix" -DQT_DIR="$qt_dir" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS="$host_flags" -DCMAKE_EXE_LINKER_FLAGS="$host_flags" -DCMAKE_SKIP_RPATH=ON \
  >"$work/hosts-configure.log" 2>&1 || { cat "$work/hosts-configure.log" >&2; exit 1; }
cmake --build "$work/hosts" --parallel "$jobs" >"$work/hosts-build.log" 2>&1 ||
  { cat "$work/hosts-build.log" >&2; echo "old-hosts.sh: the release's examples failed to build against its install" >&2; exit 1; }

failed=0
for example in "${examples[@]}"; do
  program=$work/hosts/$example/kov-example-$example
  root=$work/root-$example
  rm -rf "$root"
  mkdir -p "$root"
  rc=0
  env KOV_PLATFORM_ROOT="$root" LD_LIBRARY_PATH="$libs${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" \
    QT_QPA_PLATFORM=offscreen timeout 300 "$program" >"$work/$example.out" 2>&1 || rc=$?
  loader=$(grep -m1 -E 'error while loading shared libraries|symbol lookup error|version .* not found' "$work/$example.out" || true)
  name="kov-example-$example of $commit (soname $old_soversion)"
  if [ "$old_soversion" = "$soversion" ]; then
    # Same soname: the old host must run as it did against its own release.
    if [ $rc -eq 0 ]; then
      echo "old-hosts.sh: $name runs against the libraries in $libs"
      continue
    fi
    failed=1
    if [ -n "$loader" ]; then
      echo "old-hosts.sh: $name is REFUSED BY THE LOADER against soname $soversion, the same soname: $loader" >&2
    elif [ $rc -eq 124 ]; then
      echo "old-hosts.sh: $name did not end within 300 s" >&2
    elif [ $rc -gt 128 ]; then
      echo "old-hosts.sh: $name CRASHED (signal $((rc - 128))) against the libraries in $libs" >&2
    else
      echo "old-hosts.sh: $name fails against the libraries in $libs (exit $rc)" >&2
    fi
    tail -40 "$work/$example.out" >&2
  else
    # Higher soname: the loader refuses the old host at once, naming the library it lacks.
    if [ $rc -eq 127 ] && [[ "$loader" =~ error\ while\ loading\ shared\ libraries:\ lib[A-Za-z-]*\.so\.$old_soversion: ]]; then
      echo "old-hosts.sh: $name refused by the loader against soname $soversion, as it must be: $loader"
    else
      echo "old-hosts.sh: $name against soname $soversion: exit $rc, not the loader's refusal:" >&2
      tail -40 "$work/$example.out" >&2
      failed=1
    fi
  fi
done
echo "old-hosts.sh: the hosts' build and runs $((SECONDS - phase_start)) s"
exit $failed
