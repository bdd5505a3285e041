#!/usr/bin/env bash
# The binary compatibility check of the six libraries and the PC stand-ins that hosts link
# (docs/compatibility.md).
#
#   bash scripts/abi.sh              build and install the libraries (no tests; Qt 5 and Qt 6), check
#                                    that the install exports nothing but what its installed
#                                    headers declare (nothing of the private headers), dump
#                                    each library's ABI and compare it with the committed baseline
#                                    (abi/qt5, abi/qt6): exits non-zero on any incompatible change
#                                    (removed or changed function or variable, changed layout,
#                                    vtable or enumerator value) unless the soname went up since
#                                    the baseline; prints the report either way
#   bash scripts/abi.sh --update [<commit>]
#                                    writes the dumps as the new baseline (abi/qt5, abi/qt6) and
#                                    records the commit they were made from, and its release tag
#                                    if it has one (abi/baseline.txt): this tree's (run it once a
#                                    release is tagged), or a commit's, built from git archive
#   bash scripts/abi.sh --old-hosts  old hosts still run: builds the baseline release's install
#                                    (abi/baseline.txt) and the C++ examples against it, then runs
#                                    them against this tree's libraries (Qt 5, the head unit's):
#                                    with the same soname each must work as it did; with a higher
#                                    soname each must refuse to start with the loader's error,
#                                    never crash (scripts/old-hosts.sh; the test abi_old_hosts
#                                    does the same against the tests' sanitized build)
#   bash scripts/abi.sh --self-test  shows that the check fails: a copy of the tree whose KovCore
#                                    has one more virtual function in a public class, compared with
#                                    this tree's own dump, must fail the same comparison, and its
#                                    one more exported function that no header declares must fail
#                                    the export check (which this tree's KovCore passes)
#
# KOV_ABI_QT="5 6" (the default) names the Qt majors; KOV_ABI_BUILD_DIR (default build-abi) the
# build folder, "-qt6" appended for Qt 6; the install is <build folder>/prefix, which
# --old-hosts runs the old hosts against. Each build is gcc's Debug with full debug
# information (the dump reads the types from it), without tests, benchmarks or QML modules.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
mode=check
update_commit=""
case "${1:-}" in
  "") ;;
  --update) mode=update; update_commit=${2:-} ;;
  --self-test) mode=selftest ;;
  --old-hosts) mode=oldhosts ;;
  *) echo "abi.sh: unknown argument '$1' (--update [<commit>], --self-test or --old-hosts)" >&2; exit 2 ;;
esac

# The six libraries, and the PC stand-ins of the platform's libraries that hosts link as well (the
# examples, the demo host): a host built against one release runs against the next with both.
libraries=(KovCore KovSpeech KovContextDatabase KovContext KovIpc KovCoding
  KovServices KovNuanceApi KovVyq KovQnxSlog KovFatalError KovCodingPage)
# What links no Qt is the same library for both majors and keeps its plain name.
qt_free=(KovCoding KovNuanceApi KovVyq KovQnxSlog KovFatalError KovCodingPage)
# soversion_of <source folder>: the major of its project version, the libraries' soname.
soversion_of() {
  sed -nE 's/^project\(Kov VERSION ([0-9]+)\..*/\1/p' "$1/CMakeLists.txt"
}
soversion=$(soversion_of .)
jobs=${KOV_ABI_JOBS:-$(nproc 2>/dev/null || echo 2)}

phase_start=$SECONDS
phase_done() {
  echo "abi.sh: $1 $((SECONDS - phase_start)) s"
  phase_start=$SECONDS
}

for tool in abidw abidiff; do
  if ! command -v $tool >/dev/null; then
    bash scripts/setup-deps.sh
    break
  fi
done

# build_install <source folder> <build folder> <Qt major> [<target>...]
# Configures and builds the given targets (default all) of <source folder> for the check (an older
# release's tree ignores the options it does not know yet).
build_install() {
  local src=$1 build=$2 major=$3
  shift 3
  local targets=()
  for t in "$@"; do targets+=(--target "$t"); done
  cmake -S "$src" -B "$build" -G Ninja -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
    -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG="-g -O0" -DCMAKE_CXX_FLAGS_DEBUG="-g -O0" \
    -DKOV_QT_MAJOR="$major" -DKOV_BUILD_TESTS=OFF -DKOV_BUILD_BENCH=OFF -DKOV_BUILD_FUZZ=OFF \
    -DKOV_BUILD_QML=OFF -DKOV_INSTALL_STANDINS=ON -DKOV_UNITY=ON --no-warn-unused-cli >/dev/null
  cmake --build "$build" --parallel "$jobs" "${targets[@]}"
}

