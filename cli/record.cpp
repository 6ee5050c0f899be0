#include "cli/record.h"

#include "app/fleet.h"
#include "cli/cli.h"

namespace v5::cli {

std::vector<RecordFile> RecordFilesOfArguments(const std::string& command,
                                               const std::vector<std::string>& args, bool hash) {
  if (command == "send-all") {
    const auto value = [&args](const std::string& option) {
      for (std::size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == option) return args[i + 1];
      return std::string();
    };
    return RecordFilesOf(value("--fw"), value("--conf"), value("--mpfs"), hash);
  }
  const std::vector<std::string> files = FileArguments(args);
  const std::string file = files.empty() ? std::string() : files.front();
  if (command == "send-fw") return RecordFilesOf(file, {}, {}, hash);
  if (command == "send-conf" || command == "verify-conf") return RecordFilesOf({}, file, {}, hash);
  if (command == "send-mpfs") return RecordFilesOf({}, {}, file, hash);
  return {};  // backup reads no file
}

void PendingRecord::Begin(RecordEntry entry) {
  std::lock_guard lock(mutex_);
  entry.outcome = DeviceOutcome::Interrupted;
  entry.reason = Reason::Interrupted;
  entry_ = std::move(entry);
}

void PendingRecord::AddLog(const std::string& line) {
  std::lock_guard lock(mutex_);
  if (entry_) entry_->log.push_back(line);
}

void PendingRecord::Interrupt(RecordSink& sink) {
  std::optional<RecordEntry> entry;
  {
    std::lock_guard lock(mutex_);
    if (done_ || !entry_) return;
    done_ = true;
    entry = std::move(entry_);
  }
  entry->end = ReportClock::now();
  CompleteRecordFiles(entry->files, {});
  sink.Write(*entry);
}

bool PendingRecord::Claim() {
  std::lock_guard lock(mutex_);
  if (done_) return false;
  done_ = true;
  return true;
}

}  // namespace v5::cli
