#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace v5 {

// Starts a program (found on PATH unless the name holds a "/") with the given arguments, without a
// shell, its standard input, output and error on /dev/null. Gives its process id, or -1 when it
// could not be started (`error`, when given, then holds the reason). The caller waits for it.
pid_t SpawnQuiet(const std::string& program, const std::vector<std::string>& args,
                 std::string* error = nullptr);

// Starts a program like SpawnQuiet, without waiting for it and without a console window; its result
// is ignored and it leaves no zombie. False when it could not be started.
bool SpawnDetached(const std::string& program, const std::vector<std::string>& args);

}  // namespace v5
