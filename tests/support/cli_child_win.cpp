/*
 * Starts vandu5-cli from a command line of quoted words with inheritable handles as its standard
 * streams, interrupts it with a break event to its own process group, and waits on the kept
 * process handle for its exit code. pid_ and handle_ are set together only when the start
 * succeeds, and are both reset by Wait, which closes the handle.
 */
#include <windows.h>

#include "platform/utf16_win.h"
#include "support/cli_child.h"

namespace v5::test {
namespace {

// The argument as the C runtime's parser of the child reads it back.
void AppendArgument(std::wstring& line, const std::string& arg) {
  // Text that cannot be turned into UTF-16 becomes an empty word.
  AppendCommandLineWord(line, WideText(arg).value_or(L""));
}

HANDLE OpenInherited(const std::string& path, bool write) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  // /dev/null maps to NUL, so callers can pass the POSIX name; a path that cannot be converted
  // also falls back to NUL.
  const std::wstring name = path == "/dev/null" ? std::wstring(L"NUL") : WidePath(path).value_or(L"NUL");
  return ::CreateFileW(name.c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                       write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

Child::Child(const std::vector<std::string>& args, const TempDir& dir, const std::string& input)
    : out_(dir / "child.out"), err_(dir / "child.err") {
  std::wstring line;
  AppendArgument(line, VANDU5_CLI);
  for (const auto& a : args) AppendArgument(line, a);
  HANDLE in = OpenInherited(input, false), out = OpenInherited(out_, true), err = OpenInherited(err_, true);
  STARTUPINFOW start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = in;
  start.hStdOutput = out;
  start.hStdError = err;
  PROCESS_INFORMATION info{};
  // A process group of its own, so that a console control event can reach it alone.
  if (::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NEW_PROCESS_GROUP, nullptr,
                       nullptr, &start, &info)) {
    ::CloseHandle(info.hThread);
    pid_ = info.dwProcessId;
    handle_ = reinterpret_cast<std::intptr_t>(info.hProcess);
  }
  // The parent's copies are closed whether or not the start succeeded; a started child holds its
  // own inherited ones.
  for (HANDLE h : {in, out, err})
    if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
}

Child::~Child() {
  if (pid_ > 0) {
    ::TerminateProcess(reinterpret_cast<HANDLE>(handle_), 137);
    Wait();
  }
}

// A Ctrl-C event cannot be aimed at one process group, so a break event is sent to the group whose
// id is the child's process id.
void Child::Interrupt() {
  ::GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, static_cast<DWORD>(pid_));
}

int Child::Wait() {
  const HANDLE process = reinterpret_cast<HANDLE>(handle_);
  ::WaitForSingleObject(process, INFINITE);
  DWORD code = 0;
  ::GetExitCodeProcess(process, &code);
  ::CloseHandle(process);
  pid_ = -1;
  handle_ = -1;
  return static_cast<int>(code);
}

}  // namespace v5::test