# release_install <commit> <Qt major> <folder>: builds and installs a release's tree, taken from
# git (a clone with the history; tags are not needed), into <folder>/prefix, unless that folder
# already holds this commit's install. The tree's build folder has the name this tree's own build
# has, at the same place relative to the tree, so that the compiler cache serves every source
# the two trees share (CCACHE_BASEDIR, CCACHE_NOHASHDIR below).
release_install() {
  local commit=$1 major=$2 folder=$3
  if [ "$(cat "$folder/commit" 2>/dev/null)" = "$commit-qt$major" ] && [ -d "$folder/prefix/lib" ]; then
    return 0
  fi
  rm -rf "$folder"
  mkdir -p "$folder/src"
  git archive "$commit" | tar -x -C "$folder/src"
  local build
  build=$folder/src/$(basename "$(build_folder "$major")")
  build_install "$folder/src" "$build" "$major"
  cmake --install "$build" --prefix "$folder/prefix" >/dev/null
  echo "$commit-qt$major" >"$folder/commit"
}

# build_folder <Qt major>: this tree's build folder for the check.
build_folder() {
  if [ "$1" = 5 ]; then echo "$build_base"; else echo "$build_base-qt$1"; fi
}

# library_file <library> <Qt major> [<soname>]: the installed file name, soname and all.
library_file() {
  local suffix=""
  if [ "$2" != 5 ] && [[ " ${qt_free[*]} " != *" $1 "* ]]; then suffix="-qt$2"; fi
  local name=$1
  # The speech vendor's stand-in has the vendor's file name.
  if [ "$name" = KovNuanceApi ]; then name=NuanceApi; fi
  echo "lib$name$suffix.so.${3:-$soversion}"
}

# dump <library file> <prefix> <Qt major> <out>: the library's ABI as its public headers show it.
# Types of no installed header (the private objects behind the d-pointers, Qt's own) are left out.
dump() {
  local suffix=""
  if [ "$3" != 5 ]; then suffix="-qt$3"; fi
  abidw --no-corpus-path --no-show-locs --type-id-style hash \
    --headers-dir "$2/include/kov$suffix" --headers-dir "$2/include/kov" --drop-private-types \
    --out-file "$4" "$1"
}

# compare <baseline dump> <current dump>: 0 when compatible; prints the report when anything changed.
# Added functions and enumerators added at the end are compatible; anything else abidiff reports
# (a removed or changed symbol, a changed size, layout, vtable or enumerator value) is not.
compare() {
  local status=0
  abidiff --no-added-syms --suppressions "$root/abi/suppressions.ini" "$1" "$2" >"$work/report.txt" 2>&1 || status=$?
  if [ $status -ne 0 ] || [ -n "${KOV_ABI_VERBOSE:-}" ]; then
    abidiff --suppressions "$root/abi/suppressions.ini" "$1" "$2" || true
  fi
  if [ $((status & 1)) -ne 0 ]; then
    echo "abi.sh: abidiff failed on $1 and $2" >&2
    cat "$work/report.txt" >&2
    return 2
  fi
  return $((status != 0))
}

# nm_check <prefix> <Qt major>: a release install exports nothing that only a private header
# declares (<LIB>_AUTOTEST_EXPORT is for the project's own tests, benchmarks and fuzz harnesses),
# nor anything else its installed headers do not declare (scripts/exports-check.py).
nm_check() {
  local prefix=$1 bad=0
  if grep -rlE '#define [A-Z]+_AUTOTEST_EXPORT +[A-Z]' "$prefix/include" >/dev/null; then
    echo "abi.sh: the installed export headers export the private classes:" >&2
    grep -rE '#define [A-Z]+_AUTOTEST_EXPORT +[A-Z]' "$prefix/include" >&2
    bad=1
  fi
  local classes
  classes=$(grep -rhoE '(class|struct) +[A-Z]+_AUTOTEST_EXPORT +[A-Za-z_][A-Za-z0-9_]*' src platform siblings \
    --include='*.h' | awk '{print $3}' | sort -u | paste -sd'|')
  local lib
  for lib in "$prefix"/lib/lib*.so.*; do
    [ -L "$lib" ] && continue
    local found
    found=$(nm -DC --defined-only "$lib" | grep -E "(^| |::|for )($classes)::|(typeinfo|vtable)( name)? for ($classes)\$" || true)
    if [ -n "$found" ]; then
      echo "abi.sh: $(basename "$lib") exports what only a private header declares:" >&2
      echo "$found" | head -20 >&2
      bad=1
    fi
  done
  # Nothing exported that the installed headers do not declare (the documented API).
  local files=()
  for library in "${libraries[@]}"; do
    files+=("$prefix/lib/$(library_file "$library" "$2")")
  done
  if ! python3 "$root/scripts/exports-check.py" "$prefix/include" "${files[@]}"; then
    bad=1
  fi
  return $bad
}

