#!/usr/bin/env bash
# Installs what building and running the programs needs, builds the three programs (no tests,
# benchmarks or fuzzers) into build-run/ and starts the window. Arguments go to the window.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --run
# A folder of its own, so that the test build never inherits these options; a user's build never
# turns warnings into errors. The build type is the one CI builds without a warning.
BUILD_DIR=build-run BUILD_TYPE=RelWithDebInfo BUILD_TARGETS="vandu5 vandu5-cli vandu5-sim" scripts/build.sh \
  -DVANDU5_GUI=ON -DVANDU5_TESTS=OFF -DVANDU5_BENCH=OFF -DVANDU5_FUZZ=OFF -DCMAKE_COMPILE_WARNING_AS_ERROR=OFF
exec build-run/vandu5 "$@"
