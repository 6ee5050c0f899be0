// "Pošli vše": the three uploads in one of two fixed orders, with the optional restart.
#pragma once

#include <string>
#include <vector>

namespace v5 {
struct Session;

// One step of the sequence. Conditions (the ARP box, a target's two flags, a failed firmware
// upload, the restart box) are checked when the step is reached.
struct SendAllStep {
  enum class Kind {
    ClearArp,             // ClearArpEntry when "ARP" is ticked and shown
    Authorise,            // AuthoriseUpload with `value` extra attempts
    EmptyLine,            // an empty log line
    WebImage,             // SendWebImage when its file is ready and the upload permitted
    Configuration,        // SendConfiguration (refresh after the write when `value` is 1), likewise
    Firmware,             // SendFirmware, likewise
    FirmwareAtOnce,       // SendFirmware without probe or login
    EndIfFirmwareFailed,  // the sequence ends when the firmware upload failed
    Pause,                // `value` ms
    EndUnlessRestart,     // the sequence ends unless "Restart" is ticked
    Restart,              // the restart command XB
    Log,                  // the line `text`
  };
  Kind kind;
  int value = 0;
  std::string text = {};
  bool operator==(const SendAllStep&) const = default;
};

// The steps of the order chosen in Rporadi: index 0 "MPFS - CF - FW", any other "FW - CF - MPFS".
std::vector<SendAllStep> PlanSendAll(int orderIndex);

// The whole command: optional log clear, the check of all three files, then the plan.
void SendAll(Session& s);

}  // namespace v5
