#!/usr/bin/env bash
# Debian packages of the install, into _packages/<architecture>/ (cmake/KovPackaging.cmake says
# which packages there are):
#   bash scripts/package.sh           Qt 5 and Qt 6 packages for this machine's architecture
#   bash scripts/package.sh armhf     Qt 5 packages for 32-bit ARM, from the cross build
#                                     (cmake/toolchains, as scripts/test-arm.sh builds it)
#   bash scripts/package.sh --twice [armhf]
#                                     the same, then a second time in other build folders without
#                                     the compiler cache: every package must come out byte for byte
#                                     the same (reproducible packages)
# Each build is a release build without tests (so no library exports its private classes, which
# the script checks with nm), installed below /usr without a run path; lintian must find no error
# in the packages. KOV_PACKAGE_QT="5 6" chooses the Qt majors; the first one built also packs what
# links no Qt (the same files for both), so KOV_PACKAGE_QT=6 alone makes a whole Qt 6 set.
# scripts/package-chroot.sh installs the packages on a fresh Debian 12 and runs the examples and
# the demo host against them.
#
# Reproducible: SOURCE_DATE_EPOCH (unless set, the last commit's time) dates the changelog and every
# file of the archives, and the compiler writes the checkout's folder as "." (-ffile-prefix-map:
# the log lines' file names, QT_MESSAGELOGCONTEXT's, and the debug information), the build folder as
# "./build" and the build's run paths relative to the file, so that no shipped file holds a path of
# the build (checked below) and another build folder gives the same bytes.
# Each package is then finished with dpkg-deb: "Multi-Arch: same" for the libraries' runtime and
# QML packages (every file of theirs is below the architecture's library folder or the same for
# every architecture, so the amd64 and armhf sets install side by side), and without CPack's
# ldconfig maintainer scripts (the packages' dpkg trigger runs ldconfig once, after every package).
# scripts/package-check.py then checks that every library a package loads comes with its
# dependencies.
set -euo pipefail
cd "$(dirname "$0")/.."
twice=0
if [ "${1:-}" = --twice ]; then
  twice=1
  shift
fi
arch=${1:-}
jobs=${KOV_PACKAGE_JOBS:-$(nproc 2>/dev/null || echo 2)}
majors=${KOV_PACKAGE_QT:-5 6}
toolchain=()
deb_arch=$(dpkg --print-architecture)
case "$arch" in
  "") ;;
  armhf)
    # Debian's multiarch folder for the libraries, which GNUInstallDirs does not choose by itself
    # when cross-compiling.
    toolchain=(-DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchains/arm-linux-gnueabihf.cmake"
      -DCMAKE_INSTALL_LIBDIR=lib/arm-linux-gnueabihf)
    deb_arch=armhf
    majors=5 ;;
  *) echo "package.sh: unknown architecture '$arch' (armhf, or none for this machine's)" >&2; exit 2 ;;
esac
out=_packages/$deb_arch
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
# The resource compiler writes each file's time into the library: the commit's, not the checkout's.
export QT_RCC_SOURCE_DATE_OVERRIDE=$SOURCE_DATE_EPOCH
started=$SECONDS

# finish_deb <package file>: "Multi-Arch: same" for a library's runtime or QML package, CPack's
# maintainer scripts that only run ldconfig dropped (the trigger does it), packed again by dpkg-deb
# (which dates the archive by SOURCE_DATE_EPOCH, as CPack did).
finish_deb() {
  local deb=$1 dir
  dir=$(mktemp -d)
  dpkg-deb -R "$deb" "$dir/p"
  local name script
  name=$(sed -n 's/^Package: //p' "$dir/p/DEBIAN/control")
  for script in postinst postrm; do
    if [ -f "$dir/p/DEBIAN/$script" ] &&
      [ -z "$(grep -vE '^(#!/bin/sh|set -e|if \[ "\$1" = "(configure|remove)" \]; then|[[:space:]]+ldconfig|fi|)$' "$dir/p/DEBIAN/$script")" ]; then
      rm "$dir/p/DEBIAN/$script"
    fi
  done
  if [[ "$name" =~ ^(lib.*[0-9]|qml[0-9]*-module-.*)$ ]] && [[ "$name" != *-dev ]]; then
    sed -i '/^Architecture: /a Multi-Arch: same' "$dir/p/DEBIAN/control"
  fi
  dpkg-deb --root-owner-group -Zxz -b "$dir/p" "$deb" >/dev/null
  rm -rf "$dir"
}

