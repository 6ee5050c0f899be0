/*
 * Turns a device command's arguments into the files its record names, picks the message for a run
 * that was cut off, and holds a run's pending record line under one mutex. The run calls Begin,
 * then AddLog, NoteBackup and NoteDeviceWritten as it goes. A second Ctrl-C calls Interrupt, while
 * the run's own end calls Claim. The done_ flag lets only the first of these two act.
 */
#include "cli/record.h"

#include "app/fleet.h"
#include "cli/cli.h"
#include "base/outside_text.h"

namespace v5::cli {

std::vector<RecordFile> RecordFilesOfArguments(const std::string& command,
                                               const std::vector<std::string>& args, bool hash) {
  if (command == "send-all") {
    // Gives the argument that follows the first match of the option. An option that is absent, or
    // that is the last argument, gives an empty name: with {"--fw","a.bin","--conf"}, --fw gives
    // "a.bin" and --conf gives "".
    const auto value = [&args](const std::string& option) {
      for (std::size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == option) return args[i + 1];
      return std::string();
    };
    return RecordFilesOf(value("--fw"), value("--conf"), value("--mpfs"), hash);
  }
  const std::vector<std::string> files = FileArguments(args);
  // Only the first file argument counts, and with none the role gets an empty name.
  const std::string file = files.empty() ? std::string() : files.front();
  if (command == "send-fw") return RecordFilesOf(file, {}, {}, hash);
  if (command == "send-conf" || command == "verify-conf") return RecordFilesOf({}, file, {}, hash);
  if (command == "send-mpfs") return RecordFilesOf({}, {}, file, hash);
  return {};  // backup reads no file
}

std::optional<std::string> InterruptedMessage(const std::string& command, const CutOffState& state) {
  // Read-only commands always leave the device unchanged, and so does send-conf before
  // NoteDeviceWritten. Every other command gets no message.
  const bool onlyReads = command == "backup" || command == "verify-conf";
  if (!onlyReads && command != "send-conf") return std::nullopt;
  if (onlyReads || !state.deviceWritten) return "Interrupted: the device was not changed";
  std::string text = "Interrupted: the device may hold part of the new configuration";
  if (state.backup)
    text += "; its earlier configuration is kept in " +
            OutsideName(state.backup->kept.value_or(state.backup->path));
  return text;
}

void PendingRecord::Begin(RecordEntry entry) {
  std::lock_guard lock(mutex_);
  entry.outcome = DeviceOutcome::Interrupted;
  entry.reason = Reason::Interrupted;
  // A backup noted before Begin is carried into the entry, so NoteBackup may come before or after
  // Begin.
  entry.backup = state_.backup;
  entry_ = std::move(entry);
}

void PendingRecord::NoteBackup(const std::optional<WrittenBackup>& backup) {
  std::lock_guard lock(mutex_);
  state_.backup = backup;
  if (entry_) entry_->backup = backup;
}

void PendingRecord::NoteDeviceWritten() {
  std::lock_guard lock(mutex_);
  state_.deviceWritten = true;
}

void PendingRecord::AddLog(const std::string& line) {
  std::lock_guard lock(mutex_);
  if (entry_) entry_->log.push_back(line);
}

std::optional<CutOffState> PendingRecord::Interrupt(RecordSink& sink) {
  std::optional<RecordEntry> entry;
  CutOffState state;
  {
    std::lock_guard lock(mutex_);
    // A Claim that came first makes Interrupt give nothing and write nothing.
    if (done_) return std::nullopt;
    done_ = true;
    state = state_;
    // Without Begin there is no line to write, but the state is still given back for the message.
    if (!entry_) return state;
    entry = std::move(entry_);
  }
  // The entry was moved out under the lock, so a late AddLog finds no entry, and the sink is
  // written without holding the mutex.
  entry->end = ReportClock::now();
  CompleteRecordFiles(entry->files, {});
  sink.Write(*entry);
  return state;
}

bool PendingRecord::Claim() {
  std::lock_guard lock(mutex_);
  if (done_) return false;
  done_ = true;
  return true;
}

}  // namespace v5::cli
