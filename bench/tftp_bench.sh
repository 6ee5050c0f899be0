#!/usr/bin/env bash
# Runs the TFTP upload benchmark inside a private network namespace with only loopback (plus a
# documentation-range address that in.tftpd needs). Usage: bench/tftp_bench.sh [runs]
# The build folder is $BUILD_DIR, build/ by default.
set -euo pipefail
cd "$(dirname "$0")/.."
BIN=${BUILD_DIR:-build}/bench/bench_tftp_bench
[ -x "$BIN" ] || { echo "build first: $BIN is missing" >&2; exit 2; }
exec unshare -n -- bash -c '
  set -e
  ip link set lo up
  ip addr add 192.0.2.1/32 dev lo
  exec "$0" "$@"
' "$BIN" "$@"
