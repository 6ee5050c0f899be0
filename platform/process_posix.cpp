// Starting programs on POSIX systems.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/process.h"

extern char** environ;

namespace v5 {

ProcessId SpawnQuiet(const std::string& program, const std::vector<std::string>& args, std::string* error,
                     SpawnEnvironment environment) {
  // argv points into `program` and `args`, which must outlive the spawn call. argv[0] is the
  // program as given, then the arguments, then the closing null.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // An environment with no variables: only its terminating null.
  char* noVariables[] = {nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Nothing of the program reaches the operator's terminal or log, or holds a caller's pipes open.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  // posix_spawn uses the path exactly as given. posix_spawnp searches PATH in the caller's environ
  // for a name without "/".
  const int rc = environment == SpawnEnvironment::Empty
                     ? ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), noVariables)
                     : ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The posix_spawn functions return the error number instead of setting errno, so rc is what
  // strerror receives.
  if (rc != 0) {
    if (error) *error = std::strerror(rc);
    return -1;
  }
  return pid;
}

bool SpawnDetached(const std::string& program, const std::vector<std::string>& args,
                   SpawnEnvironment environment) {
  const pid_t pid = static_cast<pid_t>(SpawnQuiet(program, args, nullptr, environment));
  if (pid < 0) return false;
  // Reap the child in the background so that it leaves no zombie.
  std::thread([pid] {
    int status = 0;
    ::waitpid(pid, &status, 0);
  }).detach();
  return true;
}

bool SpawnSystemArpTool(const std::vector<std::string>& args) {
  return SpawnDetached(kArpTool, args, SpawnEnvironment::Empty);
}

}  // namespace v5
