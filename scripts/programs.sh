# shellcheck shell=bash
# Sourced by the scripts that use the built programs from the sources: pick_build SOURCE_DIR sets
# `build` to a build folder that holds vandu5, vandu5-cli and vandu5-sim: $BUILD_DIR when set (as
# it is), else whichever of build-run/ (scripts/run.sh) and build/ (scripts/build.sh) holds all
# three, the more recently built one when both do; when neither does, it builds just those three
# into build-run/ as scripts/run.sh does. Returns 1 when that build fails.
has_programs() {
  local p
  for p in vandu5 vandu5-cli vandu5-sim; do [ -x "$1/$p" ] || return 1; done
}
pick_build() {
  local source=$1 d
  build=
  if [ -n "${BUILD_DIR:-}" ]; then
    build=$BUILD_DIR
    return 0
  fi
  for d in "$source/build-run" "$source/build"; do
    has_programs "$d" || continue
    if [ -z "$build" ] || [ "$d/vandu5-cli" -nt "$build/vandu5-cli" ]; then build=$d; fi
  done
  [ -n "$build" ] && return 0
  "$source/scripts/build-run.sh" || return 1
  build=$source/build-run
}
