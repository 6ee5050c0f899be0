#include "platform/program_start_win.h"

#include <windows.h>

#include "platform/utf16_win.h"

namespace v5 {

ProgramStart::ProgramStart(int argc, wchar_t** argv) {
  for (int i = 1; i < argc; ++i) args.push_back(Utf8Text(argv[i]));
  // Zero when there is no console; nothing is changed then.
  oldOutputCodePage_ = ::GetConsoleOutputCP();
  if (oldOutputCodePage_ != 0 && oldOutputCodePage_ != CP_UTF8) ::SetConsoleOutputCP(CP_UTF8);
}

ProgramStart::~ProgramStart() {
  if (oldOutputCodePage_ != 0 && oldOutputCodePage_ != CP_UTF8) ::SetConsoleOutputCP(oldOutputCodePage_);
}

}  // namespace v5
