#!/usr/bin/env bash
# Try the tool without a device: a simulated Vandu5 on the device's standard ports and the window
# beside it, both in a private network that has only loopback, so nothing can leave the machine.
# Sample files and a copy of the window program go into a temporary folder (the demo's settings
# file, service record and kept backups stay there); closing the window stops the simulator and
# removes the folder. A log saved from the window goes where the user keeps documents.
set -euo pipefail

say() { printf '%s\n' "$*" >&2; }
die() {
  say "demo: $*"
  exit 1
}

here=$(cd -P -- "$(dirname -- "${BASH_SOURCE[0]}")" && pwd)
# The programs: beside this script in the unpacked archive, else in a build folder of the sources
# (whichever holds them; built into build-run/ when none does).
if [ -x "$here/vandu5" ]; then
  bin=$here
else
  # shellcheck source=scripts/programs.sh
  . "$here/programs.sh"
  pick_build "$(cd -P -- "$here/.." && pwd)" || die "the programs could not be built"
  bin=$build
fi
[ -d "$bin" ] || die "no programs found in $bin (build them with scripts/run.sh or scripts/build.sh)"
bin=$(cd -P -- "$bin" && pwd)
for p in vandu5 vandu5-sim vandu5-cli; do
  [ -x "$bin/$p" ] || die "$bin/$p is missing (build it with scripts/run.sh or scripts/build.sh)"
done

# The window needs a display on this machine: the private network reaches no other.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  die "the window needs a local display, and none is set (DISPLAY or WAYLAND_DISPLAY). Run the demo in a desktop session."
fi
if [ -z "${WAYLAND_DISPLAY:-}" ]; then
  host=${DISPLAY%:*}
  case $host in
    "" | unix | /*) ;;
    *) die "the display $DISPLAY is reached over the network (ssh -X?), which the demo's private network cannot reach. Run the demo on the machine's own desktop." ;;
  esac
  # The private network reaches the display only through its socket file.
  number=${DISPLAY##*:}
  number=${number%%.*}
  [ "$host" != "" ] && [ "$host" != unix ] || [ -S "/tmp/.X11-unix/X$number" ] ||
    die "the display $DISPLAY has no socket file /tmp/.X11-unix/X$number, which the demo's private network would need"
fi
command -v unshare >/dev/null || die "unshare is missing (Debian package util-linux)"
command -v ip >/dev/null || die "ip is missing (Debian package iproute2)"

work=$(mktemp -d "${TMPDIR:-/tmp}/vandu5-demo.XXXXXX")
trap 'rm -rf -- "$work"' EXIT

# Sample files: a firmware package made from a plain image, a configuration file and a web image.
head -c 65536 /dev/urandom >"$work/demo.hex"
firmware=$("$bin/vandu5-cli" make-package "$work/demo.hex" --version 1.0.00 2>/dev/null) ||
  die "could not make the sample firmware package"
rm -f -- "$work/demo.hex"
{
  printf '\007Vandu5.1'
  head -c 4087 /dev/zero
} >"$work/demo.vnd"
{
  printf 'MPFS'
  head -c 16384 /dev/urandom
} >"$work/demo_web.bin"
cp -- "$bin/vandu5" "$work/vandu5"
# The demo's service record and kept backups: never the user's real record.
mkdir -m 700 -- "$work/state"
# "Uložit log..." offers the folder the window starts in: the user's documents (or home), which
# outlive the demo.
documents=$(xdg-user-dir DOCUMENTS 2>/dev/null) || documents=
[ -n "$documents" ] && [ -d "$documents" ] || documents=${HOME:-/}
[ -d "$documents" ] || documents=/
user=servis
password=demo
printf '%s\n' "$password" >"$work/device-password"

# Every standard port the device serves: commands, presence probe, TFTP and the web page.
ports=(--cmd 9760 --probe 30303 --tftp 69 --http 80)

say ""
say "Vandu5 demo: a simulated device runs in a private network that only this demo sees."
say "  In the window type 127.0.0.1 as the address (IP adresa Vandu5)."
say "  When asked to log in: user name $user, password $password."
say "  Sample files in $work:"
say "    firmware        $(basename -- "$firmware")"
say "    configuration   demo.vnd      (tick Konfig. to show its panel)"
say "    web image       demo_web.bin  (tick MPFS to show its panel)"
say "  The demo's service record and kept backups stay in that folder too; a saved log goes"
say "  to $documents."
say "  Close the window to end the demo."
say ""

# Without root, a user namespace gives the rights to set up the private network and to use the
# device's ports, which lie below 1024.
ns=(unshare --net)
[ "$(id -u)" -eq 0 ] || ns=(unshare --map-root-user --net)
"${ns[@]}" -- true 2>/dev/null ||
  die "cannot make a private network (${ns[*]} failed); unprivileged user namespaces may be switched off (sysctl kernel.unprivileged_userns_clone=1)"
status=0
"${ns[@]}" -- bash -c '
  set -e
  bin=$1 work=$2 user=$3 documents=$4
  shift 4
  ip link set lo up
  "$bin/vandu5-sim" --user "$user" --password-file "$work/device-password" "$@" >"$work/simulator.log" 2>&1 &
  sim=$!
  # However the window ends, the simulator ends with it.
  trap "kill $sim 2>/dev/null; wait $sim 2>/dev/null || true" EXIT
  for _ in $(seq 50); do
    grep -q "commands on" "$work/simulator.log" 2>/dev/null && break
    kill -0 "$sim" 2>/dev/null || break
    sleep 0.1
  done
  if ! grep -q "commands on" "$work/simulator.log" || ! kill -0 "$sim" 2>/dev/null; then
    echo "demo: the simulator did not start:" >&2
    cat "$work/simulator.log" >&2
    exit 1
  fi
  cd "$documents"
  XDG_STATE_HOME=$work/state "$work/vandu5"
' demo "$bin" "$work" "$user" "$documents" "${ports[@]}" || status=$?
[ "$status" -eq 0 ] || say "demo: ended with status $status"
exit "$status"
