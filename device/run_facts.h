// What one run of a device command met, filled in by the code that meets it: the first reason it
// failed for, and the backup it wrote. Front ends turn it into the service record and the report;
// the reason is never read back from log lines, which a language file may change.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace v5 {

enum class Reason {
  None,
  NoAnswer,
  LoginRefused,
  LoginCancelled,
  NoCredentials,
  FileMissing,
  FileUnreadable,
  FileInvalid,
  DeviceRefused,
  TransferFailed,
  LinkFailed,
  BackupFailed,
  VerifyDiffers,
  Interrupted,
  SignatureBad,
  SignatureUntrusted,
  SignatureMissing,
  NotStarted,
};

// The fixed English code: "none", "no-answer", ...
const char* ReasonCode(Reason reason);
// The reason of a code; nothing for a text that is none.
std::optional<Reason> ReasonOfCode(std::string_view code);

// A backup written as FILE$$$ in this run.
struct WrittenBackup {
  std::string path;                 // absolute
  std::string sha256;               // of the bytes written
  std::optional<std::string> kept;  // the copy in the record's backup folder, when one was made
};

// What the check of a firmware file's signature found: "good", "bad", "untrusted" or "missing" (empty
// for a file without a signature where none is required), and the key's id (16 hex digits) when the
// signature names one.
struct SignatureFact {
  std::string state;
  std::string key;
  std::string file = {};  // the firmware file as the command named it
};

// A file as an upload read it: its size and SHA-256.
struct FileRead {
  std::string path;  // absolute
  std::uint64_t size = 0;
  std::string sha256;  // lower-case hex
};

struct RunFacts {
  std::optional<Reason> reason;  // the first failure met
  // The firmware file's signature check, once one was made.
  std::optional<SignatureFact> firmwareSignature;
  std::optional<WrittenBackup> backup;
  // Each upload that ended with its success line.
  bool firmwareSent = false, configurationSent = false, webImageSent = false;
  // Set when the record wants the hashes of the files the run sends: each upload then hashes the
  // bytes as it reads them (the rest of the file too when it stops early) and adds them here, so
  // that no file is read a second time for its hash.
  bool digestFiles = false;
  std::vector<FileRead> filesRead;
  // The log lines of the run, when the front end asks for them.
  bool keepLog = false;
  std::vector<std::string> log;

  // The first reason set wins: a later failure is a consequence of the first.
  void Fail(Reason r) {
    if (!reason) reason = r;
  }
  // The reason for an error that ended the command, by its kind: files that could not be read, a
  // connection that failed. Errors of other kinds leave the reason as it is.
  void FailFrom(const std::exception& e);
  // The reason a run ends with: none for a success, else the first one met (`fallback` when the
  // code met none).
  Reason Final(bool ok, Reason fallback = Reason::DeviceRefused) const {
    if (ok) return Reason::None;
    return reason.value_or(fallback);
  }
};

}  // namespace v5
