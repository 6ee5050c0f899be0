// The service record of vandu5-cli's device commands.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/RecordedRun.h"

namespace v5::cli {

// The files a device command's arguments name, with their roles, as they are now; without `hash`
// not yet read for their size and hash (see RecordFilesOf).
std::vector<RecordFile> RecordFilesOfArguments(const std::string& command,
                                               const std::vector<std::string>& args, bool hash = true);

// A run's record line as it would be written if the run were cut off now (a second Ctrl-C): the
// log so far, outcome and reason "interrupted". Whichever of Interrupt and Claim comes first wins.
class PendingRecord {
 public:
  void Begin(RecordEntry entry);
  void AddLog(const std::string& line);
  // From the second Ctrl-C: writes the interrupted run's line unless the run's own line was claimed.
  void Interrupt(RecordSink& sink);
  // True when the run's own line is to be written: no interruption has written one.
  bool Claim();

 private:
  std::mutex mutex_;
  std::optional<RecordEntry> entry_;
  bool done_ = false;
};

}  // namespace v5::cli