# Paths below the checkout are hashed relative to the build folder, and the build folder itself
# not at all (the dump does not read the debug information's source paths): an earlier release's
# build compiles from the cache what it shares with this tree, and the other way round.
export CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build_base=${KOV_ABI_BUILD_DIR:-build-abi}
status=0

if [ "$mode" = selftest ]; then
  build=$build_base
  prefix=$build/prefix
  if [ ! -e "$prefix/lib/$(library_file KovCore 5)" ]; then
    build_install . "$build" 5
    rm -rf "$prefix"
    cmake --install "$build" --prefix "$prefix" >/dev/null
  fi
  dump "$prefix/lib/$(library_file KovCore 5)" "$prefix" 5 "$work/before.abi"
  # The copy: the tree as committed plus this checkout's changes, with a virtual function added at
  # the end of a public class that hosts may subclass.
  copy=$work/tree
  mkdir -p "$copy"
  git ls-files -z | xargs -0 cp --parents -t "$copy"
  header=src/core/kovglobalinstance.h
  python3 - "$copy/$header" <<'EOF'
import re, sys
path = sys.argv[1]
text = open(path).read()
match = re.search(r'\n(class KOVCORE_EXPORT \w+[^;]*?\{.*?)\n};', text, re.S)
if not match or 'virtual' not in match.group(1):
    sys.exit(f"abi.sh: no public class with virtual functions in {path}")
end = match.end() - 3
text = text[:end] + "\npublic:\n    virtual void abiSelfTestProbe() {}" + text[end:]
open(path, 'w').write(text)
EOF
  # And an exported function that no header declares, which the export check must refuse.
  printf '\nKOVCORE_EXPORT int kovAbiSelfTestUndeclared();\nint kovAbiSelfTestUndeclared() { return 1; }\n' \
    >>"$copy/src/core/kovglobalinstance.cpp"
  build_install "$copy" "$work/build" 5 KovCore
  mkdir -p "$work/prefix/lib"
  cp -a "$prefix/include" "$work/prefix/"
  cp "$copy/$header" "$work/prefix/include/kov/${header#src/}"
  cp "$work/build/src/core/$(library_file KovCore 5)" "$work/prefix/lib/"
  dump "$work/prefix/lib/$(library_file KovCore 5)" "$work/prefix" 5 "$work/after.abi"
  if compare "$work/before.abi" "$work/after.abi"; then
    echo "abi.sh: self-test FAILED: a virtual function added to a public class of $header passed the check" >&2
    exit 1
  fi
  if ! python3 scripts/exports-check.py "$prefix/include" "$prefix/lib/$(library_file KovCore 5)"; then
    echo "abi.sh: self-test FAILED: the export check refuses this tree's own KovCore" >&2
    exit 1
  fi
  if python3 scripts/exports-check.py "$prefix/include" "$work/build/src/core/$(library_file KovCore 5)" 2>/dev/null; then
    echo "abi.sh: self-test FAILED: an exported function that no header declares passed the export check" >&2
    exit 1
  fi
  echo "abi.sh: self-test passed: the check fails on a virtual function added to a public class and on an export no header declares"
  exit 0
fi

# write_baseline_txt <commit> <soname>: abi/baseline.txt, naming the commit the dumps were made
# from and, when a tag of the form v<version> points at it, the release.
write_baseline_txt() {
  local tag
  tag=$(git tag --points-at "$1" --list 'v[0-9]*' | head -1)
  {
    echo "# The commit the baseline dumps (abi/qt5, abi/qt6) were made from; scripts/abi.sh --old-hosts"
    echo "# builds the examples against this commit's install. A release is a tag v<version> on a commit"
    echo "# (docs/compatibility.md); \"release:\" names it when the commit has one. Written by"
    echo "# scripts/abi.sh --update."
    echo "commit: $1"
    echo "release: ${tag:-none (no release tag on this commit)}"
    echo "soname: $2"
  } >abi/baseline.txt
}

baseline_value() {
  sed -nE "s/^$1: *([0-9a-f]+)\$/\\1/p" abi/baseline.txt 2>/dev/null || true
}

