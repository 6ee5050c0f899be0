#!/usr/bin/env bash
# Makes the portable archive and the Debian package from whichever build folder holds the three
# programs (build-run/ after scripts/run.sh, or build/; $BUILD_DIR to name one), building just those
# into build-run/ when none does. The packages land in that folder; their paths are printed.
set -euo pipefail
source=$(cd -P -- "$(dirname -- "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=scripts/programs.sh
. "$source/scripts/programs.sh"
pick_build "$source" || exit 1
command -v help2man >/dev/null ||
  echo "help2man is missing: the packages get no manual pages (scripts/install-deps.sh installs it)" >&2
log=$build/package.log
if ! cmake --build "$build" --target package >"$log" 2>&1; then
  tail -n 40 "$log" >&2
  echo "Packaging failed; its whole output is in $log" >&2
  exit 1
fi
ls -1 "$build"/vandu5-*-linux-*.tar.gz "$build"/vandu5_*.deb 2>/dev/null
