#pragma once

#include <stdexcept>
#include <string>

namespace v5 {

// An error that ends the running operator command; the shell shows its text in a message box.
// Its kinds below, and HttpError (http/reply.h), tell a run's reason of failure (RunFacts::FailFrom).
class CommandError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How a connection failed: a run's reason tells a silent device from a broken or garbled link.
enum class LinkFault { TimedOut, Broken, Malformed };

// A broken or timed-out connection while sending or receiving.
class ConnectionError : public CommandError {
 public:
  explicit ConnectionError(const std::string& what, LinkFault fault = LinkFault::Broken)
      : CommandError(what), fault_(fault) {}
  LinkFault fault() const { return fault_; }

 private:
  LinkFault fault_;
};

// A file that could not be opened, read or written, with the system's error number.
class FileError : public CommandError {
 public:
  FileError(const std::string& what, int error) : CommandError(what), error_(error) {}
  int error() const { return error_; }

 private:
  int error_;
};

// A file that was read but is not what the command takes (too large, of the wrong kind).
class InvalidFileError : public CommandError {
 public:
  using CommandError::CommandError;
};

}  // namespace v5
