#!/usr/bin/env bash
# Two rules of the source tree; lists every file that breaks one, exit 1 if any.
# - System headers and system checks belong in the files of one system only: foo_posix.cpp/.h and
#   foo_win.cpp/.h (tests of one system's behaviour: foo_posix_test.cpp). Everything else is
#   portable and builds for Linux and Windows alike. bench/ and fuzz/ are Linux-only tools
#   (benchmarks against Linux programs, libFuzzer) and not looked at.
# - Source file names are snake_case: lower-case letters, digits and '_'.
# The files are the repository's own (git ls-files), in whatever folder they are, so that a new
# folder is looked at without being named here.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t sources < <(git ls-files '*.cpp' '*.h' | grep -vE '^(bench|fuzz)/')
pattern='_WIN32|__MINGW|<windows\.h>|<winsock2\.h>|<ws2tcpip\.h>|<unistd\.h>|<sys/|<iconv\.h>|<sodium\.h>|<poll\.h>'
pattern+='|<fcntl\.h>|<arpa/|<netinet/|<netdb\.h>|<spawn\.h>|<termios\.h>|<pwd\.h>|<dirent\.h>|<signal\.h>'
failed=0
found=$(grep -nE "$pattern" "${sources[@]}" | grep -vE '^[^:]*_(posix|win)(_test)?\.(cpp|h):' || true)
if [ -n "$found" ]; then
  echo "System code outside the files of one system (*_posix.cpp, *_win.cpp):"
  echo "$found"
  failed=1
fi
badnames=$(git ls-files '*.cpp' '*.h' | grep -vE '(^|/)[a-z0-9_]+\.(cpp|h)$' || true)
if [ -n "$badnames" ]; then
  echo "Source file names not in snake_case:"
  echo "$badnames"
  failed=1
fi
exit $failed
