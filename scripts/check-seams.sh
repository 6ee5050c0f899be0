#!/usr/bin/env bash
# System headers and system checks belong in the files of one system only: foo_posix.cpp/.h and
# foo_win.cpp/.h (tests of one system's behaviour: foo_posix_test.cpp). Everything else is
# portable and builds for Linux and Windows alike. Lists every line that breaks this; exit 1 if any.
# bench/ and fuzz/ are Linux-only tools (benchmarks against Linux programs, libFuzzer) and not looked at.
set -euo pipefail
cd "$(dirname "$0")/.."
pattern='_WIN32|__MINGW|<windows\.h>|<winsock2\.h>|<ws2tcpip\.h>|<unistd\.h>|<sys/|<iconv\.h>|<sodium\.h>|<poll\.h>'
pattern+='|<fcntl\.h>|<arpa/|<netinet/|<netdb\.h>|<spawn\.h>|<termios\.h>|<pwd\.h>|<dirent\.h>|<signal\.h>'
found=$(grep -rnE "$pattern" --include='*.cpp' --include='*.h' \
  app cli config device firmware gui platform sim webimage tests |
  grep -vE '^[^:]*_(posix|win)(_test)?\.(cpp|h):' || true)
if [ -n "$found" ]; then
  echo "System code outside the files of one system (*_posix.cpp, *_win.cpp):"
  echo "$found"
  exit 1
fi
