#!/usr/bin/env bash
# Installs the window program's desktop entry for the current user, pointing at this folder:
# ~/.local/share/applications/vandu5.desktop (or under $XDG_DATA_HOME). Run it again after moving
# the folder; "--remove" takes the entry away.
set -euo pipefail
here=$(cd -P -- "$(dirname -- "${BASH_SOURCE[0]}")" && pwd)
apps="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
entry="$apps/vandu5.desktop"

if [ "${1:-}" = "--remove" ]; then
  rm -f -- "$entry"
  echo "Removed $entry"
  exit 0
fi
if [ $# -gt 0 ]; then
  echo "usage: $0 [--remove]" >&2
  exit 2
fi
for f in vandu5 vandu5.svg vandu5-template.desktop; do
  [ -e "$here/$f" ] || { echo "$here/$f is missing: run this script in the unpacked folder" >&2; exit 1; }
done
case $here in
  *[[:cntrl:]]*) echo "The folder's name holds a control character; move the folder first." >&2; exit 1 ;;
  *%*) echo "Note: some desktops cannot start programs from a folder whose name holds %." >&2 ;;
esac

# Desktop entry values escape backslashes; the program's path in Exec is also quoted, where
# ", `, $ and \ take a backslash and % is doubled.
text=${here//\\/\\\\}
quoted=$here
quoted=${quoted//\\/\\\\}
quoted=${quoted//\"/\\\"}
quoted=${quoted//\`/\\\`}
quoted=${quoted//\$/\\\$}
quoted=${quoted//\\/\\\\}
quoted=${quoted//%/%%}

mkdir -p -- "$apps"
tmp=$(mktemp --suffix=.desktop "$apps/.vandu5.XXXXXX")
trap 'rm -f -- "$tmp"' EXIT
while IFS= read -r line; do
  case $line in
    Exec=*) printf 'Exec="%s/vandu5"\n' "$quoted" ;;
    TryExec=*) printf 'TryExec=%s/vandu5\n' "$text" ;;
    Path=*) printf 'Path=%s\n' "$text" ;;
    Icon=*) printf 'Icon=%s/vandu5.svg\n' "$text" ;;
    *) printf '%s\n' "$line" ;;
  esac
done <"$here/vandu5-template.desktop" >"$tmp"
chmod 644 -- "$tmp"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$tmp"
fi
mv -f -- "$tmp" "$entry"
trap - EXIT
command -v update-desktop-database >/dev/null && update-desktop-database -q "$apps" 2>/dev/null || true
echo "Installed $entry"
