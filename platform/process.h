#pragma once

#include <string>
#include <vector>

namespace v5 {

// Starts a program found on PATH with the given arguments, without a shell, without waiting for
// it and without a console window; its result is ignored. False when it could not be started.
bool SpawnDetached(const std::string& program, const std::vector<std::string>& args);

}  // namespace v5
