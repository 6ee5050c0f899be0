#!/usr/bin/env bash
# The Debian package as the system sees it: made by CPack, its files exactly the listed ones under
# /usr, its control fields, its documents and manual pages, and lintian's verdict (no error).
# Usage: deb_test.sh BUILD_DIR VERSION SOURCE_DIR
set -euo pipefail
build=$1 version=$2 source=$3
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

work=$(mktemp -d /tmp/vandu5-deb-test.XXXXXX)
trap 'rm -rf -- "$work"' EXIT
(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || {
  cat "$work/cpack.log" >&2
  fail "cpack failed"
}
arch=$(dpkg --print-architecture)
deb=$work/out/vandu5_${version}_$arch.deb
[ -f "$deb" ] || fail "no vandu5_${version}_$arch.deb in: $(ls "$work/out")"

# Exactly these files, nothing elsewhere.
expected=(
  usr/bin/vandu5 usr/bin/vandu5-cli usr/bin/vandu5-sim usr/bin/vandu5-demo
  usr/share/applications/vandu5.desktop
  usr/share/icons/hicolor/scalable/apps/vandu5.svg
  usr/share/doc/vandu5/README.md usr/share/doc/vandu5/changelog.gz usr/share/doc/vandu5/copyright
  usr/share/man/man1/vandu5.1.gz usr/share/man/man1/vandu5-cli.1.gz usr/share/man/man1/vandu5-sim.1.gz
  usr/share/man/man1/vandu5-demo.1.gz
)
for f in "$source"/lang/*.lng; do
  [ -e "$f" ] && expected+=("usr/share/vandu5/lang/$(basename "$f")")
done
dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./||' | sort >"$work/files"
printf '%s\n' "${expected[@]}" | sort >"$work/expected"
diff -u "$work/expected" "$work/files" || fail "the package's files differ from the list (- missing, + extra)"
dpkg-deb --fsys-tarfile "$deb" | tar -tv | awk '$2 != "root/root" { print; bad = 1 } END { exit bad }' ||
  fail "files not owned by root"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = vandu5 ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Maintainer)" = "Vandu5 service tool team <service@vandu5.invalid>" ] || fail "Maintainer: $(field Maintainer)"
[ "$(field Section)" = electronics ] || fail "Section: $(field Section)"
# Found by dpkg-shlibdeps from the programs; ip for the demo.
for p in libqt6widgets6 libsodium23 libc6 iproute2; do
  field Depends | grep -qw "$p" || fail "Depends lacks $p: $(field Depends)"
done
# Qt's own dialogs in the window's language, where Debian has them.
field Recommends | grep -qw qt6-translations-l10n || fail "Recommends lacks qt6-translations-l10n: $(field Recommends)"

mkdir "$work/root"
dpkg-deb -x "$deb" "$work/root"
doc=$work/root/usr/share/doc/vandu5
for line in "Copyright: 2026 the Vandu5 service tool authors" "License: proprietary" " All rights reserved."; do
  grep -qxF "$line" "$doc/copyright" || fail "copyright lacks \"$line\""
done
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' "$doc/copyright" ||
  fail "copyright is not machine-readable"
[ "$(zcat "$doc/changelog.gz" | grep -c '^vandu5 (')" = 1 ] || fail "changelog: not one entry"
zcat "$doc/changelog.gz" | head -1 | grep -qF "vandu5 ($version)" || fail "changelog is not of $version"
grep -q 'vandu5-demo' "$doc/README.md" && ! grep -q 'scripts/' "$doc/README.md" ||
  fail "README.md is not the users' one"
desktop-file-validate "$work/root/usr/share/applications/vandu5.desktop" || fail "desktop entry"
grep -qx 'Exec=vandu5' "$work/root/usr/share/applications/vandu5.desktop" || fail "desktop entry's Exec"
# A Czech desktop names the tool in Czech.
for key in 'Name\[cs\]' 'Comment\[cs\]'; do
  grep -q "^$key=." "$work/root/usr/share/applications/vandu5.desktop" || fail "desktop entry lacks $key"
done

# The manual pages read in UTF-8, with the sections a technician looks for.
man1=$work/root/usr/share/man/man1
for p in vandu5 vandu5-cli vandu5-sim; do
  page=$(zcat "$man1/$p.1.gz")
  for section in NAME SYNOPSIS DESCRIPTION FILES ENVIRONMENT "SEE ALSO"; do
    grep -q "^\.SH \"\?$section\"\?\$" <<<"$page" || fail "$p.1 lacks $section"
  done
done
cli=$(zcat "$man1/vandu5-cli.1.gz")
grep -q 'Pošli vše' <<<"$cli" || fail "vandu5-cli.1 lost its Czech letters"
grep -q '?' <<<"$(grep -i 'po.li' <<<"$cli")" && fail "vandu5-cli.1 has question marks for letters"
grep -q '^\.SH COMMANDS' <<<"$cli" && grep -q '^\.SS "send\\-conf' <<<"$cli" || fail "vandu5-cli.1 lacks the commands' help"
grep -q 'service\\-record.jsonl' <<<"$cli" || fail "vandu5-cli.1 does not name the service record"

# lintian: no error; warnings are shown for the log.
lintian --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 || true
cat "$work/lintian.log"
grep -q '^E: ' "$work/lintian.log" && fail "lintian reports errors"
echo "deb OK: $(basename "$deb")"
