#!/usr/bin/env bash
# Installs the Qt 5 packages of scripts/package.sh on a fresh Debian 12 and builds and runs an
# example against them, as a host project on that system would:
#   bash scripts/package-chroot.sh [<chroot folder>]
# Makes the system with debootstrap (bookworm, from Debian's mirror; kept in the folder, default
# _chroot-bookworm, and reused by a later run), installs every package of
# _packages/<architecture> with apt inside it (which fetches what they depend on), then builds
# the speech example from /usr/share/kov/examples with find_package against /usr and runs it.
# Needs root (chroot). Run scripts/package.sh first.
set -euo pipefail
cd "$(dirname "$0")/.."
root=${1:-_chroot-bookworm}
mirror=${KOV_DEBIAN_MIRROR:-http://deb.debian.org/debian}
arch=$(dpkg --print-architecture)
debs=(_packages/"$arch"/*.deb)
if [ ! -e "${debs[0]}" ]; then
  echo "package-chroot.sh: no packages in _packages/$arch: run scripts/package.sh first" >&2
  exit 2
fi
if ! command -v debootstrap >/dev/null; then
  bash scripts/setup-deps.sh
fi

if [ ! -x "$root/usr/bin/apt-get" ]; then
  rm -rf "$root"
  debootstrap --variant=minbase bookworm "$root" "$mirror"
fi

# The system's own /proc and /dev for the programs inside, taken away again however the run ends.
mounted=()
cleanup() {
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[$i]}" || true; done
}
trap cleanup EXIT
for fs in proc dev; do
  mount --bind "/$fs" "$root/$fs"
  mounted+=("$root/$fs")
done

rm -rf "$root/kov"
mkdir -p "$root/kov/debs"
# Only the Qt 5 set: a head unit's (the Qt 6 one installs beside it the same way).
for deb in "${debs[@]}"; do
  case "$(basename "$deb")" in
    *-qt6*) ;;
    *) cp "$deb" "$root/kov/debs/" ;;
  esac
done
cat >"$root/kov/run.sh" <<'EOF'
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends cmake g++ make /kov/debs/*.deb
# The libraries' runtime packages need the platform, which the stand-ins' packages provide here.
dpkg -l | grep -E '^ii +(lib)?kov' | awk '{print $2, $3}'
cmake -S /usr/share/kov/examples/speech -B /kov/build -DCMAKE_BUILD_TYPE=Release
cmake --build /kov/build
mkdir -p /kov/platformroot
KOV_PLATFORM_ROOT=/kov/platformroot QT_QPA_PLATFORM=offscreen /kov/build/kov-example-speech
EOF
chroot "$root" /bin/bash /kov/run.sh
echo "package-chroot.sh: the speech example built against the packages in a fresh Debian 12 and ran"
