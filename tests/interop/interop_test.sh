#!/usr/bin/env bash
# The Windows and the Linux programs work with each other: the command-line program of one system
# updates the simulated device of the other (firmware over TFTP, the configuration with a backup
# first, the web image), the device keeps what arrived (vandu5-sim --keep) and every byte is
# checked against what was sent. File names with Czech and Cyrillic letters cross the boundary.
#   interop_test.sh win-cli-to-linux-sim|linux-cli-to-win-sim LINUX_PROGRAMS WINDOWS_PROGRAMS WORK RUNNER
#   interop_test.sh linux-cli-to-linux-sim LINUX_PROGRAMS "" WORK ""    (the same on Linux alone)
#   interop_test.sh compare WORK
# RUNNER runs a Windows program ("|" between its words). Each direction leaves its result files in
# WORK/DIRECTION/results; `compare` checks that both directions gave the same ones. Only loopback
# addresses are used, on ports away from the standard ones; run it in a private network namespace.
set -euo pipefail
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
results=(firmware.bin web-image.bin memory-after-first.bin backup.bin memory-after-second.bin log.txt)

if [ "$1" = compare ]; then
  a=$2/win-cli-to-linux-sim/results b=$2/linux-cli-to-win-sim/results
  for f in "${results[@]}"; do
    if [ ! -f "$a/$f" ] || [ ! -f "$b/$f" ]; then fail "$f is missing from a direction's results"; fi
    cmp "$a/$f" "$b/$f" || fail "the directions differ in $f"
  done
  echo "both directions gave the same result files"
  exit 0
fi

direction=$1 linux=$2 windows=$3 work=$4
IFS='|' read -r -a runner <<<"$5"
# The Windows programs see the machine's root as drive Z:.
case $direction in
  win-cli-to-linux-sim)
    cli=("${runner[@]}" "$windows/vandu5-cli.exe") cli_drive=Z:
    sim=("$linux/vandu5-sim") sim_drive=
    address=127.0.0.21 base=21000
    ;;
  linux-cli-to-win-sim)
    cli=("$linux/vandu5-cli") cli_drive=
    sim=("${runner[@]}" "$windows/vandu5-sim.exe") sim_drive=Z:
    # Wine's UDP sockets answer from the interface's first address, so its TFTP server keeps to it.
    address=127.0.0.1 base=22000
    ;;
  linux-cli-to-linux-sim)
    cli=("$linux/vandu5-cli") cli_drive=
    sim=("$linux/vandu5-sim") sim_drive=
    address=127.0.0.23 base=23000
    ;;
  *) fail "unknown direction $direction" ;;
esac
# Wine hears its arguments in the locale's encoding.
export LC_ALL=C.UTF-8

dir=$work/$direction
rm -rf -- "$dir"
mkdir -p -- "$dir/keep" "$dir/results"
dir=$(cd "$dir" && pwd)
keep=$dir/keep out=$dir/results

# The inputs, the same bytes in both directions: numbers from a fixed seed.
bytes() { perl -e 'srand($ARGV[0]); print pack("C*", map { int rand 256 } 1 .. $ARGV[1])' "$1" "$2"; }
name=Přístroj-Прибор
bytes 11 70001 >"$dir/$name.hex"
# A first-model configuration: version, signature, then bytes whose sensor types name no DS
# thermometer, so that every range of the upload is written whole.
configuration() {
  {
    printf '\007Vandu5.1'
    bytes "$1" 265
    printf 'AAAAAAAAAAAAAAAA'
    bytes "$1" 3806
  } >"$2"
}
configuration 21 "$dir/závod.vnd"
configuration 22 "$dir/Конфигурация.vnd"
{
  printf 'MPFS'
  bytes 31 50000
} >"$dir/Web-stránky.bin"
printf 'tajne\n' >"$dir/heslo-пароль.txt"

cmd=$((base + 760)) probe=$((base + 303)) tftp=$((base + 69)) http=$((base + 80))
sim_pid=
stop_sim() {
  [ -n "$sim_pid" ] || return 0
  kill "$sim_pid" 2>/dev/null || true
  for _ in $(seq 100); do
    kill -0 "$sim_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -9 "$sim_pid" 2>/dev/null || true
  wait "$sim_pid" 2>/dev/null || true
  sim_pid=
}
trap stop_sim EXIT

"${sim[@]}" --address "$address" --cmd "$cmd" --probe "$probe" --tftp "$tftp" --http "$http" --user technik \
  --password-file "$sim_drive$dir/heslo-пароль.txt" --keep "$sim_drive$keep" >"$dir/sim.log" 2>&1 &
sim_pid=$!
# A cold wine takes a while to start a program; a simulator that never says it is ready fails.
for _ in $(seq 600); do
  grep -q "commands on" "$dir/sim.log" && break
  kill -0 "$sim_pid" 2>/dev/null || break
  sleep 0.2
done
grep -q "commands on $address:$cmd," "$dir/sim.log" || fail "the simulator did not start: $(cat "$dir/sim.log")"

