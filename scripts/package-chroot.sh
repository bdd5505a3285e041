#!/usr/bin/env bash
# Installs the packages of scripts/package.sh on a fresh Debian 12 and runs every shipped example
# the integration guide's host and the demo host against them, as a host project on that system
# would; one command for each set:
#   bash scripts/package-chroot.sh [qt5] [<chroot folder>]   the Qt 5 packages (a head unit's)
#   bash scripts/package-chroot.sh qt6 [<chroot folder>]     the Qt 6 packages
#   bash scripts/package-chroot.sh armhf [<chroot folder>]   the armhf packages on an amd64 system
#                                                            with armhf as a foreign architecture
# Makes the system with debootstrap (bookworm, from the Debian mirror apt is configured with, or
# KOV_DEBIAN_MIRROR; kept in the folder, default _chroot-bookworm, and reused by a later run) and
# works in a copy of it, removed at the end (KOV_CHROOT_KEEP=1 keeps it). Inside, apt installs the
# set's runtime packages alone first (libraries and QML modules: every library they hold must find
# what it loads, ldd says), then the rest of the set and the tools; then every example below
# /usr/share/kov<suffix>/examples is built with find_package against /usr (armhf: with Debian's
# cross compiler, installed in the system) and run (armhf: under qemu-user, with the system's
# armhf libraries, the QML screen left out: a cross build has no QML modules), and so is the demo
# host with its default sample. Each must exit with 0 and print no line of a missing library or
# plugin ("not loaded", "not found", "cannot open shared object", "symbol lookup error"). Makes the
# packages first (scripts/package.sh) when _packages holds none of the set. Everything inside runs
# in a PID and mount namespace of its own: an emulated program can signal only the system's own
# processes, and /proc and /dev are gone with it. The emulator is run by name; the kernel's
# binfmt_misc is never touched. Needs root (chroot).
set -euo pipefail
cd "$(dirname "$0")/.."
set_name=qt5
case "${1:-}" in
  qt5|qt6|armhf) set_name=$1; shift ;;
esac
base=${1:-_chroot-bookworm}
# The mirror of the machine's own Debian sources (deb822 or one-line form).
configured_mirror() {
  cat /etc/apt/sources.list.d/*.sources 2>/dev/null | sed -nE 's|^URIs: *(\S+/debian)/?$|\1|p' | head -1
  grep -hsE '^deb +(\[[^]]*\] +)?\S+/debian/? ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list |
    sed -nE 's|^deb +(\[[^]]*\] +)?(\S+/debian)/? .*|\2|p' | head -1
  true
}
set +o pipefail
mirror=${KOV_DEBIAN_MIRROR:-$(configured_mirror | head -1)}
mirror=${mirror:-http://deb.debian.org/debian}
set -o pipefail
started=$SECONDS
case "$set_name" in
  armhf) arch=armhf; make_packages=(bash scripts/package.sh armhf) ;;
  *) arch=$(dpkg --print-architecture); make_packages=(bash scripts/package.sh) ;;
esac

# the_set: the packages of the set in _packages/<architecture>: Qt 5's are all but Qt 6's ("-qt6",
# "qml6-"), Qt 6's are theirs and what links no Qt (the same for both majors).
the_set() {
  local deb name
  for deb in _packages/"$arch"/*.deb; do
    [ -e "$deb" ] || continue
    name=$(basename "$deb")
    case "$set_name" in
      qt6) if [[ "$name" == *-qt6* || "$name" == qml6-* ]] || ! dpkg-deb -f "$deb" Depends | grep -qE 'qt5|qtbase5'; then echo "$deb"; fi ;;
      *) if [[ "$name" != *-qt6* && "$name" != qml6-* ]]; then echo "$deb"; fi ;;
    esac
  done
}
mapfile -t debs < <(the_set)
if [ ${#debs[@]} -eq 0 ] || { [ "$set_name" = qt6 ] && ! printf '%s\n' "${debs[@]}" | grep -q -- -qt6; }; then
  echo "package-chroot.sh: no $set_name packages in _packages/$arch: making them (${make_packages[*]})"
  "${make_packages[@]}"
  mapfile -t debs < <(the_set)
fi
echo "package-chroot.sh: the $set_name set (_packages/$arch, made $(date -r "${debs[0]}" '+%F %T')):"
printf '  %s\n' "${debs[@]##*/}"
if ! command -v debootstrap >/dev/null; then
  bash scripts/setup-deps.sh
fi

if [ ! -x "$base/usr/bin/apt-get" ]; then
  rm -rf "$base"
  debootstrap --variant=minbase bookworm "$base" "$mirror"
