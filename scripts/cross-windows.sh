#!/usr/bin/env bash
# The Windows build of the command-line program, the simulator and the tests (no window), made on
# Linux with MinGW-w64 into build-win/ (or $BUILD_DIR), then the tests run under wine inside a
# private network namespace that has only loopback, as scripts/test.sh does.
#   scripts/cross-windows.sh [CTEST ARGS]     for example -R Codepage
# BUILD_ONLY=1 stops after the build; $BUILD_TARGETS (blank-separated) narrows it to those targets.
# The interop tests run the Linux vandu5-cli and vandu5-sim of $LINUX_BUILD_DIR (default build/
# where it exists, else build-win/linux/; brought up to date first) against the Windows ones. Once the tests pass, the package target makes
# the zip archive for Windows users.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build-win}
scripts/install-deps.sh --windows
# ccache (the toolchain's launcher) keys on paths relative to the checkout, as in scripts/build.sh.
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
werror=OFF
[ "${CI:-}" = true ] && werror=ON
# The Linux build's programs where there is one; else the two programs alone, built beside the
# Windows ones (a machine set up for this script only has no Qt for the window).
linux_dir=${LINUX_BUILD_DIR:-build}
[ -n "${LINUX_BUILD_DIR:-}" ] || [ -f build/build.ninja ] || linux_dir=$BUILD_DIR/linux
linux=$(mkdir -p "$linux_dir" && cd "$linux_dir" && pwd)
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64.cmake" \
  -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} -DCMAKE_COMPILE_WARNING_AS_ERROR=$werror \
  -DVANDU5_GUI=OFF -DVANDU5_TESTS=ON -DVANDU5_BENCH=OFF -DVANDU5_FUZZ=OFF -DVANDU5_LINUX_PROGRAMS="$linux" >/dev/null
# Each system file of Linux needs its Windows twin: name every missing one rather than leave the
# linker to list what it lacks (a build narrowed to some targets may do without).
missing=()
for posix in $(git ls-files '*_posix.cpp' | grep -vE '^(bench|fuzz)/' || true); do
  [ -e "${posix%_posix.cpp}_win.cpp" ] || missing+=("${posix%_posix.cpp}_win.cpp")
done
if ((${#missing[@]})) && [ -z "${BUILD_TARGETS:-}" ]; then
  printf 'The Windows build needs these files, which do not exist yet:\n' >&2
  printf '  %s\n' "${missing[@]}" >&2
  exit 1
fi
targets=()
for t in ${BUILD_TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$BUILD_DIR" -j"$(nproc)" "${targets[@]}"
[ -n "${BUILD_ONLY:-}" ] && exit 0
# The Linux programs for the interop tests, as the sources stand now.
if [ -f "$linux/build.ninja" ]; then
  cmake --build "$linux" -j"$(nproc)" --target vandu5-cli --target vandu5-sim
else
  BUILD_DIR=$linux BUILD_TARGETS="vandu5-cli vandu5-sim" scripts/build.sh -DVANDU5_GUI=OFF -DVANDU5_TESTS=OFF \
    -DVANDU5_BENCH=OFF -DVANDU5_FUZZ=OFF
fi

prefix=$(cd "$BUILD_DIR" && pwd)/wineprefix
ns=(unshare -n)
[ "$(id -u)" -eq 0 ] || ns=(unshare -rn)
# No display: the programs are console programs, and wine shows no dialog while it makes the prefix.
# Wine stores Windows file names in the Linux locale's encoding: UTF-8, whatever the caller's locale,
# or a name outside ASCII cannot be made at all.
"${ns[@]}" -- env WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY= LC_ALL=C.UTF-8 bash -c '
  set -e
  ip link set lo up
  ip addr add 192.0.2.1/32 dev lo
  # One wine server for all the tests, and the prefix made (some 20 s) before the first of them.
  mkdir -p "$WINEPREFIX"
  wineserver --persistent
  trap "wineserver --kill" EXIT
  wine wineboot --init
  cd "$0" && ctest --output-on-failure -j2 "$@"
' "$BUILD_DIR" "$@"
cmake --build "$BUILD_DIR" --target package
