#!/usr/bin/env bash
# Debian packages of the install, into _packages/<architecture>/ (cmake/KovPackaging.cmake says
# which packages there are):
#   bash scripts/package.sh           Qt 5 and Qt 6 packages for this machine's architecture
#   bash scripts/package.sh armhf     Qt 5 packages for 32-bit ARM, from the cross build
#                                     (cmake/toolchains, as scripts/test-arm.sh builds it)
# Each build is a release build without tests (so no library exports its private classes, which
# the script checks with nm), installed below /usr without a run path; lintian must find no error
# in the packages. KOV_PACKAGE_QT="5 6" chooses the Qt majors. scripts/package-chroot.sh installs
# the packages on a fresh Debian 12 and builds and runs an example against them.
set -euo pipefail
cd "$(dirname "$0")/.."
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
rm -rf "$out"
mkdir -p "$out"

for major in $majors; do
  KOV_QT_MAJOR=$major bash scripts/setup-deps.sh ${arch:+"$arch"}
  if ! command -v lintian >/dev/null || ! command -v dpkg-shlibdeps >/dev/null; then
    bash scripts/setup-deps.sh
  fi
  build=build-package${arch:+-$arch}
  if [ "$major" != 5 ]; then build=$build-qt$major; fi
  cmake -S . -B "$build" -G Ninja "${toolchain[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_SKIP_INSTALL_RPATH=ON -DKOV_QT_MAJOR="$major" \
    -DKOV_BUILD_TESTS=OFF -DKOV_BUILD_BENCH=OFF -DKOV_BUILD_FUZZ=OFF -DKOV_INSTALL_STANDINS=ON \
    -DKOV_UNITY=ON -DKOV_DEBIAN_PACKAGES=ON >/dev/null
  cmake --build "$build" --parallel "$jobs"

  # Every installed file belongs to a package.
  stray=$(mktemp -d)
  cmake --install "$build" --component Unspecified --prefix "$stray" >/dev/null
  if [ -n "$(find "$stray" -type f)" ]; then
    echo "package.sh: installed files of no package (install() without a COMPONENT):" >&2
    find "$stray" -type f >&2
    rm -rf "$stray"
    exit 1
  fi
  rm -rf "$stray"

  (cd "$build" && DEB_HOST_ARCH=$deb_arch cpack -G DEB -D CPACK_DEBIAN_PACKAGE_ARCHITECTURE="$deb_arch" \
    -B "$PWD/cpack")
  mv "$build"/cpack/*.deb "$out/"
  rm -rf "$build/cpack"
done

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

# lintian: no error (warnings are listed).
lintian --fail-on error "$out"/*.deb
echo "package.sh: packages in $out:"
ls -1 "$out"
