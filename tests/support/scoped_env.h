// Sets an environment variable for one test and puts the earlier value back.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace v5::test {

// Sets the variable of this process's environment (and of the programs it starts), or removes it
// when `value` is nothing.
void SetEnvironmentVariableTo(const std::string& name, const std::optional<std::string>& value);

class ScopedEnv {
 public:
  // A null `value` removes the variable.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    SetEnvironmentVariableTo(name, value ? std::optional<std::string>(value) : std::nullopt);
  }
  ~ScopedEnv() { SetEnvironmentVariableTo(name_, old_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

}  // namespace v5::test
