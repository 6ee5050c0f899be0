#include "platform/program_start_win.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "platform/utf16_win.h"

namespace v5 {

ProgramStart::ProgramStart(int argc, wchar_t** argv) {
  for (int i = 1; i < argc; ++i) args.push_back(Utf8Text(argv[i]));
  // The lines go out as they do on Linux, ending in LF alone: a script or a log reader sees the same
  // bytes on either system (the console shows them alike).
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stderr), _O_BINARY);
  // Zero when there is no console; nothing is changed then.
  oldOutputCodePage_ = ::GetConsoleOutputCP();
  if (oldOutputCodePage_ != 0 && oldOutputCodePage_ != CP_UTF8) ::SetConsoleOutputCP(CP_UTF8);
}

ProgramStart::~ProgramStart() {
  if (oldOutputCodePage_ != 0 && oldOutputCodePage_ != CP_UTF8) ::SetConsoleOutputCP(oldOutputCodePage_);
}

}  // namespace v5
