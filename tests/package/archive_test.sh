#!/usr/bin/env bash
# The portable archive as a technician meets it: made by CPack, unpacked into a new folder whose
# name holds blanks, quotes and a dollar sign, its programs run from there and its desktop entry
# installed for the user.
# Usage: archive_test.sh BUILD_DIR VERSION SOURCE_DIR
set -euo pipefail
build=$1 version=$2 source=$3
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

work=$(mktemp -d /tmp/vandu5-archive-test.XXXXXX)
trap 'rm -rf -- "$work"' EXIT
(cd "$build" && cpack -G TGZ -B "$work/out" >"$work/cpack.log" 2>&1) || {
  cat "$work/cpack.log" >&2
  fail "cpack failed"
}
top=vandu5-$version-linux-x86_64
archive=$work/out/$top.tar.gz
[ -f "$archive" ] || fail "no $top.tar.gz in $(ls "$work/out")"

# Everything in one folder; the language files of the sources in lang/.
tar -tzf "$archive" | sed 's|/$||' | sort >"$work/listing"
expected=(vandu5 vandu5-cli vandu5-sim README.md vandu5-cli.1 vandu5.svg vandu5-template.desktop
  install-desktop-entry.sh demo.sh)
for f in "$source"/lang/*.lng; do
  [ -e "$f" ] && expected+=("lang/$(basename "$f")")
done
for f in "${expected[@]}"; do
  grep -qxF "$top/$f" "$work/listing" || fail "$f is not in the archive"
done
grep -v "^$top\(/\|$\)" "$work/listing" && fail "files outside the archive's folder"

dest="$work/Tech's tools \$HOME \"new\""
mkdir -p "$dest"
tar -xzf "$archive" -C "$dest"
dir=$dest/$top
for p in vandu5 vandu5-cli vandu5-sim; do
  [ "$("$dir/$p" --version)" = "$p $version" ] || fail "$p --version"
done
help=$("$dir/vandu5-cli" --help) && grep -q '^Usage: vandu5-cli' <<<"$help" || fail "vandu5-cli --help"
grep -q '^\.TH VANDU5-CLI "1"' "$dir/vandu5-cli.1" || fail "manual page header"
grep -q 'send\\-conf' "$dir/vandu5-cli.1" || fail "manual page lacks the commands"
[ -x "$dir/install-desktop-entry.sh" ] && [ -x "$dir/demo.sh" ] || fail "scripts not executable"

# The desktop entry: the template and the installed entry pass the validator; the installed one
# names this folder by its absolute path.
desktop-file-validate "$dir/vandu5-template.desktop" || fail "template does not validate"
XDG_DATA_HOME="$work/share" "$dir/install-desktop-entry.sh" >/dev/null || fail "install-desktop-entry.sh"
entry=$work/share/applications/vandu5.desktop
desktop-file-validate "$entry" || fail "installed entry does not validate"
grep -qxF "TryExec=$dir/vandu5" "$entry" || fail "TryExec: $(grep TryExec "$entry")"
grep -qxF "Icon=$dir/vandu5.svg" "$entry" || fail "Icon: $(grep Icon "$entry")"
grep -qxF "Path=$dir" "$entry" || fail "Path: $(grep '^Path' "$entry")"
grep -q '^Name\[cs\]=.' "$entry" && grep -q '^Comment\[cs\]=.' "$entry" || fail "no Czech name and comment"
# Exec as a launcher reads it: string escapes first, then one quoted argument, then %%.
exec_path=$(python3 - "$entry" <<'PY'
import sys
line = next(l for l in open(sys.argv[1], encoding="utf-8") if l.startswith("Exec="))[5:].rstrip("\n")
text, i = "", 0
while i < len(line):
    if line[i] == "\\" and i + 1 < len(line):
        text += {"s": " ", "n": "\n", "t": "\t", "r": "\r", "\\": "\\"}.get(line[i + 1], "\\" + line[i + 1])
        i += 2
    else:
        text += line[i]
        i += 1
assert text[0] == '"' and text[-1] == '"', text
arg, i = "", 1
while i < len(text) - 1:
    if text[i] == "\\" and text[i + 1] in '"`$\\':
        arg += text[i + 1]
        i += 2
    else:
        assert text[i] not in '"`$\\', text
        arg += text[i]
        i += 1
print(arg.replace("%%", "%"))
PY
) || fail "Exec cannot be read: $(grep '^Exec' "$entry")"
[ "$exec_path" = "$dir/vandu5" ] || fail "Exec names $exec_path"
XDG_DATA_HOME="$work/share" "$dir/install-desktop-entry.sh" --remove >/dev/null
[ ! -e "$entry" ] || fail "--remove left the entry"

# The window starts from the unpacked folder and keeps running until it is stopped.
set +e
(cd / && QT_QPA_PLATFORM=offscreen timeout 3 "$dir/vandu5" >"$work/window.log" 2>&1)
rc=$?
set -e
[ "$rc" -eq 124 ] || {
  cat "$work/window.log" >&2
  fail "the window ended by itself with status $rc"
}
echo "archive OK: $top.tar.gz"
