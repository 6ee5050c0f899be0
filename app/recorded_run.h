// A device command's run as the service record sees it: started on a session, finished with its
// outcome, written through a sink that several sessions (a fleet's jobs) may share.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/service_record.h"
#include "device/session.h"

namespace v5 {

// Where a program records, and the one message when it cannot. Safe to share between threads.
class RecordSink {
 public:
  // `folder`: nothing for no record; empty when a record is wanted but no folder is known (no
  // HOME, no XDG_STATE_HOME, no account home): every run then says "no record folder". `say` shows
  // "Cannot write the service record: " + the reason, at most once until Rearm.
  RecordSink(std::optional<std::string> folder, std::string program,
             std::function<void(const std::string&)> say);
  bool Active() const { return record_.has_value() || noFolder_; }
  const std::string& program() const { return program_; }
  const std::optional<ServiceRecord>& record() const { return record_; }

  // Appends the entry's line; a failure is said (once) and changes nothing else.
  void Write(const RecordEntry& entry);
  // Keeps a copy of a backup; nothing (and the failure said once) when it cannot.
  std::optional<std::string> Keep(const std::string& address, ReportClock::time_point when,
                                  const std::string& name, const std::vector<std::uint8_t>& data);
  // The message may come again: a window says it once per command.
  void Rearm();

 private:
  void Say(const std::string& reason);
  std::optional<ServiceRecord> record_;
  bool noFolder_ = false;
  std::string program_;
  std::function<void(const std::string&)> say_;
  std::mutex mutex_;
  bool said_ = false;
};

// The start of a run: its facts cleared, its backups kept through the sink.
class RecordedRun {
 public:
  // `address`: the device's address as the run uses it.
  RecordedRun(Session& s, RecordSink& sink, std::string command, std::string address,
              std::vector<RecordFile> files);
  ~RecordedRun();
  RecordedRun(const RecordedRun&) = delete;
  RecordedRun& operator=(const RecordedRun&) = delete;

  // The entry of the run as it ended (no record written). Files not hashed yet get the hashes the
  // run's uploads made, else are read for them, unless `hashFiles` is false.
  RecordEntry Entry(DeviceOutcome outcome, const std::vector<std::string>& log, bool hashFiles = true) const;
  // Writes the entry once; a second call does nothing.
  void Finish(DeviceOutcome outcome, const std::vector<std::string>& log);
  ReportClock::time_point start() const { return start_; }

 private:
  Session& s_;
  RecordSink& sink_;
  std::string command_, address_;
  std::vector<RecordFile> files_;
  ReportClock::time_point start_;
  bool finished_ = false;
};

}  // namespace v5
