// File checks, presence probe, login and the permission decision before uploads.
#pragma once

#include <cstdint>

namespace v5 {

struct Session;

// Sets the file-ready flags of the requested targets (web image, configuration, firmware) whose
// files exist; shows a message box for the first missing or unnamed one.
void CheckSelectedFiles(Session& s, bool MpfsWanted, bool ConfWanted, bool FwWanted);

// Probes the device, logs in and sets the permission flags.
void AuthoriseUpload(Session& s, std::uint8_t ExtraAttempts);

// Sends the login command with the operator's credentials; true when the device accepted them.
// Credentials that cannot travel in their 8-byte fields are refused with a message box.
bool DeviceLogin(Session& s);

// Removes the device's address from the system's ARP cache when it is a dotted IPv4 address.
void ClearArpEntry(Session& s);

enum class ProbeOutcome {
  Answered,     // a reply arrived; the answer line is logged
  Unreachable,  // the receive failed with no extra attempts; the unreachable line is logged
  NoAnswer,     // every attempt went unanswered; the no-answer line is logged
};

// The presence probe: up to ExtraAttempts + 1 attempts, each logged when unanswered, then the
// line that tells the outcome. A probe that cannot be sent throws CommandError.
ProbeOutcome ProbeDevice(Session& s, std::uint8_t ExtraAttempts);

}  // namespace v5
