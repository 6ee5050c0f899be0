// vandu5-sim's entry without the system's part: the arguments (after the program's name) as UTF-8.
#pragma once

#include <string>
#include <vector>

int SimulatorMain(const std::vector<std::string>& args);

// The system's part of stopping: PrepareStop runs before any server thread starts, WaitForStop
// returns when the program is to stop (Ctrl-C; on Linux also SIGTERM).
void PrepareStop();
void WaitForStop();
