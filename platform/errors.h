#pragma once

#include <stdexcept>
#include <string>

namespace v5 {

// An error that ends the running operator command; the shell shows its text in a message box.
class CommandError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A broken or timed-out connection while sending or receiving.
class ConnectionError : public CommandError {
 public:
  using CommandError::CommandError;
};

}  // namespace v5
