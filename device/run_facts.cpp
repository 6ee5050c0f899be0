/*
 * Maps each Reason to its fixed code text and back, and turns the error that ended a command into
 * a Reason according to the error's kind. The code table is indexed by the Reason's value, and the
 * static_assert ties the table's length to NotStarted, the last Reason.
 */
#include "device/run_facts.h"

#include <cerrno>
#include <iterator>

#include "base/errors.h"
#include "http/reply.h"

namespace v5 {
namespace {

constexpr const char* kCodes[] = {
    "none",
    "no-answer",
    "login-refused",
    "login-cancelled",
    "no-credentials",
    "file-missing",
    "file-unreadable",
    "file-invalid",
    "device-refused",
    "transfer-failed",
    "link-failed",
    "backup-failed",
    "verify-differs",
    "interrupted",
    "signature-bad",
    "signature-untrusted",
    "signature-missing",
    "not-started",
};
static_assert(std::size(kCodes) == static_cast<std::size_t>(Reason::NotStarted) + 1);

std::optional<Reason> ReasonOfHttpError(const HttpError& e) {
  switch (e.cause()) {
    case HttpError::Cause::Unreachable:
      return Reason::NoAnswer;
    case HttpError::Cause::TimedOut:
      return Reason::TransferFailed;
    case HttpError::Cause::Broken:
    case HttpError::Cause::BadReply:
      return Reason::LinkFailed;
    case HttpError::Cause::Status:
      // Only 401 counts as refused credentials; any other status, such as 403 or 500, is the
      // device refusing.
      return e.Status() == 401 ? Reason::LoginRefused : Reason::DeviceRefused;
    case HttpError::Cause::Credentials:
      return Reason::LoginRefused;
    case HttpError::Cause::Body:
      return Reason::FileUnreadable;
  }
  // Reached only for a cause value outside the listed ones; FailFrom then leaves the reason
  // unchanged.
  return std::nullopt;
}

}  // namespace

const char* ReasonCode(Reason reason) {
  return kCodes[static_cast<std::size_t>(reason)];
}

std::optional<Reason> ReasonOfCode(std::string_view code) {
  for (std::size_t i = 0; i < std::size(kCodes); ++i)
    if (code == kCodes[i]) return static_cast<Reason>(i);
  return std::nullopt;
}

void RunFacts::FailFrom(const std::exception& e) {
  // The kinds are tried in this order and the first that matches decides; Fail still keeps any
  // reason set earlier.
  if (const auto* file = dynamic_cast<const FileError*>(&e)) {
    // ENOTDIR counts as missing too: a path such as a/b, where a is a file, cannot name a file.
    Fail(file->error() == ENOENT || file->error() == ENOTDIR ? Reason::FileMissing : Reason::FileUnreadable);
  } else if (dynamic_cast<const InvalidFileError*>(&e)) {
    Fail(Reason::FileInvalid);
  } else if (const auto* link = dynamic_cast<const ConnectionError*>(&e)) {
    Fail(link->fault() == LinkFault::TimedOut ? Reason::TransferFailed : Reason::LinkFailed);
  } else if (const auto* http = dynamic_cast<const HttpError*>(&e)) {
    if (auto r = ReasonOfHttpError(*http)) Fail(*r);
  }
}

}  // namespace v5
