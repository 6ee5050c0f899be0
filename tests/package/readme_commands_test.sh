#!/usr/bin/env bash
# The README's examples as a technician types them: the restore command (a kept backup, whose name
# ends in $$$, put back with send-conf) and the history commands beside it run in bash and in sh,
# exactly as the README writes them. The restore command reaches the kept backup whole; the device
# part is replaced by a local check of the file (nothing is sent anywhere).
# Usage: readme_commands_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd) source=$2
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
work=$(mktemp -d /tmp/vandu5-readme-test.XXXXXX)
trap 'rm -rf -- "$work"' EXIT

# The indented block after the paragraph that introduces it, its lines as written.
block() {
  python3 - "$source/README.md" "$1" <<'PY'
import sys
text = open(sys.argv[1], encoding="utf-8").read().split("\n")
start = next(i for i, l in enumerate(text) if sys.argv[2] in l)
i = start + 1
while i < len(text) and not text[i].startswith("    "):
    i += 1
out = []
while i < len(text) and (text[i].startswith("    ") or text[i] == ""):
    out.append(text[i][4:])
    i += 1
print("\n".join(out).strip("\n"))
PY
}
restore=$(block "To put a kept backup back on the device")
grep -q 'send-conf' <<<"$restore" || fail "no restore example found: $restore"
# Every history example of the README's code blocks.
history=$(sed -n 's/^    \(vandu5-cli history .*\)$/\1/p' "$source/README.md")
[ -n "$history" ] || fail "no history example found"

# The file the restore example means: its path with the shell's quoting taken away (the path
# itself holds no quote or backslash), under a home of the test's own.
export HOME=$work/home
unset XDG_STATE_HOME XDG_CONFIG_HOME
meant=$(python3 - "$restore" <<'PY'
import os, sys
words = sys.argv[1].replace("\\\n", " ").split()
path = words[words.index("send-conf") + 1]
path = path.replace("'", "").replace('"', "").replace("\\", "")
print(os.environ["HOME"] + path[1:] if path.startswith("~/") else path)
PY
)
case $meant in *'$$$') ;; *) fail "the example's backup does not end in \$\$\$: $meant" ;; esac
mkdir -p -- "$(dirname -- "$meant")"
{
  printf '\007Vandu5.1'
  head -c 4087 /dev/zero
} >"$meant"

# vandu5-cli as the examples call it: the restore's device part becomes a look at the file it names
# (conf-info, which reads it as send-conf would); other commands run as they are.
mkdir "$work/bin"
cat >"$work/bin/vandu5-cli" <<SH
#!/usr/bin/env bash
for a in "\$@"; do last=\$a; done
for a in "\$@"; do
  if [ "\$a" = send-conf ]; then
    printf '%s\n' "\$last" >>"$work/restored"
    exec "$build/vandu5-cli" conf-info "\$last"
  fi
done
exec "$build/vandu5-cli" "\$@"
SH
chmod +x "$work/bin/vandu5-cli"

for shell in bash sh; do
  rm -f "$work/restored"
  out=$(cd "$work" && PATH=$work/bin:$PATH "$shell" -c "$restore" 2>&1) || fail "$shell: the restore example failed: $out"
  [ "$(cat "$work/restored")" = "$meant" ] || fail "$shell: the restore example named $(cat "$work/restored"), not $meant"
  while IFS= read -r line; do
    [ -n "$line" ] || continue
    out=$(cd "$work" && PATH=$work/bin:$PATH "$shell" -c "$line" 2>&1) || fail "$shell: \"$line\" failed: $out"
  done <<<"$history"
done
echo "README commands OK"
