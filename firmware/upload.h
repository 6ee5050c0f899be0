#pragma once

namespace v5 {
struct Session;

// The firmware upload behind the firmware Send button and the send-all sequence.
void SendFirmware(Session& s);
}  // namespace v5
