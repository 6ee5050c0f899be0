#!/usr/bin/env bash
# Configures and builds into build/ (or the folder given as $BUILD_DIR); arguments go to CMake's
# configure step, $BUILD_TARGETS (blank-separated) narrows the build to those targets. With CI=true
# every warning is an error, so that none comes back.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
# ccache, where present, keys on paths relative to the checkout, so several checkouts share it.
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
werror=OFF
[ "${CI:-}" = true ] && werror=ON
targets=()
for t in ${BUILD_TARGETS:-}; do targets+=(--target "$t"); done
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} "${launcher[@]}" \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=$werror "$@" >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)" "${targets[@]}"
