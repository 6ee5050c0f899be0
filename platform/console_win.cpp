// The console on Windows: its modes instead of a terminal's settings, UTF-16 lines read from it,
// and Ctrl-C as a console control event that a semaphore counts for the waiting thread.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>

#include "platform/console.h"
#include "platform/secrets.h"
#include "platform/utf16_win.h"

namespace v5 {
namespace {

DWORD keptMode = 0;
bool terminalKept = false;

// Control events belong to the process, like signals on Linux: the handler only counts and wakes
// the waiter.
std::atomic<int> interrupts{0};
HANDLE wake = nullptr;

BOOL WINAPI OnControl(DWORD event) {
  if (event != CTRL_C_EVENT) return FALSE;  // Ctrl-Break, closing, logging off: as Windows does
  interrupts.fetch_add(1);
  ::ReleaseSemaphore(wake, 1, nullptr);
  return TRUE;
}

bool IsConsole(DWORD which) {
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(which), &mode) != 0;
}

// One line typed at the console, as UTF-8 without its line break; nothing when the input ends
// (Ctrl-Z at the start of the line) or the console cannot be read. The console's own code page
// does not matter: the line is read as UTF-16.
std::optional<std::string> ReadConsoleLine(HANDLE in) {
  std::wstring line;
  WipeOnExit wipeLine(line);
  wchar_t buf[256];
  WipeOnExit wipeBuf(buf);
  for (;;) {
    DWORD n = 0;
    ::SetLastError(ERROR_SUCCESS);
    if (!::ReadConsoleW(in, buf, static_cast<DWORD>(std::size(buf)), &n, nullptr)) return std::nullopt;
    // A Ctrl-C ends the read with nothing in it; the read carries on, as after a signal on Linux.
    if (n == 0 && ::GetLastError() == ERROR_OPERATION_ABORTED) continue;
    if (n == 0) break;
    line.append(buf, n);
    if (line.find(L'\n') != std::wstring::npos) break;
  }
  if (line.empty() || line.front() == L'\x1A') return std::nullopt;
  const std::size_t end = line.find_first_of(L"\r\n");
  if (end != std::wstring::npos) line.resize(end);
  return Utf8Text(line);
}

}  // namespace

bool StdinIsTerminal() {
  return IsConsole(STD_INPUT_HANDLE);
}

bool StderrIsTerminal() {
  return IsConsole(STD_ERROR_HANDLE);
}

std::optional<int> StderrColumns() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleScreenBufferInfo(::GetStdHandle(STD_ERROR_HANDLE), &info)) return std::nullopt;
  const int columns = info.srWindow.Right - info.srWindow.Left + 1;
  if (columns <= 0) return std::nullopt;
  return columns;
}

std::optional<std::string> PromptLine(const std::string& what, bool echo) {
  const HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
  DWORD old = 0;
  const bool console = ::GetConsoleMode(in, &old) != 0;
  // The mode comes back however the read ends.
  struct Restore {
    HANDLE in;
    DWORD mode;
    bool active;
    ~Restore() {
      if (!active) return;
      ::SetConsoleMode(in, mode);
      std::fprintf(stderr, "\n");
    }
  } restore{in, old, !echo && console && ::SetConsoleMode(in, old & ~static_cast<DWORD>(ENABLE_ECHO_INPUT))};
  std::fprintf(stderr, "%s: ", what.c_str());
  std::fflush(stderr);
  if (console) return ReadConsoleLine(in);
  std::string line;
  if (!std::getline(std::cin, line)) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

void KeepTerminal() {
  terminalKept = ::GetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), &keptMode) != 0;
}

void RestoreTerminal() {
  if (terminalKept) ::SetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), keptMode);
}

bool CatchInterrupts() {
  wake = ::CreateSemaphoreW(nullptr, 0, LONG_MAX, nullptr);
  if (!wake) return false;
  if (!::SetConsoleCtrlHandler(OnControl, TRUE)) {
    ::CloseHandle(wake);
    wake = nullptr;
    return false;
  }
  return true;
}

bool WaitForInterrupt() {
  return wake && ::WaitForSingleObject(wake, INFINITE) == WAIT_OBJECT_0;
}

int InterruptsSoFar() {
  return interrupts.load();
}

RawInput::RawInput(const std::string& path) {
  // Bytes as they are: no line ends turned round, no end at a Ctrl-Z.
  if (path == "-") {
    fd_ = 0;
    ::_setmode(fd_, _O_BINARY);
    return;
  }
  const std::optional<std::wstring> wide = WidePath(path);
  if (!wide) {
    failure_ = std::strerror(ENOENT);
    return;
  }
  fd_ = ::_wopen(wide->c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (fd_ < 0) {
    // Windows opens no folder as a file and calls that a denied access; say what it is, as a read
    // of a folder does elsewhere.
    const DWORD attributes = ::GetFileAttributesW(wide->c_str());
    const bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    failure_ = std::strerror(folder ? EISDIR : errno);
  }
  own_ = fd_ >= 0;
}

RawInput::~RawInput() {
  if (own_) ::_close(fd_);
}

long RawInput::Read(char* buf, std::size_t size) {
  if (fd_ < 0) return -1;
  const int n = ::_read(fd_, buf, static_cast<unsigned>(std::min<std::size_t>(size, INT_MAX)));
  if (n < 0) failure_ = std::strerror(errno);
  return n;
}

}  // namespace v5
