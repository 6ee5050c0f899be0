# Sourced by the scripts and tests that need a virtual screen: start_xvfb FIRST-LAST FOLDER starts
# Xvfb on the first free display number from FIRST to LAST, sets `display` (":N") and `xvfb` (its
# process id, for the caller to end) and keeps Xvfb's messages in FOLDER/xvfb.log. Returns 1, with
# a word on standard error, when no display number of the range is free.
start_xvfb() {
  local range=$1 folder=$2 n
  display= xvfb=
  [[ $range =~ ^([0-9]+)-([0-9]+)$ ]] || {
    echo "Xvfb: the display range is FIRST-LAST (numbers), not $range" >&2
    return 1
  }
  for ((n = BASH_REMATCH[1]; n <= BASH_REMATCH[2]; n++)); do
    # A display number in use has its lock file; Xvfb would refuse it.
    [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp 2>"$folder/xvfb.log" &
    xvfb=$!
    for _ in $(seq 50); do
      [ -S "/tmp/.X11-unix/X$n" ] && break
      kill -0 "$xvfb" 2>/dev/null || break
      sleep 0.1
    done
    if kill -0 "$xvfb" 2>/dev/null && [ -S "/tmp/.X11-unix/X$n" ]; then
      display=:$n
      return 0
    fi
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
    xvfb=
  done
  echo "Xvfb: no free display among :$range" >&2
  return 1
}
