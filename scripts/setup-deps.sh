#!/usr/bin/env bash
# Installs what the build and the tests need, with apt-get, only when something is missing.
# With an ARM architecture (armhf or arm64) also what scripts/test-arm.sh needs for it: the cross
# compiler, the target's development packages (multiarch) and qemu-user. KOV_QT_MAJOR (5, the
# default, or 6) chooses the Qt packages; the ARM suites build against Qt 5 only.
set -euo pipefail
arch=${1:-}
source "$(dirname "$0")/qtmajor.sh"

packages=(
  build-essential cmake ninja-build ccache pkg-config clang libclang-rt-14-dev lld
  zlib1g-dev libspeex-dev libbenchmark-dev sqlite3 libsqlite3-dev python3 rapidjson-dev doxygen time
  # The simulated speech server's real mode: its voice, resampling, playback, and flite as a second
  # voice for the tests' spoken commands.
  libespeak-ng-dev espeak-ng-data libsamplerate0-dev libpulse-dev flite
  # A private sound server for the microphone test: commands played into its null sink. Both
  # kinds that serve PulseAudio's protocol: the PulseAudio daemon, and PipeWire with its session
  # manager and PulseAudio server.
  pulseaudio pulseaudio-utils pipewire pipewire-pulse wireplumber
  # Its recognizer: PocketSphinx with Debian's US English model.
  libpocketsphinx-dev libsphinxbase-dev pocketsphinx-en-us espeak-ng sphinxtrain
  # Its accuracy figures (bench/simaccuracy.py) and the test on recordings of real people: sox for
  # noise, pace, reverb and FLAC, festival's HTS and diphone voices as two more speakers.
  sox festival festvox-us-slt-hts festvox-kallpc16k
  # The binary compatibility check (scripts/abi.sh: libabigail's abidw and abidiff, xz for its
  # baseline) and the Debian packages (scripts/package.sh: dpkg-shlibdeps, lintian;
  # scripts/package-chroot.sh: debootstrap).
  abigail-tools xz-utils dpkg-dev lintian debootstrap
)
if [ "$KOV_QT_MAJOR" = 5 ]; then
  packages+=(qtbase5-dev qtbase5-dev-tools libqt5sql5-sqlite libqt5xml5 libqt5network5 libqt5concurrent5)
  # The QML modules, their tests (Qt Quick Test) and the example HMI screen; qmllint. The screen and
  # the QML guide's examples use Qt Quick Controls (with its templates and layouts).
  packages+=(qtdeclarative5-dev qtdeclarative5-dev-tools qml-module-qtqml qml-module-qtquick2 qml-module-qttest
    qml-module-qtquick-window2 qml-module-qtquick-controls2 qml-module-qtquick-templates2 qml-module-qtquick-layouts)
else
  # Qt 6's state machines are a module of their own; Debian ships its headers with qt6-scxml-dev.
  packages+=(qt6-base-dev qt6-base-dev-tools qt6-scxml-dev libqt6statemachine6 libqt6sql6-sqlite)
  # The QML modules, their tests (Qt Quick Test) and the example HMI screen; qmllint.
  packages+=(qt6-declarative-dev qt6-declarative-dev-tools qml6-module-qtqml qml6-module-qtqml-models
    qml6-module-qtqml-workerscript qml6-module-qtquick qml6-module-qtquick-window qml6-module-qttest
    qml6-module-qtquick-controls qml6-module-qtquick-templates qml6-module-qtquick-layouts)
fi

# Never binfmt-support (a recommendation of qemu-user-static): it registers the emulator with the
# kernel for the whole machine. Target programs are run through the emulator by name instead.
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
if [ -n "$arch" ]; then
  case "$arch" in
    armhf|arm64) ;;
    *) echo "setup-deps.sh: unknown architecture '$arch' (armhf or arm64)" >&2; exit 2 ;;
  esac
  if [ "$KOV_QT_MAJOR" != 5 ]; then
    echo "setup-deps.sh: the ARM suites build against Qt 5 only (KOV_QT_MAJOR is $KOV_QT_MAJOR)" >&2
    exit 2
  fi
  packages+=("crossbuild-essential-$arch" qemu-user-static)
  for p in qtbase5-dev libqt5sql5-sqlite zlib1g-dev libspeex-dev libsqlite3-dev libespeak-ng-dev libsamplerate0-dev \
      libpulse-dev libpocketsphinx-dev libsphinxbase-dev; do
    packages+=("$p:$arch")
  done
  if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
    $SUDO dpkg --add-architecture "$arch"
  fi
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# Another apt-get may hold the package database for a while: wait for it (up to 10 minutes).
apt_get() {
  $SUDO apt-get -o DPkg::Lock::Timeout=600 "$@"
}
# The two PulseAudio servers, once both are installed, are both enabled for every user's session,
# where they conflict over the same socket: a desktop keeps the one it had (and PipeWire's session
# manager, new with it, stays off beside PulseAudio). The tests start servers of their own.
before=()
for p in pulseaudio pipewire-pulse wireplumber; do
  if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then before+=("$p"); fi
done
had() { [[ " ${before[*]} " == *" $1 "* ]]; }

apt_get update -qq
apt_get install -y -qq --no-install-recommends "${missing[@]}"

if command -v systemctl >/dev/null 2>&1; then
  if had pulseaudio && ! had pipewire-pulse; then
    units=(pipewire-pulse.socket pipewire-pulse.service)
    had wireplumber || units+=(wireplumber.service)
    $SUDO systemctl --global disable "${units[@]}" || true
  elif had pipewire-pulse && ! had pulseaudio; then
    $SUDO systemctl --global disable pulseaudio.socket pulseaudio.service || true
  fi
fi
