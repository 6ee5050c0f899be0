// The console of a command-line program: whether standard input and error are a terminal, its
// width, a prompt that does not show what is typed, the terminal given back as it was, Ctrl-C
// without harm, and standard input (or a file named on the command line) read without buffering.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace v5 {

bool StdinIsTerminal();
bool StderrIsTerminal();
// The columns of the terminal on standard error; nothing when it does not tell.
std::optional<int> StderrColumns();

// One line typed at the terminal after "`what`: " on standard error; nothing when the input ends
// first (Ctrl-D). With `echo` false nothing typed appears: echo goes off before the prompt shows.
std::optional<std::string> PromptLine(const std::string& what, bool echo);

// Remembers standard input's terminal settings as they are now, so that RestoreTerminal can put
// them back from any thread (a second Ctrl-C may come while a prompt has echo off). Call once,
// before any other thread may call RestoreTerminal.
void KeepTerminal();
void RestoreTerminal();

// Ctrl-C: from CatchInterrupts on, each one is counted and wakes WaitForInterrupt; reads and writes
// it interrupts carry on. False when it cannot be taken over (nothing changes then).
bool CatchInterrupts();
// Waits for the next Ctrl-C; false when waiting is no longer possible.
bool WaitForInterrupt();
int InterruptsSoFar();

// Standard input ("-") or a file, read in pieces straight from the system: nothing is read beyond
// what is asked for and no copy stays in a library's buffer.
class RawInput {
 public:
  explicit RawInput(const std::string& path);
  ~RawInput();
  RawInput(const RawInput&) = delete;
  RawInput& operator=(const RawInput&) = delete;

  // Up to `size` bytes into `buf`: how many, 0 at the end, or -1 with Failure() set.
  long Read(char* buf, std::size_t size);
  // The system's reason why the input cannot be opened or read; empty while there is none.
  const std::string& Failure() const { return failure_; }

 private:
  int fd_ = -1;
  bool own_ = false;
  std::string failure_;
};

}  // namespace v5
