#!/usr/bin/env bash
# Makes the manual page of one program with help2man, under a UTF-8 locale so that the Czech texts
# stay whole: its --help and --version, the sections of packaging/man/PROGRAM.h2m (FILES,
# ENVIRONMENT, SEE ALSO), its examples one a line, and for a program with commands the help of
# each command in the section COMMANDS.
# Usage: make-manpage.sh PROGRAM_PATH "ONE-LINE DESCRIPTION" INCLUDE_FILE OUTPUT
set -euo pipefail
program=$1 name=$2 include=$3 output=$4
export LC_ALL=C.UTF-8
work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT
# The sections the programs share are written once, in files.h2m and environment.h2m.
here=$(dirname "$0")
sed -e "/^@FILES@\$/{r $here/files.h2m" -e 'd}' -e "/^@ENVIRONMENT@\$/{r $here/environment.h2m" -e 'd}' \
  "$include" >"$work/include.h2m"

# Each command of the "Commands:" list, with its own help as a subsection.
commands=$("$program" --help | sed -n '/^Commands:$/,/^$/p' | sed -n 's/^  \([a-z][a-z-]*\).*/\1/p')
if [ -n "$commands" ]; then
  {
    echo "[COMMANDS]"
    for c in $commands; do "$program" "$c" --help | perl "$here/help-to-roff.pl"; done
  } >>"$work/include.h2m"
fi
help2man --locale=C.UTF-8 --no-info --section=1 "--name=$name" --include="$work/include.h2m" \
  --output="$work/page.1" "$program"
# help2man fills the examples into one paragraph; each stands on its own lines instead.
perl -0pe 's/(\.SH EXAMPLES\n)(.*?)(?=\n\.SH |\z)/$1 . join("", map { my $x = $_; $x =~ s{^\.IP\n}{.IP\n.nf\n}; $x } $2) . "\n.fi"/se' \
  "$work/page.1" >"$output"
