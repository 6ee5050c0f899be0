#!/usr/bin/env bash
# scripts/programs.sh: the demo and the package script take whichever build folder holds the three
# programs (the more recent one when both do), $BUILD_DIR as given, and build into build-run/ only
# when no folder holds them.
# Usage: programs_test.sh SOURCE_DIR
set -euo pipefail
source=$1
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
work=$(mktemp -d /tmp/vandu5-programs-test.XXXXXX)
trap 'rm -rf -- "$work"' EXIT
# shellcheck source=scripts/programs.sh
. "$source/scripts/programs.sh"

# A source tree whose build-run.sh only notes that it ran and makes the programs.
tree() {
  rm -rf -- "$work/src"
  mkdir -p "$work/src/scripts"
  cat >"$work/src/scripts/build-run.sh" <<'SH'
#!/usr/bin/env bash
here=$(cd "$(dirname "$0")/.." && pwd)
echo built >>"$here/build-run.calls"
mkdir -p "$here/build-run"
for p in vandu5 vandu5-cli vandu5-sim; do printf '#!/bin/sh\n' >"$here/build-run/$p"; chmod +x "$here/build-run/$p"; done
SH
  chmod +x "$work/src/scripts/build-run.sh"
}
# programs FOLDER AGE: the three programs in FOLDER, AGE minutes old; "partial": vandu5-sim lacks.
programs() {
  local p
  mkdir -p "$work/src/$1"
  for p in vandu5 vandu5-cli vandu5-sim; do
    [ "${3:-}" = partial ] && [ $p = vandu5-sim ] && continue
    printf '#!/bin/sh\n' >"$work/src/$1/$p"
    chmod +x "$work/src/$1/$p"
    touch -d "-$2 minutes" "$work/src/$1/$p"
  done
}

# case NAME SETUP EXPECTED-FOLDER EXPECTED-BUILDS
check() {
  local name=$1 setup=$2 want=$3 builds=$4
  tree
  eval "$setup"
  (
    unset BUILD_DIR
    pick_build "$work/src" >/dev/null
    [ "$build" = "$work/src/$want" ] || fail "$name: took $build, not $want"
    local built=0
    [ -e "$work/src/build-run.calls" ] && built=$(wc -l <"$work/src/build-run.calls")
    [ "$built" = "$builds" ] || fail "$name: built $built times"
  )
}
check "only build-run/" 'programs build-run 5' build-run 0
check "only build/" 'programs build 5' build 0
check "both: the newer, build/" 'programs build-run 10; programs build 5' build 0
check "both: the newer, build-run/" 'programs build-run 5; programs build 10' build-run 0
check "build/ lacks a program" 'programs build-run 10; programs build 5 partial' build-run 0
check "none: built into build-run/" ':' build-run 1
check "none whole: built into build-run/" 'programs build 5 partial' build-run 1

# $BUILD_DIR is taken as given, without building.
tree
(
  BUILD_DIR=$work/elsewhere
  pick_build "$work/src"
  [ "$build" = "$work/elsewhere" ] && [ ! -e "$work/src/build-run.calls" ] || fail "BUILD_DIR: $build"
)
echo "programs OK"
