#!/usr/bin/env bash
# Installs the packages of scripts/package.sh on a fresh Debian 12 and builds and runs an example
# against them, as a host project on that system would; one command for each set:
#   bash scripts/package-chroot.sh [qt5] [<chroot folder>]   the Qt 5 packages (a head unit's)
#   bash scripts/package-chroot.sh qt6 [<chroot folder>]     the Qt 6 packages
#   bash scripts/package-chroot.sh armhf [<chroot folder>]   the armhf packages on an amd64 system
#                                                            with armhf as a foreign architecture
# Makes the system with debootstrap (bookworm, from Debian's mirror; kept in the folder, default
# _chroot-bookworm, and reused by a later run) and works in a copy of it, removed at the end
# (KOV_CHROOT_KEEP=1 keeps it). Installs every package of the set from _packages/<architecture>
# with apt inside it (which fetches what they depend on), then builds the speech example from
# /usr/share with find_package against /usr (armhf: with Debian's cross compiler, installed in the
# system) and runs it (armhf: under qemu-user, with the system's armhf libraries); the example must
# recognise its sample. Makes the packages first (scripts/package.sh, whose lintian check must find
# no error) when _packages holds none of the set. Everything inside runs in a PID and mount
# namespace of its own: an emulated program can signal only the system's own processes, and /proc
# and /dev are gone with it. The emulator is run by name; the kernel's binfmt_misc is never
# touched. Needs root (chroot).
set -euo pipefail
cd "$(dirname "$0")/.."
set_name=qt5
case "${1:-}" in
  qt5|qt6|armhf) set_name=$1; shift ;;
esac
base=${1:-_chroot-bookworm}
mirror=${KOV_DEBIAN_MIRROR:-http://deb.debian.org/debian}
started=$SECONDS
case "$set_name" in
  armhf) arch=armhf; make_packages=(bash scripts/package.sh armhf) ;;
  *) arch=$(dpkg --print-architecture); make_packages=(bash scripts/package.sh) ;;
esac

# the_set: the packages of the set in _packages/<architecture>: Qt 5's are all but Qt 6's, Qt 6's
# are theirs and what links no Qt (no "-qt" in the name, the same for both majors).
the_set() {
  local deb name
  for deb in _packages/"$arch"/*.deb; do
    [ -e "$deb" ] || continue
    name=$(basename "$deb")
    case "$set_name" in
      qt6) if [[ "$name" == *-qt6* ]] || ! dpkg-deb -f "$deb" Depends | grep -qE 'qt5|qtbase5'; then echo "$deb"; fi ;;
      *) if [[ "$name" != *-qt6* ]]; then echo "$deb"; fi ;;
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
tools=(cmake make)
if [ "$set_name" = armhf ]; then
  # The armhf packages and what they depend on come as a foreign architecture; the compiler is
  # Debian's cross compiler, the emulator qemu-user (without binfmt-support, a recommendation).
  dpkg --add-architecture armhf
  tools+=(g++-arm-linux-gnueabihf qemu-user-static)
else
  tools+=(g++)
fi
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${tools[@]}" /kov/debs/*.deb >/kov/apt.log 2>&1 ||
  { tail -40 /kov/apt.log; exit 1; }
# The libraries' runtime packages need the platform, which the stand-ins' packages provide here.
dpkg -l | grep -E '^ii +(lib)?kov' | awk '{print $2, $3, $4}'
example=$(find /usr/share -path '*/examples/speech' -type d | head -1)
run=()
options=(-DCMAKE_BUILD_TYPE=Release)
if [ "$set_name" = armhf ]; then
  options+=(-DCMAKE_TOOLCHAIN_FILE=/kov/toolchains/arm-linux-gnueabihf.cmake)
  run=(qemu-arm-static -L /)
fi
cmake -S "$example" -B /kov/build "${options[@]}"
cmake --build /kov/build
file /kov/build/kov-example-speech 2>/dev/null || true
mkdir -p /kov/platformroot
KOV_PLATFORM_ROOT=/kov/platformroot QT_QPA_PLATFORM=offscreen "${run[@]}" /kov/build/kov-example-speech \
  | tee /kov/example.out
grep -q 'INTENT_Phone_DialByContact' /kov/example.out ||
  { echo "the example recognised nothing" >&2; exit 1; }
EOF
# The cross build's toolchain files, as a host project with Debian's cross compiler uses them.
mkdir -p "$root/kov/toolchains"
cp cmake/toolchains/arm-linux-gnueabihf.cmake cmake/toolchains/debian-multiarch.cmake "$root/kov/toolchains/"

# /proc of the namespace's own and the machine's /dev, mounted in the namespace only (the inner
# shell expands its own arguments).
# shellcheck disable=SC2016
unshare --pid --fork --mount --propagation private /bin/bash -c '
  set -e
  mount -t proc proc "$1/proc"
  mount --bind /dev "$1/dev"
  exec chroot "$1" /bin/bash /kov/run.sh "$2"' _ "$root" "$set_name"
echo "package-chroot.sh: the speech example built against the $set_name packages in a fresh Debian 12 and ran ($((SECONDS - started)) s)"
