// The service record: one JSON line per device and run of a device command, appended to
// service-record.jsonl in the record folder, and a copy of every backup kept beside it. Lines are
// built by a pure function; the folder is written with one locked write per line, so that several
// programs (a fleet's jobs, the window and a command line at once) never interleave.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/report.h"
#include "device/run_facts.h"

namespace v5 {

inline constexpr const char* kRecordFileName = "service-record.jsonl";
inline constexpr const char* kKeptBackupFolder = "backups";
// A line, line break included, is never longer: log lines are cut first.
inline constexpr std::size_t kRecordLineLimit = 1u << 20;

struct RecordFile {
  std::string role;  // "firmware", "configuration" or "web-image"
  std::string path;  // absolute
  std::optional<std::uint64_t> size;
  std::optional<std::string> sha256;   // nothing when the file could not be read
  std::optional<std::string> version;  // firmware packages only
  // Firmware only, once its signature was looked at: nothing inside for a file without one.
  std::optional<std::optional<SignatureFact>> signature = std::nullopt;
};

struct RecordEntry {
  ReportClock::time_point start, end;
  std::string program;  // "vandu5" or "vandu5-cli"
  std::string version;
  std::optional<std::string> user;
  std::string address;
  std::string command;
  std::vector<RecordFile> files;
  std::optional<WrittenBackup> backup;
  DeviceOutcome outcome = DeviceOutcome::Failed;
  Reason reason = Reason::None;
  std::vector<std::string> log;
};

// One JSON object without a line break, at most kRecordLineLimit - 1 bytes: when the log does not
// fit, its last lines give way to one line saying how many were cut. Text that is not valid UTF-8
// is replaced (U+FFFD).
std::string RecordLine(const RecordEntry& entry);

// The names the folder of an address's kept backups has had: backups/SafeAddress(address), and
// the name of earlier versions, which turned every byte but A-Z a-z 0-9 . - into "_" one by one and
// kept trailing dots and the names of Windows' devices (when that differs).
std::vector<std::string> KeptBackupFolderNames(const std::string& address);

// The user a record names: "service" in expert mode or when the name is the service credential;
// nothing when no name is known. Never a password.
std::optional<std::string> RecordUser(const std::string& userName, bool expert,
                                      const std::optional<std::string>& serviceCredential);

// The files a device command reads, by its role, size, hash and (for a firmware package) version,
// as they are when the run starts. `firmware`, `configuration`, `webImage`: the paths given, or
// empty for none. Without `hash` the files are not read for their size and hash: the run hashes
// them as it reads them, and CompleteRecordFiles fills in the rest.
std::vector<RecordFile> RecordFilesOf(const std::string& firmware, const std::string& configuration,
                                      const std::string& webImage, bool hash = true);

// Gives each file without a hash the size and hash the run read (`read`, by absolute path), or else
// the size and hash of the file as it is now.
void CompleteRecordFiles(std::vector<RecordFile>& files, const std::vector<FileRead>& read);

// The record folder by the environment (UserRecordFolder): $XDG_STATE_HOME/vandu5 (an absolute
// XDG_STATE_HOME), else $HOME/.local/state/vandu5, else the account's home/.local/state/vandu5, on
// Windows %LOCALAPPDATA%/vandu5; empty when none of them tells.
std::string DefaultRecordFolder();

// "YYYYMMDDTHHMMSSZ" of a moment, UTC.
std::string CompactUtc(ReportClock::time_point t);

// The record folder. Every method makes the folder (0700) when it is missing and throws
// std::runtime_error with the reason when it cannot write. The record folder, backups/ and
// backups/ADDRESS must belong to this user or to root ("Not using a folder of another user: PATH"),
// and the record a regular file ("PATH is not a regular file"): it is opened without waiting.
class ServiceRecord {
 public:
  explicit ServiceRecord(std::string folder) : folder_(std::move(folder)) {}
  const std::string& folder() const { return folder_; }
  std::string file() const { return folder_ + "/" + kRecordFileName; }

  // The folder of a device's kept backups.
  std::string KeptBackupFolder(const std::string& address) const;

  // Before the record or the kept backups are read (history): refuses, as a write would, a folder
  // of another user (the record folder, backups/, and backups/ADDRESS of `address`, or of every
  // device when nothing is given) and a record that is no regular file, where they exist. Throws
  // CommandError "Cannot write the service record: " + the reason.
  void CheckBeforeReading(const std::optional<std::string>& address) const;

  // Appends `line` and a line break with one write under an exclusive lock of the file (0600).
  void Append(const std::string& line) const;

  // Copies a backup, byte for byte, to backups/ADDRESS/YYYYMMDDTHHMMSSZ-NAME, or with "-2-",
  // "-3-" ... after the time when that name is taken; never replaces a file. Gives the copy's path.
  std::string KeepBackup(const std::string& address, ReportClock::time_point when, const std::string& name,
                         const std::vector<std::uint8_t>& data) const;

 private:
  std::string folder_;
};

}  // namespace v5
