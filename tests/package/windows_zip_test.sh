#!/usr/bin/env bash
# The Windows archive made by the Windows build's package target: one top folder named like the
# archive, holding exactly the two programs (Windows executables), the README and the English
# language file as in the sources.
# Usage: windows_zip_test.sh BUILD_DIR VERSION SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd) version=$2 source=$3
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
top=vandu5-$version-windows-x86_64
zip=$build/$top.zip
rm -f -- "$zip"
cmake --build "$build" --target package >"$build/windows_zip_test.log" 2>&1 ||
  fail "the package target failed: $(cat "$build/windows_zip_test.log")"
[ -f "$zip" ] || fail "no $top.zip in $build"

expected=$(printf '%s\n' "$top/README.txt" "$top/lang/Vandu5_FW_en.lng" "$top/libgcrypt-20.dll" "$top/libgpg-error-0.dll" \
  "$top/vandu5-cli.exe" "$top/vandu5-sim.exe" | LC_ALL=C sort)
# Folders may be listed as entries of their own; every other entry is a file of the list.
actual=$(unzip -Z1 "$zip" | grep -v '/$' | LC_ALL=C sort)
[ "$actual" = "$expected" ] || fail "the archive holds:
$actual
instead of:
$expected"
folders=$(unzip -Z1 "$zip" | grep '/$' | grep -vx "$top/\(lang/\)\?" || true)
[ -z "$folders" ] || fail "folders outside the top folder's own: $folders"

for exe in vandu5-cli.exe vandu5-sim.exe; do
  [ "$(unzip -p "$zip" "$top/$exe" | head -c 2)" = MZ ] || fail "$exe is not a Windows program"
done
unzip -p "$zip" "$top/lang/Vandu5_FW_en.lng" | cmp - "$source/lang/Vandu5_FW_en.lng" ||
  fail "the language file differs from the sources'"
unzip -p "$zip" "$top/README.txt" | cmp - "$source/packaging/README.windows.md" || fail "the README differs from the sources'"
echo "$top.zip OK"