# One command of the command-line program; its output is kept in the log.
run_cli() {
  local expect=$1 rc=0
  shift
  timeout 300 "${cli[@]}" --host "$address" --ports "cmd=$cmd,probe=$probe,tftp=$tftp,http=$http" \
    --user technik --password-file "$cli_drive$dir/heslo-пароль.txt" --no-record "$@" \
    </dev/null >"$dir/cli.out" 2>"$dir/cli.err" || rc=$?
  cat "$dir/cli.out" >>"$dir/cli.log"
  if [ "$rc" -ne 0 ] || { [ -n "$expect" ] && ! grep -qx "$expect" "$dir/cli.out"; }; then
    fail "$* exited $rc:
$(cat "$dir/cli.out" "$dir/cli.err")
simulator: $(cat "$dir/sim.log")"
  fi
}
# The file of an arrival, named by the simulator's line: one line per arrival, so the COUNT-th line
# naming it (default 1). The memory's line comes when the command's connection has closed, which
# may be just after the command ends.
kept() {
  local count=${3:-1} lines=0
  for _ in $(seq 300); do
    lines=$(grep -c "^vandu5-sim: kept .*$1 ([0-9]* bytes)$" "$dir/sim.log" || true)
    [ "$lines" -ge "$count" ] && break
    sleep 0.1
  done
  [ "$lines" -eq "$count" ] || fail "the simulator named $1 in $lines lines, not $count: $(cat "$dir/sim.log")"
  [ -f "$keep/$1" ] || fail "$1 was not kept"
  cp -- "$keep/$1" "$out/$2"
}
# The memory expected after an upload of FILE without options onto PRIOR: the configuration block
# (91..309) and the rest block (390..4094) from the file, the rest as it was.
expected_memory() {
  head -c 91 "$1"
  tail -c +92 "$2" | head -c 219
  tail -c +311 "$1" | head -c 80
  tail -c +391 "$2" | head -c 3705
  tail -c +4096 "$1"
}
# A backup of the memory MEMORY: the bytes the device gives (56..4094), behind the version, the
# signature and the status byte (0 on the simulator).
expected_backup() {
  printf '\004Vandu5.1'
  head -c 47 /dev/zero
  tail -c +57 "$1" | head -c 4039
  head -c 1 /dev/zero
}

# Firmware: a package made of the plain image by this side's program, and the image that arrives.
run_cli "" make-package "$cli_drive$dir/$name.hex" --version 1.0.00
package=$dir/${name}_FW1000.bin
[ -f "$package" ] || fail "no package $package"
rm -f -- "$dir/cli.log"  # the package's path is this system's
run_cli "Update FW -> OK" send-fw "$cli_drive$package"
kept firmware-1.bin firmware.bin
cmp "$dir/$name.hex" "$out/firmware.bin" || fail "the firmware image that arrived is not the one sent"

# Configuration onto the zeroed memory, then another one with a backup of the memory as it was.
run_cli "Update Conf -> OK" send-conf "$cli_drive$dir/závod.vnd"
kept config-memory.bin memory-after-first.bin
head -c 4096 /dev/zero >"$dir/zeroed"
cmp "$out/memory-after-first.bin" <(expected_memory "$dir/zeroed" "$dir/závod.vnd") ||
  fail "the memory after the first configuration is not as expected"
run_cli "Update Conf -> OK" send-conf "$cli_drive$dir/Конфигурация.vnd" --backup
[ -f "$dir/Конфигурация.vnd\$\$\$" ] || fail "no backup beside the configuration: $(ls "$dir")"
cp -- "$dir/Конфигурация.vnd\$\$\$" "$out/backup.bin"
cmp "$out/backup.bin" <(expected_backup "$out/memory-after-first.bin") || fail "the backup is not the memory as it was"
kept config-memory.bin memory-after-second.bin 2
cmp "$out/memory-after-second.bin" <(expected_memory "$out/memory-after-first.bin" "$dir/Конфигурация.vnd") ||
  fail "the memory after the second configuration is not as expected"

# Web image: the file's bytes arrive as the form's part, which the sending program ends with a line
# break of its own (the boundary and the file name of the form are the sender's).
run_cli "Update MPFS -> OK" send-mpfs "$cli_drive$dir/Web-stránky.bin"
kept web-image-1.bin web-image.bin
cmp "$out/web-image.bin" <(cat "$dir/Web-stránky.bin" && printf '\r\n') || fail "the web image that arrived is not the file sent"

# The log lines of both systems are the same but for the address and the folder of the files.
ADDRESS=$address FOLDER=$cli_drive$dir/ perl -pe 's/\Q$ENV{ADDRESS}\E/ADDRESS/g; s/\Q$ENV{FOLDER}\E/FOLDER\//g' \
  "$dir/cli.log" >"$out/log.txt"
grep -qxF "Zaloha : FOLDER/Конфигурация.vnd\$\$\$" "$out/log.txt" || fail "no backup line in the log: $(cat "$out/log.txt")"
stop_sim
echo "$direction OK"