fi
# A fresh system for each run: a copy of the one debootstrap made.
root=$base-$set_name
rm -rf "$root"
cp -a "$base" "$root"
cleanup() {
  if [ "${KOV_CHROOT_KEEP:-0}" = 0 ]; then rm -rf "$root"; fi
}
trap cleanup EXIT

mkdir -p "$root/kov/debs"
cp "${debs[@]}" "$root/kov/debs/"
cat >"$root/kov/run.sh" <<'EOF'
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
set_name=$1
suffix=""
if [ "$set_name" = qt6 ]; then suffix=-qt6; fi
# fail_on_output <log> <what>: a run's lines that name a library or plugin the system lacks.
fail_on_output() {
  if grep -iE 'not loaded|not found|cannot open shared object|symbol lookup error' "$1"; then
    echo "package-chroot: $2 reported a missing piece (above)" >&2
    exit 1
  fi
}
if [ "$set_name" = armhf ]; then
  dpkg --add-architecture armhf
fi
apt-get update -qq

# First the runtime packages without the development packages (the libraries and their QML
# modules, as a head unit's image holds them, with the stand-ins' packages standing for the
# platform's): every library and plugin they hold must find everything it loads in what apt
# installed for them.
runtime=()
for deb in /kov/debs/*.deb; do
  name=$(dpkg-deb -f "$deb" Package)
  if [[ "$name" =~ ^(lib.*[0-9]|qml[0-9]*-module-.*|kov-pc-standins.*)$ ]]; then runtime+=("$deb"); fi
done
apt-get install -y -qq --no-install-recommends "${runtime[@]}" >/kov/apt.log 2>&1 ||
  { tail -40 /kov/apt.log; exit 1; }
if [ "$set_name" != armhf ]; then
  missing=0
  for deb in "${runtime[@]}"; do
    while IFS= read -r file; do
      if [ -f "$file" ] && [ ! -L "$file" ] && ldd "$file" 2>&1 | grep -q 'not found'; then
        echo "package-chroot: $file: $(ldd "$file" | grep 'not found' | paste -sd' ')" >&2
        missing=1
      fi
    done < <(dpkg -L "$(dpkg-deb -f "$deb" Package)" | grep -E '\.so(\.[0-9]+)*$')
  done
  if [ $missing = 1 ]; then exit 1; fi
  echo "package-chroot: every library of the runtime packages finds what it loads"
fi

tools=(cmake make)
if [ "$set_name" = armhf ]; then
  # The compiler is Debian's cross compiler, the emulator qemu-user (without binfmt-support, a
  # recommendation).
  tools+=(g++-arm-linux-gnueabihf qemu-user-static)
else
  tools+=(g++)
  # The QML screen's build and run: Qt Quick's development files and the QML modules it imports
  # (QtQml, QtQuick, QtQuick.Window, QtQuick.Controls with the templates its styles build on), as
  # a QML host installs them.
  if [ "$set_name" = qt6 ]; then
    tools+=(qt6-declarative-dev qml6-module-qtqml qml6-module-qtquick qml6-module-qtquick-window qml6-module-qtqml-workerscript
      qml6-module-qtquick-controls qml6-module-qtquick-templates)
  else
    tools+=(qtdeclarative5-dev qml-module-qtquick2 qml-module-qtquick-window2 qml-module-qtquick-controls2
      qml-module-qtquick-templates2)
  fi
fi
apt-get install -y -qq --no-install-recommends "${tools[@]}" /kov/debs/*.deb >>/kov/apt.log 2>&1 ||
  { tail -40 /kov/apt.log; exit 1; }
dpkg -l | grep -E '^ii +(lib)?(kov|qml[0-9]*-module-kov)' | awk '{print $2, $3, $4}'

run=()
options=(-DCMAKE_BUILD_TYPE=Release)
if [ "$set_name" = armhf ]; then
  options+=(-DCMAKE_TOOLCHAIN_FILE=/kov/toolchains/arm-linux-gnueabihf.cmake)
  run=(qemu-arm-static -L /)
fi
examples=/usr/share/kov$suffix/examples
count=0
for dir in "$examples"/*/; do
  name=$(basename "$dir")
  arguments=()
  case "$name" in
    qmlscreen)
      # The armhf set has no QML modules (a cross build makes none).
      if [ "$set_name" = armhf ]; then echo "package-chroot: qmlscreen left out (no QML modules for armhf)"; continue; fi
      arguments=(--talk) ;;
  esac
  echo "package-chroot: example $name"
  { cmake -S "$dir" -B "/kov/build-$name" "${options[@]}" && cmake --build "/kov/build-$name"; } \
    >"/kov/$name.log" 2>&1 ||
    { tail -30 "/kov/$name.log"; echo "package-chroot: the example $name did not build" >&2; exit 1; }
  mkdir -p "/kov/root-$name"
  status=0
  KOV_PLATFORM_ROOT=/kov/root-$name QT_QPA_PLATFORM=offscreen timeout 300 "${run[@]}" \
    "/kov/build-$name/kov-example-$name" "${arguments[@]}" >"/kov/$name.out" 2>&1 || status=$?
  cat "/kov/$name.out"
  if [ $status != 0 ]; then echo "package-chroot: the example $name exited with $status" >&2; exit 1; fi
  fail_on_output "/kov/$name.out" "the example $name"
  count=$((count + 1))
