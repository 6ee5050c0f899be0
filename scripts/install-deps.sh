#!/usr/bin/env bash
# Installs from Debian's packages what is missing.
#   scripts/install-deps.sh         everything: the build, the tests, the checks and the tools around
#   scripts/install-deps.sh --run   only what building and running the three programs needs
#   scripts/install-deps.sh --windows  the cross build for Windows and wine to test it (scripts/cross-windows.sh)
set -euo pipefail
run=(
  g++ cmake ninja-build pkg-config ccache
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libsodium-dev libssl-dev libboost-dev nlohmann-json3-dev
  # The window's text needs a font; arp for ARP, ip and unshare for the demo.
  fonts-dejavu-core net-tools iproute2 util-linux
  # Qt's own dialogs in the window's language (Czech, English)
  qt6-translations-l10n
)
full=(
  build-essential
  libgtest-dev libgmock-dev libbenchmark-dev
  tftpd-hpa tftp-hpa curl stress-ng
  nodejs node-busboy
  xvfb xauth xdotool python3
  clang libclang-rt-14-dev
  help2man desktop-file-utils imagemagick lintian
  # signatures of firmware packages: the interop tests check both directions against it
  minisign
)
# The Windows programs take Boost's and nlohmann/json's headers from Debian, build GoogleTest from
# its sources and run under wine (64-bit: wine64); unzip looks into the archive.
windows=(
  g++-mingw-w64-x86-64-posix cmake ninja-build ccache
  # the Linux vandu5-cli and vandu5-sim for the tests across the two systems
  g++ pkg-config libsodium-dev libssl-dev
  libboost-dev nlohmann-json3-dev googletest
  # signatures: libgcrypt for MinGW (its DLLs go beside the programs)
  libgcrypt-mingw-w64-dev
  wine wine64 iproute2 util-linux unzip
)
case ${1:-} in
  --run) packages=("${run[@]}") ;;
  --windows) packages=("${windows[@]}") ;;
  "") packages=("${run[@]}" "${full[@]}") ;;
  *)
    echo "usage: $0 [--run | --windows]" >&2
    exit 2
    ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  # The TFTP server package must not start a system service; the tests start their own on loopback.
  $SUDO env DEBIAN_FRONTEND=noninteractive RUNLEVEL=1 apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