# check_debug_names <build folder>: every compilation of the built libraries and programs names its
# folder "./build" and its source below "." in the debug information, and no run path names the
# build's folder. The build id that the stripped files keep is taken over that information, so
# another folder's name, or a relative name from elsewhere, gives other packages from the same
# sources; so does a run path's length.
check_debug_names() {
  local elf bad=0 names
  while IFS= read -r -d '' elf; do
    [ "$(head -c 4 "$elf" | od -An -c | tr -d ' ')" = '177ELF' ] || continue
    names=$(readelf --debug-dump=info --dwarf-depth=1 "$elf" 2>/dev/null |
      sed -nE 's/.*DW_AT_(comp_dir|name) +:( \([^)]*\):)? (.*)$/\1 \3/p' |
      grep -vE '^(comp_dir \./build|name \./.*)$' || true)
    # The build's run path, which the install takes out but whose room in the string table stays:
    # relative to the file ($ORIGIN), so that its length does not depend on the folder's name.
    names+=$(readelf -d "$elf" 2>/dev/null | grep -E '\((RUN)?PATH\)' | grep -F "$PWD" || true)
    if [ -n "$names" ]; then
      echo "package.sh: ${elf#"$1"/} names other folders in its debug information or run path:" >&2
      echo "$names" | sort -u | head -5 >&2
      bad=1
    fi
  done < <(find "$1" -type f \( -name 'lib*.so*' -o -perm -u+x \) -not -path '*/CMakeFiles/*' -print0)
  if [ $bad = 1 ]; then exit 1; fi
}

