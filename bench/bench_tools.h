// Small helpers shared by the side-by-side benchmarks.
#pragma once

#include <sys/wait.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/process.h"

namespace v5::bench {

// Runs a program with its output discarded; true when it exits with 0.
inline bool Run(const std::vector<std::string>& args) {
  const pid_t pid = SpawnQuiet(args[0], std::vector<std::string>(args.begin() + 1, args.end()));
  if (pid < 0) return false;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline bool OnPath(const std::string& program) {
  return Run({"sh", "-c", "command -v " + program});
}

inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace v5::bench
