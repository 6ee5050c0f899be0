// The service record of vandu5-cli's device commands.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/recorded_run.h"

namespace v5::cli {

// The files a device command's arguments name, with their roles, as they are now; without `hash`
// not yet read for their size and hash (see RecordFilesOf).
std::vector<RecordFile> RecordFilesOfArguments(const std::string& command,
                                               const std::vector<std::string>& args, bool hash = true);

// What a run had done to the device when it was cut off.
struct CutOffState {
  bool deviceWritten = false;  // a transfer to the device had begun
  std::optional<WrittenBackup> backup;
};

// The message for a run of `command` cut off in `state`; nothing where the program cannot tell
// what the device holds.
std::optional<std::string> InterruptedMessage(const std::string& command, const CutOffState& state);

// A run's record line as it would be written if the run were cut off now (a second Ctrl-C): the
// log so far, outcome and reason "interrupted", the backup written so far. Whichever of Interrupt
// and Claim comes first wins. Also without a record, it follows what the run has done.
class PendingRecord {
 public:
  void Begin(RecordEntry entry);
  void AddLog(const std::string& line);
  void NoteBackup(const std::optional<WrittenBackup>& backup);
  void NoteDeviceWritten();
  // From the second Ctrl-C: writes the interrupted run's line (when recorded) and gives what the
  // run had done by then; nothing when the run had ended (claimed) first.
  std::optional<CutOffState> Interrupt(RecordSink& sink);
  // True when the run ends on its own: no interruption came first. The run then writes its own
  // line and says how it ended.
  bool Claim();

 private:
  std::mutex mutex_;
  std::optional<RecordEntry> entry_;
  CutOffState state_;
  bool done_ = false;
};

}  // namespace v5::cli
