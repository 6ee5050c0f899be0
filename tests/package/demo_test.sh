#!/usr/bin/env bash
# scripts/demo.sh: without a display it says so; with one (a virtual Xvfb screen) the simulator
# answers on the device's standard ports inside the demo's own private network, the sample files
# upload, the window keeps its service record in the demo's folder and starts where the user keeps
# documents, and ending the window ends the simulator and removes the demo's folder.
# Usage: demo_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd) source=$2
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
work=$(mktemp -d /tmp/vandu5-demo-test.XXXXXX)
xvfb= demo=
cleanup() {
  [ -n "$demo" ] && kill "$demo" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf -- "$work"
}
trap cleanup EXIT
export BUILD_DIR=$build TMPDIR=$work
# A home of the test's own: the window's save dialog starts there (no documents folder is set).
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$HOME"

# No display: a clear word and nothing started.
set +e
out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$source/scripts/demo.sh" 2>&1)
rc=$?
set -e
[ "$rc" -eq 1 ] && grep -q "needs a local display" <<<"$out" || fail "without a display: $rc $out"
out=$(DISPLAY=remote.example:10.0 "$source/scripts/demo.sh" 2>&1) && fail "a network display was accepted"
grep -q "reached over the network" <<<"$out" || fail "network display: $out"
if [ ! -e /tmp/.X11-unix/X987 ]; then
  out=$(DISPLAY=:987 "$source/scripts/demo.sh" 2>&1) && fail "a display without its socket file was accepted"
  grep -q "no socket file" <<<"$out" || fail "display without a socket file: $out"
fi

# shellcheck source=scripts/xvfb.sh
. "$source/scripts/xvfb.sh"
start_xvfb "${XVFB_DISPLAYS:-71-79}" "$work" || fail "no virtual screen"
DISPLAY=$display "$source/scripts/demo.sh" >"$work/demo.log" 2>&1 &
demo=$!

# The demo's processes, found from its own process id.
descendants() {
  local p
  for p in $(ps -o pid= --ppid "$1"); do
    echo "$p"
    descendants "$p"
  done
}
sim= window=
for _ in $(seq 200); do
  for p in $(descendants "$demo"); do
    case $(ps -o args= -p "$p" 2>/dev/null) in
      */vandu5-sim\ *) sim=$p ;;
      */vandu5-demo.*/vandu5) window=$p ;;
    esac
  done
  [ -n "$sim" ] && [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$sim" ] && [ -n "$window" ] || {
  cat "$work/demo.log" >&2
  fail "the simulator and the window did not both start"
}
grep -q "type 127.0.0.1" "$work/demo.log" || fail "no word of the address"
folder=$(ls -d "$work"/vandu5-demo.*)
[ -x "$folder/vandu5" ] || fail "no copy of the window program in the demo's folder"
# The record and kept backups in the demo's folder; the save dialog starts in the user's home.
environment=$(tr '\0' '\n' <"/proc/$window/environ")
grep -qxF "XDG_STATE_HOME=$folder/state" <<<"$environment" ||
  fail "the window's record folder is not the demo's: $(grep XDG_STATE <<<"$environment")"
[ "$(readlink "/proc/$window/cwd")" = "$HOME" ] || fail "the window starts in $(readlink "/proc/$window/cwd")"

# Inside the demo's network: the device answers on its standard ports and the samples upload.
[ "$(readlink /proc/$sim/ns/net)" != "$(readlink /proc/self/ns/net)" ] || fail "the simulator shares this network"
in_demo() { nsenter -t "$sim" -n -- "$build/vandu5-cli" --host 127.0.0.1 "$@" </dev/null; }
started=
for _ in $(seq 300); do
  grep -q "commands on" "$folder/simulator.log" 2>/dev/null && started=1 && break
  sleep 0.1
done
[ -n "$started" ] || fail "the simulator did not say it is ready: $(cat "$folder/simulator.log" 2>&1)"
# (Whole outputs are taken first: grep -q would end the program early through a closed pipe.)
out=$(in_demo probe --attempts 5) && grep -q "^Vandu5" <<<"$out" || fail "no probe answer on the standard port: $out"
printf 'demo\n' >"$work/pw"
out=$(in_demo --user servis --password-file "$work/pw" send-fw "$folder"/demo_FW*.bin) &&
  grep -qx "Update FW -> OK" <<<"$out" || fail "firmware upload: $out"
out=$(in_demo --user servis --password-file "$work/pw" send-conf "$folder/demo.vnd") &&
  grep -qx "Update Conf -> OK" <<<"$out" || fail "configuration upload: $out"
out=$(in_demo --user servis --password-file "$work/pw" send-mpfs "$folder/demo_web.bin") &&
  grep -qx "Update MPFS -> OK" <<<"$out" || fail "web image upload: $out"
grep -q "HTTP on 127.0.0.1:80," "$folder/simulator.log" || fail "no web page on the standard port"

# Ending the window ends the simulator and the demo, and removes the folder.
kill "$window"
for _ in $(seq 100); do
  kill -0 "$demo" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$demo" 2>/dev/null && fail "the demo goes on after the window ended"
kill -0 "$sim" 2>/dev/null && fail "the simulator goes on after the window ended"
demo=
[ ! -e "$folder" ] || fail "the demo's folder is left behind"
echo "demo OK"
