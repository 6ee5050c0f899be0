// Signed firmware files: a minisign signature FILE.minisig beside a package or plain image, checked
// against the trusted keys before anything is sent.
//
// Trusted keys are the public key files "*.pub" in the folder "trusted-keys" beside the settings
// file (other files there are ignored) and the session's extra key files. A folder holding at least
// one key makes a signature required: a site that trusts a key wants only signed firmware.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "firmware/minisign.h"

namespace v5 {
struct Session;
struct SignatureSettings;

inline constexpr const char* kTrustedKeyFolder = "trusted-keys";

// FILE.minisig.
std::string SignatureFileOf(const std::string& path);

struct TrustedKeys {
  std::vector<MinisignPublicKey> keys;
  std::string folder;       // the folder looked at
  bool fromFolder = false;  // the folder holds at least one key
};
// The keys of `folder` (a missing folder holds none) and of the files. A folder that is another
// user's link or not a folder, a key file that cannot be read or is not a public key: InvalidFileError
// naming it.
TrustedKeys LoadTrustedKeys(const std::string& folder, const std::vector<std::string>& files);

enum class SignatureState { None, Good, Bad, Untrusted, Missing };
struct SignatureVerdict {
  SignatureState state = SignatureState::None;
  std::string keyId;           // 16 hex digits, when the signature could be read
  std::string trustedComment;  // as signed: escape before showing
  std::string detail;          // why a signature is bad, naming the file
  bool Refused() const { return state != SignatureState::None && state != SignatureState::Good; }
};
// The check of `data`, the bytes of the file `path`, against its signature file.
SignatureVerdict CheckSignature(const std::string& path, std::string_view data, const TrustedKeys& keys,
                                bool required);
// "good (key ID, "COMMENT")", "none", "bad: DETAIL", "untrusted (key ID)", "missing".
std::string DescribeSignature(const SignatureVerdict& v);
// "good", "bad", "untrusted", "missing"; empty for none.
const char* SignatureStateCode(SignatureState state);

// The session's trusted keys: the folder beside the settings file (or the settings' own) and the
// settings' key files.
TrustedKeys SessionTrustedKeys(Session& s);
bool SignatureRequired(Session& s, const TrustedKeys& keys);

// The check of a firmware file's signature with the session's keys, changing nothing (fw-info).
SignatureVerdict InspectSignature(Session& s, const std::string& path);

// Checks the firmware file's signature. A refused file: the message box, the run's reason, false.
// A file with a signature is read once, and its bytes are kept in s.checkedFirmware for the upload;
// one without is not read here. The verdict goes to s.run.firmwareSignature and to `verdict`.
bool CheckFirmwareFile(Session& s, const std::string& path, SignatureVerdict* verdict = nullptr);

// The bytes of `path` that the upload sends: those checked by CheckFirmwareFile for that file, else
// checked now and read (nothing when refused). Logs "Podpis: OK (klíč ID)" for a good signature.
std::optional<std::vector<std::uint8_t>> TakeCheckedFirmware(Session& s, const std::string& path);

// The text of a trusted comment made for a package: its file name, version and SHA-256.
std::string DefaultTrustedComment(const std::string& path, std::string_view data);

}  // namespace v5