# make_packages <build folder suffix> <out folder>: builds every Qt major's install and makes its
# packages into <out folder>.
make_packages() {
  local again=$1 out=$2
  rm -rf "$out"
  mkdir -p "$out"
  local major common=ON
  for major in $majors; do
    KOV_QT_MAJOR=$major bash scripts/setup-deps.sh ${arch:+"$arch"}
    if ! command -v lintian >/dev/null || ! command -v dpkg-shlibdeps >/dev/null; then
      bash scripts/setup-deps.sh
    fi
    local build=build-package${arch:+-$arch}
    if [ "$major" != 5 ]; then build=$build-qt$major; fi
    build=$build$again
    # The checkout's folder written as "." in everything the compiler writes, and the build folder
    # (below it) as "build" whatever its name, the compilation's own folder included: the generated
    # sources' names and the folder are in the debug information, and so in the build id that
    # stripping keeps. gcc tries the last map first.
    local map="-ffile-prefix-map=$PWD/=./ -ffile-prefix-map=$PWD=. -ffile-prefix-map=$PWD/$build/=./build/"
    map+=" -ffile-prefix-map=$PWD/$build=./build"
    cmake -S . -B "$build" -G Ninja "${toolchain[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_FLAGS="$map" -DCMAKE_CXX_FLAGS="$map" \
      -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_SKIP_INSTALL_RPATH=ON -DCMAKE_BUILD_RPATH_USE_ORIGIN=ON \
      -DKOV_QT_MAJOR="$major" \
      -DKOV_BUILD_TESTS=OFF -DKOV_BUILD_BENCH=OFF -DKOV_BUILD_FUZZ=OFF -DKOV_INSTALL_STANDINS=ON \
      -DKOV_UNITY=ON -DKOV_DEBIAN_PACKAGES=ON -DKOV_PACKAGE_COMMON=$common >/dev/null
    # What links no Qt is packed once, by the first major built (KOV_PACKAGE_QT=6 alone included).
    common=OFF
    # Resources compiled before with another time are compiled again.
    if [ -d "$build" ]; then find "$build" -name 'qrc_*.cpp' -delete; fi
    # The compiler cache's base folder would hand the compiler relative source names, which the
    # maps above do not match: the same file would be named otherwise with the cache than without.
    CCACHE_BASEDIR="" cmake --build "$build" --parallel "$jobs"
    check_debug_names "$build"

    # Every installed file belongs to a package.
    local stray
    stray=$(mktemp -d)
    cmake --install "$build" --component Unspecified --prefix "$stray" >/dev/null
    if [ -n "$(find "$stray" -type f)" ]; then
      echo "package.sh: installed files of no package (install() without a COMPONENT):" >&2
      find "$stray" -type f >&2
      rm -rf "$stray"
      exit 1
    fi
    rm -rf "$stray"

    rm -rf "$build/cpack"
    (cd "$build" && DEB_HOST_ARCH=$deb_arch cpack -G DEB -D CPACK_DEBIAN_PACKAGE_ARCHITECTURE="$deb_arch" \
      -B "$PWD/cpack")
    mv "$build"/cpack/*.deb "$out/"
    rm -rf "$build/cpack"
  done
  local deb
  for deb in "$out"/*.deb; do
    finish_deb "$deb"
  done
}

make_packages "" "$out"
echo "package.sh: packages made ($((SECONDS - started)) s)"

# No package exports what only a private header declares, nor carries a private header.
check=$(mktemp -d)
trap 'rm -rf "$check"' EXIT
for deb in "$out"/*.deb; do
  dpkg-deb -x "$deb" "$check"
done
if find "$check" -path '*/include/*' \( -name '*_p.h' -o -path '*/private/*' \) | grep -q .; then
  echo "package.sh: private headers in the packages" >&2
  exit 1
fi
classes=$(grep -rhoE '(class|struct) +[A-Z]+_AUTOTEST_EXPORT +[A-Za-z_][A-Za-z0-9_]*' src platform siblings \
  --include='*.h' | awk '{print $3}' | sort -u | paste -sd'|')
nm="nm"
if [ "$deb_arch" = armhf ]; then nm=arm-linux-gnueabihf-nm; fi
while IFS= read -r -d '' lib; do
  if $nm -DC --defined-only "$lib" | grep -qE "(^| |::|for )($classes)::|(typeinfo|vtable)( name)? for ($classes)\$"; then
    echo "package.sh: $(basename "$lib") exports what only a private header declares" >&2
    exit 1
  fi
done < <(find "$check" -name 'lib*.so.*' -type f -print0)

# No shipped file holds a path of the build (the checkout's folder, the build folders).
leaks=$(grep -rlaF -e "$PWD" -e "build-package" "$check" || true)
if [ -n "$leaks" ]; then
  echo "package.sh: files of the packages hold a path of the build:" >&2
  echo "$leaks" | sed "s|^$check||" >&2
  exit 1
fi

# Every library a package loads comes with its dependencies.
python3 scripts/package-check.py "$out" "$deb_arch"

# lintian: no error, and no warning the packages do not override with a reason (cmake/debian/lintian).
lintian --fail-on error,warning "$out"/*.deb

if [ $twice = 1 ]; then
  # The same packages once more, from other build folders and without the compiler cache.
  again=$(mktemp -d)
  CCACHE_DISABLE=1 make_packages -again "$again"
  differ=0
  for deb in "$out"/*.deb; do
    if ! cmp -s "$deb" "$again/$(basename "$deb")"; then
      echo "package.sh: $(basename "$deb") is not the same in the second build" >&2
      differ=1
    fi
  done
  if [ "$(ls "$out")" != "$(ls "$again")" ]; then
    echo "package.sh: the second build made other packages" >&2
    differ=1
  fi
  if [ $differ = 1 ]; then
    # Kept for a look at what differs (diffoscope, or dpkg-deb -x of both and cmp).
    echo "package.sh: the second build's packages are kept in $again" >&2
    exit 1
  fi
  rm -rf "$again"
  echo "package.sh: the second build's packages are byte for byte the same"
fi
echo "package.sh: packages in $out ($((SECONDS - started)) s):"
ls -1 "$out"
