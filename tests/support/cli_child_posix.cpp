/*
 * Starts vandu5-cli with posix_spawn, its standard input, output and error opened on files, then
 * signals and reaps it. pid_ is -1 after a failed spawn or a Wait, so the destructor neither kills
 * nor reaps again.
 */
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include "support/cli_child.h"

extern char** environ;

namespace v5::test {

Child::Child(const std::vector<std::string>& args, const TempDir& dir, const std::string& input)
    : out_(dir / "child.out"), err_(dir / "child.err") {
  std::vector<char*> argv{const_cast<char*>(VANDU5_CLI)};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  // posix_spawn reports failure through its return value; pid_ then stays -1 and Started is false.
  pid_ = posix_spawn(&pid, VANDU5_CLI, &actions, nullptr, argv.data(), environ) == 0 ? pid : -1;
  posix_spawn_file_actions_destroy(&actions);
}

// A child still running when the test ends is killed and reaped.
Child::~Child() {
  if (pid_ > 0) {
    ::kill(static_cast<pid_t>(pid_), SIGKILL);
    Wait();
  }
}

void Child::Interrupt() {
  ::kill(static_cast<pid_t>(pid_), SIGINT);
}

int Child::Wait() {
  int status = 0;
  ::waitpid(static_cast<pid_t>(pid_), &status, 0);
  pid_ = -1;
  // A normal exit gives its code, an ending by signal gives 128 plus its number: SIGINT (2) gives
  // 130.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace v5::test