if [ "$mode" = oldhosts ]; then
  # This tree's install (the check's build), then the release's examples run against it
  # (scripts/old-hosts.sh; the test abi_old_hosts runs them against the tests' build).
  current=$build_base/prefix
  if [ ! -e "$current/lib/$(library_file KovCore 5)" ]; then
    build_install . "$build_base" 5
    rm -rf "$current"
    cmake --install "$build_base" --prefix "$current" >/dev/null
    phase_done "Qt 5 build"
  fi
  qt_dir=$(sed -nE 's/^Qt5_DIR:[A-Z]+=(.*)/\1/p' "$build_base/CMakeCache.txt")
  rc=0
  bash scripts/old-hosts.sh "$build_base-oldhosts" "$current/lib" 5 "$qt_dir" || rc=$?
  phase_done "old hosts"
  exit $rc
fi

if [ "$mode" = update ] && [ -n "$update_commit" ]; then
  # The baseline of an earlier release, built from its commit.
  update_commit=$(git rev-parse "$update_commit^{commit}")
  release_soversion=$(git show "$update_commit:CMakeLists.txt" | sed -nE 's/^project\(Kov VERSION ([0-9]+)\..*/\1/p')
  for major in ${KOV_ABI_QT:-5 6}; do
    build=${build_base}-release
    if [ "$major" != 5 ]; then build=$build-qt$major; fi
    release_install "$update_commit" "$major" "$build"
    mkdir -p "abi/qt$major"
    for library in "${libraries[@]}"; do
      dump "$build/prefix/lib/$(library_file "$library" "$major" "$release_soversion")" "$build/prefix" "$major" \
        "$work/$library.abi"
      xz -9 -c "$work/$library.abi" >"abi/qt$major/$library.abi.xz"
    done
    phase_done "Qt $major baseline of $update_commit"
  done
  write_baseline_txt "$update_commit" "$release_soversion"
  echo "abi.sh: baseline written (abi/), commit $update_commit, soname $release_soversion"
  exit 0
fi

for major in ${KOV_ABI_QT:-5 6}; do
  build=$build_base
  if [ "$major" != 5 ]; then build=$build_base-qt$major; fi
  prefix=$build/prefix
  build_install . "$build" "$major"
  rm -rf "$prefix"
  cmake --install "$build" --prefix "$prefix" >/dev/null
  phase_done "Qt $major build"
  if ! nm_check "$prefix" "$major"; then status=1; fi

  baseline_dir=abi/qt$major
  mkdir -p "$work/qt$major"
  # The dumps, each on one core, all at once.
  pids=()
  for library in "${libraries[@]}"; do
    dump "$prefix/lib/$(library_file "$library" "$major")" "$prefix" "$major" "$work/qt$major/$library.abi" &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do
    wait "$pid"
  done
  for library in "${libraries[@]}"; do
    file=$(library_file "$library" "$major")
    if [ "$mode" = update ]; then
      mkdir -p "$baseline_dir"
      xz -9 -c "$work/qt$major/$library.abi" >"$baseline_dir/$library.abi.xz"
      continue
    fi
    if [ ! -e "$baseline_dir/$library.abi.xz" ]; then
      echo "abi.sh: no baseline for $library (Qt $major): run scripts/abi.sh --update" >&2
      status=1
      continue
    fi
    rc=0
    xz -dc "$baseline_dir/$library.abi.xz" >"$work/qt$major/$library.baseline.abi"
    compare "$work/qt$major/$library.baseline.abi" "$work/qt$major/$library.abi" || rc=$?
    if [ $rc -eq 1 ]; then
      echo "abi.sh: $file is not compatible with the baseline (Qt $major)"
      baseline_soversion=$(baseline_value soname)
      if [ -n "$baseline_soversion" ] && [ "$baseline_soversion" != "$soversion" ]; then
        echo "abi.sh: the soname went from $baseline_soversion to $soversion: allowed (list the breaks in CHANGELOG.md; scripts/abi.sh --update once the release is cut)"
      else
        status=1
      fi
    elif [ $rc -ne 0 ]; then
      status=1
    fi
  done
  phase_done "Qt $major check"
done

if [ "$mode" = update ]; then
  dirty=$(git status --porcelain -- . ':!abi' ':!build*' || true)
  if [ -n "$dirty" ]; then
    echo "abi.sh: warning: the tree has changes outside abi/: the baseline is of $(git rev-parse --short HEAD) plus them" >&2
  fi
  write_baseline_txt "$(git rev-parse HEAD)" "$soversion"
  echo "abi.sh: baseline written (abi/), commit $(git rev-parse --short HEAD), soname $soversion"
fi
if [ $status -ne 0 ]; then
  echo "abi.sh: FAILED" >&2
fi
exit $status
