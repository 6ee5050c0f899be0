#!/usr/bin/env bash
# Installs what building and running the programs needs and builds the three programs (no tests,
# benchmarks or fuzzers) into build-run/, quietly: the build's output goes to build-run/build.log
# and shows only when the build fails.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --run
mkdir -p build-run
[ -x build-run/vandu5 ] ||
  echo "Building vandu5, vandu5-cli and vandu5-sim into build-run/ (a few minutes the first time) ..."
# A folder of its own, so that the test build never inherits these options; a user's build never
# turns warnings into errors. The build type is the one CI builds without a warning.
if ! BUILD_DIR=build-run BUILD_TYPE=RelWithDebInfo BUILD_TARGETS="vandu5 vandu5-cli vandu5-sim" scripts/build.sh \
  -DVANDU5_GUI=ON -DVANDU5_TESTS=OFF -DVANDU5_BENCH=OFF -DVANDU5_FUZZ=OFF -DCMAKE_COMPILE_WARNING_AS_ERROR=OFF \
  >build-run/build.log 2>&1; then
  tail -n 40 build-run/build.log >&2
  echo "The build failed; its whole output is in $PWD/build-run/build.log" >&2
  exit 1
fi
