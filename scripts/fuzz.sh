#!/usr/bin/env bash
# Runs the fuzzers of build-san/fuzz (built by scripts/deep.sh), two at a time, each for SECONDS
# seconds starting from its seed corpus in fuzz/corpus/NAME; new inputs go to
# build-san/fuzz-runs/NAME/corpus, never into the repository. A crash, leak, time-out or failed
# property fails the run and prints the reproducer.
#   scripts/fuzz.sh [SECONDS] [NAME...]      (default 30 seconds, every harness)
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
shift || true
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for f in fuzz/*_fuzz.cpp; do
    n=$(basename "$f" _fuzz.cpp)
    names+=("$n")
  done
fi
runs=build-san/fuzz-runs
mkdir -p "$runs"
parallel=${FUZZ_JOBS:-2}
# A run under CI starts from one fixed seed, so that what it finds can be found again; elsewhere
# (FUZZ_SEED unset, libFuzzer's 0) each run takes a new one.
seed=${FUZZ_SEED:-0}
[ "${CI:-}" = true ] && [ -z "${FUZZ_SEED:-}" ] && seed=1

run_one() {
  local name=$1 bin=build-san/fuzz/fuzz_$1 work=$runs/$1
  mkdir -p "$work/corpus"
  rm -f "$work/rc" "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-*
  # The harness's scratch files stay in the run's folder, also when a crash ends it.
  TMPDIR="$work" "$bin" -seed="$seed" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=16384 -print_final_stats=1 \
    -artifact_prefix="$work/" "$work/corpus" "fuzz/corpus/$name" >"$work/log" 2>&1
  local rc=$?
  {
    if [ $rc -eq 0 ]; then
      printf 'fuzz_%s: %s runs, %s/s, corpus %s inputs (%s seeds)\n' "$name" \
        "$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log")" \
        "$(sed -n 's/^stat::average_exec_per_sec: *//p' "$work/log")" \
        "$(find "$work/corpus" "fuzz/corpus/$name" -type f | wc -l)" "$(find "fuzz/corpus/$name" -type f | wc -l)"
    else
      echo "fuzz_$name FAILED (exit $rc); the end of its output:"
      tail -n 40 "$work/log"
      for a in "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-*; do
        [ -e "$a" ] || continue
        echo "reproducer $a ($(stat -c %s "$a") bytes):"
        od -An -tx1 -v "$a" | head -n 32
        echo "run it again with: $bin $a"
      done
    fi
  } >"$work/summary"
  echo $rc >"$work/rc"
}

failed=0
for name in "${names[@]}"; do
  if [ ! -x "build-san/fuzz/fuzz_$name" ]; then
    echo "fuzz_$name is not built (scripts/deep.sh builds it)"
    failed=1
    continue
  fi
  run_one "$name" &
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n; done
done
wait
for name in "${names[@]}"; do
  [ -f "$runs/$name/summary" ] && cat "$runs/$name/summary"
  [ "$(cat "$runs/$name/rc" 2>/dev/null)" = 0 ] || failed=1
done
exit $failed
