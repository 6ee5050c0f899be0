// The service credential: one character that expert mode sends as user name and password in the
// firmware write request. It is kept in a small file of its own beside the executable, never in the
// program, so that it can be changed without a new build and is not a secret in the code.
#pragma once

#include <optional>
#include <string>

namespace v5 {

// File name of the service credential, in the executable's folder.
inline constexpr const char* kServiceCredentialFile = "Vandu5_FW.credential";

// The credential held in `path`: its text with one trailing line break (LF or CR LF) removed, when
// that is exactly one character (UTF-8). Nothing when the file is missing, unreadable or holds
// anything else.
std::optional<std::string> LoadServiceCredential(const std::string& path);

}  // namespace v5
