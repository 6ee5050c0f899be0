#!/usr/bin/env bash
# What a newcomer meets first: the window started without any display says so in one line (and
# still answers --help, --version and -V), vandu5-cli takes -V, and vandu5-sim names an option it
# does not know.
# Usage: first_contact_test.sh BUILD_DIR VERSION GUI(ON/OFF)
set -uo pipefail
build=$1 version=$2 gui=$3
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
# Runs a program, keeping its status, standard output and standard error apart.
run() {
  out=$("$@" 2>/tmp/vandu5-first-contact.$$) && rc=0 || rc=$?
  err=$(cat /tmp/vandu5-first-contact.$$)
  rm -f /tmp/vandu5-first-contact.$$
}

[ "$(env -u DISPLAY "$build/vandu5-cli" -V)" = "vandu5-cli $version" ] || fail "vandu5-cli -V"

for args in "--bogus" "--bogus 1" "--cmd 19760 --bogus"; do
  # shellcheck disable=SC2086
  run "$build/vandu5-sim" $args
  [ "$rc" = 2 ] || fail "vandu5-sim $args: status $rc"
  grep -q '^vandu5-sim: unknown option --bogus$' <<<"$err" || fail "vandu5-sim $args said: $err"
done

if [ "$gui" = ON ]; then
  nodisplay=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)
  run "${nodisplay[@]}" "$build/vandu5"
  [ "$rc" = 1 ] || fail "vandu5 without a display: status $rc"
  [ "$err" = "no display: run it on the desktop, or set DISPLAY" ] || fail "vandu5 without a display said: $err"
  [ -z "$out" ] || fail "vandu5 without a display wrote: $out"
  # Set but empty counts as unset.
  run env DISPLAY= WAYLAND_DISPLAY= QT_QPA_PLATFORM= "$build/vandu5"
  [ "$rc" = 1 ] && [ "$err" = "no display: run it on the desktop, or set DISPLAY" ] || fail "empty DISPLAY: $rc $err"
  for option in --version -V; do
    run "${nodisplay[@]}" "$build/vandu5" $option
    [ "$rc" = 0 ] && [ "$out" = "vandu5 $version" ] && [ -z "$err" ] ||
      fail "vandu5 $option without a display: $rc $out $err"
  done
  # The help names all three things the window sends.
  run "${nodisplay[@]}" "$build/vandu5" --help
  for word in firmware configuration "web pages' image"; do
    grep -q "$word" <<<"$out" || fail "vandu5 --help does not name the $word"
  done
  run "${nodisplay[@]}" "$build/vandu5" --help
  [ "$rc" = 0 ] && grep -q '^Usage: vandu5' <<<"$out" || fail "vandu5 --help without a display: $rc $err"
  # A platform chosen on Qt's command line is Qt's business: this one Qt does not know.
  run "${nodisplay[@]}" "$build/vandu5" -platform nosuchplatform
  grep -q 'nosuchplatform' <<<"$err" && ! grep -q 'no display' <<<"$err" || fail "-platform: $rc $err"
fi
echo "first contact OK"
