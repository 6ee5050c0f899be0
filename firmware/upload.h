#pragma once

namespace v5 {
struct Session;

// Where the log points the operator when expert mode has no service credential.
inline constexpr const char* kServiceCredentialHint = "soubor Vandu5_FW.credential u programu";

// The firmware upload behind the firmware Send button and the send-all sequence.
void SendFirmware(Session& s);
}  // namespace v5
