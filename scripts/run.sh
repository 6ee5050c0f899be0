#!/usr/bin/env bash
# Installs what building and running the programs needs, builds the three programs (no tests,
# benchmarks or fuzzers) into build-run/ and starts the window. Arguments go to the window. The
# terminal stays quiet unless something is wrong.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build-run.sh
exec build-run/vandu5 "$@"
