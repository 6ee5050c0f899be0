/*
 * Sets with setenv, overwriting any value, or removes with unsetenv when no value is given.
 */
#include <cstdlib>

#include "support/scoped_env.h"

namespace v5::test {

void SetEnvironmentVariableTo(const std::string& name, const std::optional<std::string>& value) {
  value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
}

}  // namespace v5::test
