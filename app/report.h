// The report of a run over several devices: JSON Lines, one object per device.
//
// The report never replaces a file of its own run: a path that names one of FilesOfRun (app/fleet.h)
// is a usage error before any device is contacted. Whatever file a run comes to read or write is
// added there.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "device/run_facts.h"
#include "platform/files.h"

namespace v5 {

using ReportClock = std::chrono::system_clock;

enum class DeviceOutcome { Ok, Failed, NotStarted, Interrupted };
// "OK", "CHYBA", "not started", "interrupted".
const char* OutcomeText(DeviceOutcome outcome);

struct ReportFile {
  std::string path;                    // as given
  std::optional<std::string> sha256;   // lower-case hex; nothing when the file could not be read
  bool firmware = false;               // the command's firmware file: its entry has a version
  std::optional<std::string> version;  // a valid firmware package's version
  // The firmware file's, once its signature was looked at: nothing inside for a file without one.
  std::optional<std::optional<SignatureFact>> signature = std::nullopt;
};

struct DeviceReport {
  std::string address;
  std::optional<std::string> user;  // as the service record names it; never a password
  std::string program, version;     // the program that ran, and its version
  std::string command;
  std::vector<ReportFile> files;
  std::optional<std::string> backup;  // the backup file written
  std::optional<std::string> kept;    // the service record's copy of it
  std::optional<ReportClock::time_point> start, end;
  DeviceOutcome outcome = DeviceOutcome::NotStarted;
  Reason reason = Reason::NotStarted;
  std::vector<std::string> log;
};

// UTC in ISO 8601 with milliseconds: 2024-05-01T08:09:10.123Z.
std::string IsoUtc(ReportClock::time_point t);

// SHA-256 of the file's contents; nothing when it cannot be read.
std::optional<std::string> FileSha256(const std::string& path);

// One object with exactly the keys address, user, program, version, command, files (path, sha256,
// and version for the firmware file), backup, kept, start, end, outcome, ok (true only for OK),
// reason and log;
// text that is not valid UTF-8 is replaced (U+FFFD), never a reason to fail. No line break.
std::string ReportLine(const DeviceReport& device);

// Writes one line per device into the report's file, made when the run started (so that a folder
// where it cannot be written ends the run before the first device) and renamed into place now, so
// that an interrupted run never leaves half a report. Throws CommandError when it cannot.
void WriteReport(PendingFile& file, const std::vector<DeviceReport>& devices);

}  // namespace v5
