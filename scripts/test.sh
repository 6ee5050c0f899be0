#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test inside a private network namespace that
# has only loopback, so that no test can send a packet anywhere else.
#   scripts/test.sh [CTEST ARGS]          the quick run
#   scripts/test.sh --deep [CTEST ARGS]   what CI adds: sanitizer builds and fuzzers (scripts/deep.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = --deep ]; then
  shift
  exec scripts/deep.sh "$@"
fi
scripts/install-deps.sh
# Every part, whatever an earlier configure of build/ chose.
scripts/build.sh -DVANDU5_GUI=ON -DVANDU5_TESTS=ON -DVANDU5_BENCH=ON -DVANDU5_FUZZ=OFF
# Without root, a user namespace gives the rights to set up the private network.
ns=(unshare -n)
[ "$(id -u)" -eq 0 ] || ns=(unshare -rn)
exec "${ns[@]}" -- bash -c '
  set -e
  ip link set lo up
  # in.tftpd looks up its listening address and ignores loopback-only hosts: give lo a
  # documentation-range address as well (it is reachable only inside this namespace).
  ip addr add 192.0.2.1/32 dev lo
  cd build && ctest --output-on-failure -j2 "$@"
' bash "$@"
