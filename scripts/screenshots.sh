#!/usr/bin/env bash
# Takes the README's screenshots of the window on a virtual screen (Xvfb), as an operator would
# see it, into docs/screenshots/: start.png (the start state), panels.png (both panels and the log
# of a firmware, a configuration and a web image upload to the simulated device), expert.png (the
# expert panel, switched on in the settings file) and english.png (the uploads again with the
# English language file beside the program, when lang/ has one). Each is a PNG under 100 KB.
# Everything runs in a private network that has only loopback. The virtual screen takes the first
# free display number of XVFB_DISPLAYS (default 71-79). Needs xvfb, xdotool and imagemagick
# (scripts/install-deps.sh installs them).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${V5_SHOTS_INSIDE:-}" ]; then
  ns=(unshare --net)
  [ "$(id -u)" -eq 0 ] || ns=(unshare --map-root-user --net)
  exec env V5_SHOTS_INSIDE=1 "${ns[@]}" -- "$0" "$@"
fi
ip link set lo up
bin=${BUILD_DIR:-build}
out=docs/screenshots
for tool in Xvfb xdotool import; do
  command -v "$tool" >/dev/null || {
    echo "screenshots: $tool is missing (scripts/install-deps.sh)" >&2
    exit 1
  }
done
[ -x "$bin/vandu5" ] && [ -x "$bin/vandu5-cli" ] || {
  echo "screenshots: build the programs first (scripts/build.sh)" >&2
  exit 1
}
bin=$(cd "$bin" && pwd)
mkdir -p "$out"

work=$(mktemp -d /tmp/vandu5-shots.XXXXXX)
xvfb= sim=
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  [ -n "$sim" ] && kill "$sim" 2>/dev/null
  rm -rf -- "$work"
}
trap cleanup EXIT
# shellcheck source=scripts/xvfb.sh
. scripts/xvfb.sh
start_xvfb "${XVFB_DISPLAYS:-71-79}" "$work" || exit 1

# The simulated device on its standard ports, and sample files as a technician would choose them.
printf 'demo\n' >"$work/device-password"
"$bin/vandu5-sim" --user servis --password-file "$work/device-password" >"$work/simulator.log" 2>&1 &
sim=$!
mkdir -p "$work/files"
head -c 40000 /dev/urandom >"$work/files/plant.hex"
"$bin/vandu5-cli" make-package "$work/files/plant.hex" --version 1.2.00 >/dev/null 2>&1
rm "$work/files/plant.hex"
{
  printf '\007Vandu5.1'
  head -c 4087 /dev/zero
} >"$work/files/plant.vnd"
{
  printf 'MPFS'
  head -c 1024 /dev/zero
} >"$work/files/plant_web.bin"

# One shot: a fresh folder with a copy of the window program, the sample files and, as given, a
# settings file and a language file; the operator's steps; then the window's picture.
#   shot NAME SETTINGS LANGUAGE_FILE STEP...
# A step is X,Y (a click at that place in the window, below the expert panel when it shows),
# "type:TEXT", "key:KEYS" or "wait:SECONDS".
shot() {
  local name=$1 settings=$2 language=$3
  shift 3
  local folder=$work/$name
  mkdir -p "$folder"
  cp "$bin/vandu5" "$work"/files/* "$folder/"
  [ -n "$settings" ] && printf '%s\n' "$settings" >"$folder/Vandu5_FW.ini"
  [ -n "$language" ] && cp "$language" "$folder/"
  (cd "$folder" && DISPLAY=$display exec ./vandu5 >/dev/null 2>&1) &
  local pid=$! wid=
  for _ in $(seq 100); do
    wid=$(DISPLAY=$display xdotool search --onlyvisible --name '^Vandu5' 2>/dev/null | head -n1) || true
    [ -n "$wid" ] && break
    sleep 0.1
  done
  [ -n "$wid" ] || {
    echo "screenshots: the window did not appear" >&2
    exit 1
  }
  sleep 0.5
  # The expert panel, when shown, pushes the others down by its height.
  local shift=0
  if [ "$(DISPLAY=$display import -window "$wid" -crop 1x1+390+4 -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}')" = "#BEFAEE" ]; then
    shift=89
  fi
  local step
  for step in "$@"; do
    case $step in
      type:*) DISPLAY=$display xdotool type --delay 10 "${step#type:}" ;;
      key:*) DISPLAY=$display xdotool key "${step#key:}" ;;
      wait:*) sleep "${step#wait:}" ;;
      *) DISPLAY=$display xdotool mousemove --window "$wid" "${step%,*}" $((${step#*,} + shift)) click 1 ;;
    esac
    sleep 0.3
  done
  sleep 0.3
  DISPLAY=$display import -window "$wid" -strip -colors 128 "png8:$out/$name.png"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  local size
  size=$(stat -c %s "$out/$name.png")
  [ "$size" -lt 102400 ] || {
    echo "screenshots: $out/$name.png is $size bytes, over 100 KB" >&2
    exit 1
  }
  echo "$out/$name.png ($size bytes)"
}

# With both panels shown: the address, the three files, the firmware Send button with its login,
# then the configuration and the web image Send buttons (the login holds).
panels=(38,52 107,52)
steps=(190,18 key:ctrl+a type:127.0.0.1 "${panels[@]}"
  100,106 type:plant_web.bin 100,176 type:plant.vnd 100,232 type:plant_FW1200.bin
  347,208 wait:1 type:servis key:Tab type:demo key:Return wait:3
  347,138 wait:3 347,82 wait:2)

shot start "" ""
shot panels "" "" "${steps[@]}"
shot expert "[TForm1]
Expert=1" "" "${panels[@]}"
english=$(ls lang/*_en.lng 2>/dev/null | head -n1 || true)
if [ -n "$english" ]; then
  shot english "" "$english" "${steps[@]}"
else
  echo "screenshots: no English language file in lang/, no english.png" >&2
fi
