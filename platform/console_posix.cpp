/*
 * Implements the console on POSIX systems through termios, ioctl and a SIGINT handler.
 * KeepTerminal stores standard input's settings in file-wide variables, and RestoreTerminal writes
 * them back with TCSANOW. CatchInterrupts opens a pipe and installs OnInterrupt; the handler adds
 * to an atomic counter and writes one byte into the pipe, and WaitForInterrupt reads one byte
 * back, so each Ctrl-C wakes one wait. RawInput wraps a file descriptor and closes it only when it
 * opened it itself.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "platform/console.h"

namespace v5 {
namespace {

termios keptTerminal{};
bool terminalKept = false;

// Signals belong to the process, so this is the one state the whole program shares; the handler
// only counts and wakes the waiter.
std::atomic<int> interrupts{0};
// The pipe's read end is [0] and its write end is [1]; both are -1 until CatchInterrupts creates
// the pipe.
int wakeFds[2] = {-1, -1};

void OnInterrupt(int) {
  // Errno is saved and put back because write may change it under the code that the signal
  // interrupted.
  const int saved = errno;
  interrupts.fetch_add(1);
  const char b = 0;
  [[maybe_unused]] auto n = ::write(wakeFds[1], &b, 1);
  errno = saved;
}

}  // namespace

bool StdinIsTerminal() {
  return ::isatty(STDIN_FILENO);
}

bool StderrIsTerminal() {
  return ::isatty(STDERR_FILENO);
}

std::optional<int> StderrColumns() {
  winsize size{};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return std::nullopt;
}

std::optional<std::string> PromptLine(const std::string& what, bool echo) {
  termios old{};
  bool restore = false;
  // Echo goes off only when standard input has terminal settings; otherwise the line is read as it
  // comes and nothing is restored.
  if (!echo && ::tcgetattr(STDIN_FILENO, &old) == 0) {
    termios quiet = old;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // TCSAFLUSH also drops input typed before the prompt appears.
    restore = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
  }
  std::fprintf(stderr, "%s: ", what.c_str());
  std::fflush(stderr);
  std::string line;
  const bool got = static_cast<bool>(std::getline(std::cin, line));
  if (restore) {
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
    // The Enter key was not echoed, so this newline moves the cursor on.
    std::fprintf(stderr, "\n");
  }
  if (!got) return std::nullopt;
  return line;
}

void KeepTerminal() {
  terminalKept = ::tcgetattr(STDIN_FILENO, &keptTerminal) == 0;
}

void RestoreTerminal() {
  if (terminalKept) ::tcsetattr(STDIN_FILENO, TCSANOW, &keptTerminal);
}

bool CatchInterrupts() {
  if (::pipe2(wakeFds, O_CLOEXEC) != 0) return false;
  struct sigaction sa {};
  sa.sa_handler = OnInterrupt;
  sigemptyset(&sa.sa_mask);
  // Interrupted reads and writes carry on; waits in poll come back and wait again.
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &sa, nullptr);
  return true;
}

bool WaitForInterrupt() {
  for (;;) {
    char b;
    const ssize_t n = ::read(wakeFds[0], &b, 1);
    // A read broken by a signal is retried; a result of 0 means the write end is closed, so
    // waiting ends with false.
    if (n < 0 && errno == EINTR) continue;
    return n > 0;
  }
}

int InterruptsSoFar() {
  return interrupts.load();
}

RawInput::RawInput(const std::string& path) {
  if (path == "-") {
    fd_ = STDIN_FILENO;
    return;
  }
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) failure_ = std::strerror(errno);
  own_ = fd_ >= 0;
}

RawInput::~RawInput() {
  if (own_) ::close(fd_);
}

long RawInput::Read(char* buf, std::size_t size) {
  if (fd_ < 0) return -1;
  for (;;) {
    const ssize_t n = ::read(fd_, buf, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failure_ = std::strerror(errno);
    return static_cast<long>(n);
  }
}

}  // namespace v5
