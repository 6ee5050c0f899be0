#!/usr/bin/env bash
# What CI runs besides the quick tests (scripts/test.sh --deep):
#  1. the whole test suite built with clang under AddressSanitizer and UndefinedBehaviorSanitizer,
#     any finding fatal (build-san/, which also holds the fuzzers: one compile serves both);
#  2. the tests that run the simulator on threads, under ThreadSanitizer (build-tsan/);
#  3. every fuzzer for FUZZ_SECONDS seconds (30) from its seed corpus, two at a time
#     (scripts/fuzz.sh); a crash fails the run and prints the reproducer;
#  4. the Windows build of the command-line program and the tests, run under wine
#     (scripts/cross-windows.sh, build-win/).
# Arguments go to ctest in steps 1, 2 and 4, for example -R Pattern.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
jobs=$(nproc)
# A shared machine keeps its other work: the sanitizer builds run at a lower priority.
low=(nice -n 10)

configure() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DVANDU5_BENCH=OFF "${launcher[@]}" "$@" >/dev/null
}

in_namespace() {
  local ns=(unshare -n)
  [ "$(id -u)" -eq 0 ] || ns=(unshare -rn)
  "${ns[@]}" -- bash -c 'ip link set lo up; ip addr add 192.0.2.1/32 dev lo; exec "$@"' bash "$@"
}

step() { printf '\n== %s (%s)\n' "$1" "$(date +%T)"; }

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
# A crash in a Qt test ends it at once instead of waiting for a debugger to print the stack.
export QTEST_DISABLE_STACK_DUMP=1

step "AddressSanitizer + UndefinedBehaviorSanitizer build"
configure build-san -DVANDU5_FUZZ=ON \
  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=all -fsanitize=fuzzer-no-link -fno-omit-frame-pointer -D_GLIBCXX_ASSERTIONS"
"${low[@]}" cmake --build build-san -j"$jobs"

step "AddressSanitizer + UndefinedBehaviorSanitizer tests"
# The archive and demo tests (label "scripts") try the shell scripts with real ports and a virtual
# screen; the code they run is under the sanitizers in the other tests, so they run in the quick
# suite only.
in_namespace ctest --test-dir build-san --output-on-failure -j"$jobs" -LE scripts "$@"

step "ThreadSanitizer build (the tests that run the simulator's threads)"
configure build-tsan -DVANDU5_GUI=OFF -DVANDU5_TEST_DIRS="device;firmware;config;webimage;app;cli;faults" \
  -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer"
"${low[@]}" cmake --build build-tsan -j"$jobs"

step "ThreadSanitizer tests"
in_namespace ctest --test-dir build-tsan --output-on-failure -j"$jobs" "$@"

step "Fuzzers, ${FUZZ_SECONDS:-30} s each"
in_namespace scripts/fuzz.sh "${FUZZ_SECONDS:-30}"

step "Windows cross build and its tests under wine"
scripts/cross-windows.sh "$@"