done
if [ $count = 0 ]; then echo "package-chroot: no example in $examples" >&2; exit 1; fi

# The host of the integration guide, as its reader writes it: the guide's CMake lines and its
# one-page host (taken out of docs/integration.md below), built against /usr and run.
echo "package-chroot: the integration guide's host"
{ cmake -S /kov/dochost -B /kov/build-dochost "${options[@]}" && cmake --build /kov/build-dochost; } \
  >/kov/dochost.log 2>&1 ||
  { tail -30 /kov/dochost.log; echo "package-chroot: the integration guide's host did not build" >&2; exit 1; }
mkdir -p /kov/root-dochost
status=0
KOV_PLATFORM_ROOT=/kov/root-dochost QT_QPA_PLATFORM=offscreen timeout 300 "${run[@]}" \
  /kov/build-dochost/myhost >/kov/dochost.out 2>&1 || status=$?
cat /kov/dochost.out
if [ $status != 0 ]; then echo "package-chroot: the integration guide's host exited with $status" >&2; exit 1; fi
fail_on_output /kov/dochost.out "the integration guide's host"

# The demo host, with its default sample.
echo "package-chroot: kov-demohost$suffix"
mkdir -p /kov/root-demohost
status=0
KOV_PLATFORM_ROOT=/kov/root-demohost QT_QPA_PLATFORM=offscreen timeout 300 "${run[@]}" \
  "/usr/bin/kov-demohost$suffix" >/kov/demohost.out 2>&1 || status=$?
cat /kov/demohost.out
if [ $status != 0 ]; then echo "package-chroot: kov-demohost$suffix exited with $status" >&2; exit 1; fi
fail_on_output /kov/demohost.out "kov-demohost$suffix"
echo "package-chroot: $count examples, the integration guide's host and the demo host ran"
EOF
# The cross build's toolchain files, as a host project with Debian's cross compiler uses them.
mkdir -p "$root/kov/toolchains"
cp cmake/toolchains/arm-linux-gnueabihf.cmake cmake/toolchains/debian-multiarch.cmake "$root/kov/toolchains/"

# The integration guide's host: its find_package lines (the first CMake block after "On a PC: the
# stand-ins") and its program (the C++ block of "A host in one page"), as they stand in the guide.
guide_block() { # <heading> <language>
  awk -v heading="$1" -v fence="\`\`\`$2" '
    $0 == heading { found = 1; next }
    found && !inside && $0 == fence { inside = 1; next }
    inside && $0 == "```" { exit }
    inside { print }' docs/integration.md
}
mkdir -p "$root/kov/dochost"
{
  echo 'cmake_minimum_required(VERSION 3.16)'
  echo 'project(MyHost CXX)'
  echo 'set(CMAKE_CXX_STANDARD 17)'
  echo 'set(CMAKE_CXX_STANDARD_REQUIRED ON)'
  echo 'add_executable(myhost main.cpp)'
  guide_block "## On a PC: the stand-ins" cmake
} >"$root/kov/dochost/CMakeLists.txt"
guide_block "## A host in one page" cpp >"$root/kov/dochost/main.cpp"
if ! grep -q find_package "$root/kov/dochost/CMakeLists.txt" || ! grep -q 'int main' "$root/kov/dochost/main.cpp"; then
  echo "package-chroot.sh: the integration guide's host blocks were not found in docs/integration.md" >&2
  exit 1
fi

# /proc of the namespace's own and the machine's /dev, mounted in the namespace only (the inner
# shell expands its own arguments).
# shellcheck disable=SC2016
unshare --pid --fork --mount --propagation private /bin/bash -c '
  set -e
  mount -t proc proc "$1/proc"
  mount --bind /dev "$1/dev"
  exec chroot "$1" /bin/bash /kov/run.sh "$2"' _ "$root" "$set_name"
echo "package-chroot.sh: the examples and the demo host ran against the $set_name packages in a fresh Debian 12 ($((SECONDS - started)) s)"
