/*
 * Writes one service record entry per operator command. RecordSink wraps an optional record
 * folder, appending entries and keeping backups, and reports only the first failure after each
 * Rearm through its say callback. RecordedRun is built when a command starts: it resets the
 * session's run facts and, for an active sink, installs the session's KeepBackup hook. Finish
 * writes the entry once, and the destructor removes the hook.
 */
#include "app/recorded_run.h"

#include <algorithm>

#include "platform/files.h"
#include "vandu5_version.h"

namespace v5 {

RecordSink::RecordSink(std::optional<std::string> folder, std::string program,
                       std::function<void(const std::string&)> say)
    : program_(std::move(program)), say_(std::move(say)) {
  // An empty folder name makes every write and keep report "no record folder"; no folder at all
  // records nothing and stays silent.
  if (folder && folder->empty())
    noFolder_ = true;
  else if (folder)
    record_.emplace(*folder);
}

void RecordSink::Say(const std::string& reason) {
  {
    // Only the flag is guarded; the callback runs outside the lock.
    std::lock_guard lock(mutex_);
    if (said_) return;
    said_ = true;
  }
  if (say_) say_("Cannot write the service record: " + reason);
}

void RecordSink::Write(const RecordEntry& entry) {
  if (noFolder_) Say("no record folder");
  if (!record_) return;
  try {
    record_->Append(RecordLine(entry));
  } catch (const std::exception& e) {
    Say(e.what());
  }
}

std::optional<std::string> RecordSink::Keep(const std::string& address, ReportClock::time_point when,
                                            const std::string& name, const std::vector<std::uint8_t>& data) {
  if (noFolder_) Say("no record folder");
  if (!record_) return std::nullopt;
  try {
    return record_->KeepBackup(address, when, name, data);
  } catch (const std::exception& e) {
    Say(e.what());
    return std::nullopt;
  }
}

void RecordSink::Rearm() {
  std::lock_guard lock(mutex_);
  said_ = false;
}

RecordedRun::RecordedRun(Session& s, RecordSink& sink, std::string command, std::string address,
                         std::vector<RecordFile> files)
    : s_(s),
      sink_(sink),
      command_(std::move(command)),
      address_(std::move(address)),
      files_(std::move(files)),
      start_(ReportClock::now()) {
  // Clears the facts of any earlier run, so fields such as keepLog must be set after construction.
  s_.run = {};
  // Files not hashed yet are hashed by the uploads as they read them.
  s_.run.digestFiles =
      std::any_of(files_.begin(), files_.end(), [](const RecordFile& f) { return !f.sha256.has_value(); });
  s_.BackupWritten.reset();
  if (sink_.Active())
    s_.KeepBackup = [this](const std::string& path, const std::vector<std::uint8_t>& data) {
      return sink_.Keep(address_, ReportClock::now(), ExtractFileName(path), data);
    };
}

RecordedRun::~RecordedRun() {
  s_.KeepBackup = nullptr;
}

RecordEntry RecordedRun::Entry(DeviceOutcome outcome, const std::vector<std::string>& log,
                               bool hashFiles) const {
  RecordEntry e;
  e.start = start_;
  e.end = ReportClock::now();
  e.program = sink_.program();
  e.version = VANDU5_VERSION;
  e.user = RecordUser(s_.op.UserName, s_.ExpertMode(), s_.op.ServiceCredential);
  e.address = address_;
  e.command = command_;
  e.files = files_;
  if (hashFiles) CompleteRecordFiles(e.files, s_.run.filesRead);
  if (const auto& sig = s_.run.firmwareSignature)
    for (RecordFile& f : e.files)
      if (f.role == "firmware") f.signature = sig->state.empty() ? std::nullopt : std::optional(*sig);
  e.backup = s_.run.backup;
  e.outcome = outcome;
  // An interrupted run keeps that reason; otherwise the run facts decide it from whether the
  // outcome is Ok.
  e.reason = outcome == DeviceOutcome::Interrupted ? Reason::Interrupted
                                                   : s_.run.Final(outcome == DeviceOutcome::Ok);
  e.log = log;
  return e;
}

void RecordedRun::Finish(DeviceOutcome outcome, const std::vector<std::string>& log) {
  // A second Finish writes nothing, so the entry from the first call stands.
  if (finished_) return;
  finished_ = true;
  sink_.Write(Entry(outcome, log));
}

}  // namespace v5
